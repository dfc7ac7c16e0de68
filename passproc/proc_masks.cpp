// The processor's masks: the layer and feather parts built from the job's settings, its geometry and the first
// image, and applied per nozzle line by the pass distribution.
#include <algorithm>

#include "passproc/internal/print_data_core.h"

// Returns the current image's bytes per line, or 0 when no image info is set; a negative width
// also gives 0. Every layer and feather shape takes its line width from here.
int CPrintDataCore::ImageBytesPerLine() const
{
    return m_pImageInfo ? std::max(m_pImageInfo->nBytesPerLine, 0) : 0;
}

// Builds a new shape from the job, the geometry and the current image on every call, so a layer
// mask built or applied later sees the image info in force at that moment.
LayerMaskShape CPrintDataCore::LayerShape() const
{
    LayerMaskShape s;
    s.bitsPerPixel = m_job.bitsPerPixel;
    s.bytesPerLine = ImageBytesPerLine();
    s.passCount = m_job.passCount;
    s.imageHeight = m_geo.imageHeight;
    s.white = m_bWhite != 0;
    s.varnish = m_bVarnish != 0;
    return s;
}

void CPrintDataCore::CreateSpotMaskBuf(int size)
{
    m_layerMasks.AllocateWhite(size);
}

void CPrintDataCore::InitWhiteDataMask(float densityPercent)
{
    m_layerMasks.BuildWhite(densityPercent, m_layers, LayerShape(), m_random);
}

// The white mask applied is chosen by pass, image line and head; the nozzle line plays no part.
void CPrintDataCore::MaskSpotColorData(unsigned char* data, int /*nozzleLine*/, int pass, int line, int headIndex)
{
    m_layerMasks.ApplyWhite(data, pass, line, headIndex, m_layers, LayerShape());
}

void CPrintDataCore::InitVarnishDataMask(float densityPercent)
{
    m_layerMasks.BuildVarnish(densityPercent, m_layers, LayerShape(), m_random);
}

// The varnish mask applied is chosen by nozzle line and image line; the pass and the last argument
// are ignored.
void CPrintDataCore::MaskVarnishColorData(unsigned char* data, int nozzleLine, int /*pass*/, int line, int /*notUsed*/)
{
    m_layerMasks.ApplyVarnish(data, nozzleLine, line, m_layers, LayerShape());
}

void CPrintDataCore::InitCLrBarData(float densityPercent)
{
    m_layerMasks.BuildColourBar(densityPercent, m_layers, LayerShape(), m_random);
}

unsigned char* CPrintDataCore::RestoreClrBar()
{
    return m_layerMasks.RestoreColourBar();
}

// A feather pixel spans the job's bits per pixel times its x divider, e.g. 2 bits with a divider
// of 3 gives 6 bits.
FeatherMaskShape CPrintDataCore::FeatherShape() const
{
    FeatherMaskShape s;
    s.pixelBits = m_job.bitsPerPixel * m_job.xDivider;
    s.bytesPerLine = ImageBytesPerLine();
    s.white = m_bWhite != 0;
    s.varnish = m_bVarnish != 0;
    return s;
}

// Messages from the builder reach the processor's Notify through a lambda bound to this object.
void CPrintDataCore::InitFeartherData()
{
    m_featherMasks.Build(m_feather, FeatherShape(), m_programFolder, m_random,
                         [this](const char* text, const char* caption) { Notify(text, caption); });
}

void CPrintDataCore::InitShapeFearther()
{
    m_featherMasks.BuildShape(m_feather, FeatherShape(), m_programFolder, m_random,
                              [this](const char* text, const char* caption) { Notify(text, caption); });
}

// Unlike the other feather builders, this one has no message callback and passes the builder's
// result back to the caller.
int CPrintDataCore::InitShapeFearther2()
{
    return m_featherMasks.BuildSineRamp(m_feather, FeatherShape(), m_programFolder);
}

void CPrintDataCore::InitSpotFeather()
{
    m_featherMasks.BuildSpot(m_feather, FeatherShape(), m_random);
}

void CPrintDataCore::CreateFeatherBuf(int size)
{
    m_featherMasks.AllocateFeather(size);
}

void CPrintDataCore::CreateSpotFeatherBuf(unsigned index, int size)
{
    m_featherMasks.AllocateSpot(index, size);
}

int CPrintDataCore::FeatherProc(unsigned char* data, int featherLine, int imageLine, int length, unsigned headRow,
                                int directionFlag, int /*reverseFlag*/, unsigned layerFlags, int pass)
{
    return m_featherMasks.Apply(data, featherLine, imageLine, length, headRow, directionFlag, layerFlags, pass,
                                m_feather);
}

// The pass comes from the current work pass, not from an argument; the image line is ignored.
int CPrintDataCore::SpotClrFeatherProc(unsigned char* data, int featherLine, int /*imageLine*/, int length,
                                       unsigned layerFlags)
{
    return m_featherMasks.ApplySpot(data, featherLine, length, layerFlags, int(m_workPass.nPassIndex), m_feather);
}

// Releases the feather masks first, then the layer masks.
void CPrintDataCore::FreeFeatherAndLayerMasks()
{
    m_featherMasks.Free();
    m_layerMasks.Free();
}
