#pragma once
// Reaches the feather and layer masks of a pass processor for tests: sets the job figures they are built from,
// reads the built masks and places hand-made masks where the builders would.
#include <cstring>
#include <functional>
#include <string>

#include "passproc/printdataproc.h"

class CFeatherProbe
{
  public:
    explicit CFeatherProbe(CPrintDataProc& proc) : m_p(proc) {}

    FeatherSettings& Feather() { return m_p.m_feather; }
    LayerSettings& Layers() { return m_p.m_layers; }
    void SetImage(int bytesPerLine, int height)
    {
        m_info.nBytesPerLine = bytesPerLine;
        m_info.nHeight = height;
        m_p.m_pImageInfo = &m_info;
        m_p.m_geo.imageHeight = height;
    }
    void SetPixels(int bitsPerPixel, int xDivider)
    {
        m_p.m_job.bitsPerPixel = bitsPerPixel;
        m_p.m_job.xDivider = xDivider;
    }
    void SetFolder(const std::string& folder) { m_p.m_programFolder = folder; }
    void EnableLayers(int white, int varnish)
    {
        m_p.m_bWhite = white;
        m_p.m_bVarnish = varnish;
    }
    void SetPassCount(int passes)
    {
        m_p.m_job.passCount = passes;
        m_p.m_feather.nPassCount = passes;
    }
    void SetCurrentPass(uint32_t pass) { m_p.m_workPass.nPassIndex = pass; }

    // The feather buffer: phase blocks of Rows() rows of RowBytes() bytes.
    const uint8_t* FeatherBuffer() const { return m_p.m_featherBuf.get(); }
    int RowBytes() const { return m_p.m_nFeatherRowBytes; }
    int Shift() const { return m_p.m_nFeatherShift; }
    int Rows() const { return m_p.m_nFeatherRows; }
    const uint8_t* FeatherRow(int phase, int row) const
    {
        return m_p.m_featherBuf.get() + (size_t(phase) * size_t(Rows()) + size_t(row)) * size_t(RowBytes());
    }
    const uint8_t* ThinScreen() const { return m_p.m_thinScreen.get(); }
    // A hand-made feather buffer: byte x of row y of phase p is fill(p, y, x); thinning row f is thin(f, x) when
    // thin is given.
    void PlaceFeatherBuffer(int rowBytes, int shift, int phases, const std::function<uint8_t(int, int, int)>& fill,
                            const std::function<uint8_t(int, int)>& thin = {})
    {
        m_p.m_nFeatherRowBytes = rowBytes;
        m_p.m_nFeatherShift = shift;
        m_p.m_nFeatherRows = m_p.m_feather.nBottomRows + m_p.m_feather.nTopRows;
        m_p.CreateFeatherBuf(rowBytes * Rows() * phases);
        for (int p = 0; p < phases; ++p)
            for (int y = 0; y < Rows(); ++y)
                for (int x = 0; x < rowBytes; ++x)
                    m_p.m_featherBuf[(size_t(p) * size_t(Rows()) + size_t(y)) * size_t(rowBytes) + size_t(x)] =
                        fill(p, y, x);
        m_p.m_thinScreen.reset();
        if (!thin) return;
        const int rows = m_p.m_feather.nTopRows;
        m_p.m_thinScreen.reset(new uint8_t[size_t(rowBytes) * size_t(rows)]);
        for (int f = 0; f < rows; ++f)
            for (int x = 0; x < rowBytes; ++x)
                m_p.m_thinScreen[size_t(f) * size_t(rowBytes) + size_t(x)] = thin(f, x);
    }
    // A hand-made spot feather buffer of index (0 white, 1 varnish): row y is all fill(y).
    void PlaceSpotBuffer(unsigned index, int rowBytes, const std::function<uint8_t(int)>& fill)
    {
        const int lines = m_p.m_feather.nSpotFeatherLines[index];
        m_p.m_nSpotFeatherRowBytes = rowBytes;
        m_p.CreateSpotFeatherBuf(index, rowBytes * lines);
        for (int y = 0; y < lines; ++y)
            std::memset(m_p.m_spotFeatherBuf[index].get() + size_t(y) * size_t(rowBytes), fill(y), size_t(rowBytes));
    }
    const uint8_t* SpotBuffer(unsigned index) const { return m_p.m_spotFeatherBuf[index].get(); }
    int SpotRowBytes() const { return m_p.m_nSpotFeatherRowBytes; }

    // Layer masks.
    const uint8_t* WhiteMask() const { return m_p.m_whiteMask.get(); }
    int WhiteRowBytes() const { return m_p.m_nWhiteRowBytes; }
    int WhiteRows() const { return m_p.m_nWhiteRows; }
    const uint8_t* VarnishMask() const { return m_p.m_varnishMask.get(); }
    int VarnishRowBytes() const { return m_p.m_nVarnishRowBytes; }
    int VarnishRows() const { return m_p.m_nVarnishRows; }
    uint8_t* ClrBar() const { return m_p.m_clrBar.get(); }
    const uint8_t* ClrBarPristine() const { return m_p.m_clrBarPristine.get(); }
    int ClrBarRowBytes() const { return m_p.m_nClrBarRowBytes; }
    int ClrBarSize() const { return m_p.m_nClrBarSize; }

  private:
    CPrintDataProc& m_p;
    tag_PRT_IMAGE_INFO m_info{};
};
