#pragma once
// The masks of a job: the print mask (with what the ink-volume factor's build gave), the feather masks and the layer
// masks with their settings. Built at the job start from shapes the processor makes of the job's settings, its
// geometry and the first image, applied per nozzle row by the pass distribution, freed at the job end.
#include <cstdint>
#include <functional>
#include <string>

#include "passproc/internal/feather_masks.h"
#include "passproc/internal/feather_settings.h"
#include "passproc/internal/layer_masks.h"
#include "passproc/internal/layer_settings.h"
#include "passproc/internal/pass_random.h"
#include "passproc/internal/print_mask.h"

class CConverterPool;

class CJobMasks
{
  public:
    static constexpr int kInkMaskFailed = CPrintMask::kFailed;
    using Notify = std::function<void(const char* text, const char* caption)>;

    // The feather build shares its rows with the pool's first converter thread.
    void ShareRowsWith(CConverterPool* pool) { m_featherMasks.ShareRowsWith(pool); }

    // ---- Print mask ----
    // The print mask the ink-volume factor asks for (none at a factor up to 0.1): the result is 1 built, 0 none,
    // kInkMaskFailed when one was asked for but its screen could not be made (the job must not print full ink).
    int BuildPrintMask(float inkVolume, const PrintMaskShape& shape, const std::string& folder, const Notify& notify);
    int InkVolumeResult() const { return m_inkVolumeResult; }
    // Colour rows are masked by the print mask.
    bool InkLimited() const { return m_inkVolumeResult > 0; }
    // The part count the factor's mask has, also before it is built.
    int PartCountFor(float inkVolume) const { return m_printMask.PartCountFor(inkVolume); }
    // ANDs one line of a colour head row with its mask row; the row used, or null (data unchanged).
    const uint8_t* ApplyPrint(unsigned char* data, int line, int headRow, int headColumn,
                              const PrintMaskShape& shape) const
    {
        return m_printMask.Apply(data, line, headRow, headColumn, shape);
    }
    // The print mask's other builders (the job start does not call them) and its buffer.
    CPrintMask& PrintMask() { return m_printMask; }
    const CPrintMask& PrintMask() const { return m_printMask; }

    // ---- Feather masks ----
    // From the feather settings: the feather buffer, the step-print thinning screen and the spot masks of the white
    // and varnish rows. A mask that cannot be built stays absent and its lines pass unmasked.
    void BuildFeather(const FeatherSettings& fs, const FeatherMaskShape& shape, const std::string& folder,
                      CPassRandom& random, const Notify& notify)
    {
        m_featherMasks.Build(fs, shape, folder, random, notify);
    }
    // Masks one nozzle line of a pass: 1 when the line was handled, 0 when it lies outside every feather zone or no
    // mask exists (the data is then unchanged).
    int ApplyFeather(unsigned char* data, int featherLine, int imageLine, int length, unsigned headRow,
                     int directionFlag, unsigned layerFlags, int pass, const FeatherSettings& fs)
    {
        return m_featherMasks.Apply(data, featherLine, imageLine, length, headRow, directionFlag, layerFlags, pass, fs);
    }
    CFeatherMasks& FeatherMasks() { return m_featherMasks; }
    const CFeatherMasks& FeatherMasks() const { return m_featherMasks; }

    // ---- Layer masks ----
    // The settings the layer masks are built and applied with (the job start fills them, the pass distribution
    // sets the varnish phase).
    LayerSettings& Layers() { return m_layers; }
    const LayerSettings& Layers() const { return m_layers; }
    // White (a screen and its balanced complement), varnish (one screen moved by the pass phase) and the colour
    // bar with its pristine copy.
    void BuildColourBar(float densityPercent, const LayerMaskShape& shape, CPassRandom& random)
    {
        m_layerMasks.BuildColourBar(densityPercent, m_layers, shape, random);
    }
    void BuildWhite(float densityPercent, const LayerMaskShape& shape, CPassRandom& random)
    {
        m_layerMasks.BuildWhite(densityPercent, m_layers, shape, random);
    }
    void BuildVarnish(float densityPercent, const LayerMaskShape& shape, CPassRandom& random)
    {
        m_layerMasks.BuildVarnish(densityPercent, m_layers, shape, random);
    }
    void ApplyWhite(unsigned char* data, int pass, int line, int headIndex, const LayerMaskShape& shape)
    {
        m_layerMasks.ApplyWhite(data, pass, line, headIndex, m_layers, shape);
    }
    void ApplyVarnish(unsigned char* data, int nozzleLine, int line, const LayerMaskShape& shape)
    {
        m_layerMasks.ApplyVarnish(data, nozzleLine, line, m_layers, shape);
    }
    // The working colour bar restored from its pristine copy (null without a bar), before a channel masks it.
    unsigned char* RestoreColourBar() { return m_layerMasks.RestoreColourBar(); }
    CLayerMasks& LayerMasks() { return m_layerMasks; }
    const CLayerMasks& LayerMasks() const { return m_layerMasks; }

    // Job end and destruction: the print mask, and every feather and layer mask, freed.
    void FreePrintMask() { m_printMask.Free(); }
    void FreeFeatherAndLayerMasks()
    {
        m_featherMasks.Free();
        m_layerMasks.Free();
    }

  private:
    CPrintMask m_printMask;
    int m_inkVolumeResult = 0;
    CFeatherMasks m_featherMasks;
    LayerSettings m_layers;
    CLayerMasks m_layerMasks;
};
