#pragma once
// The feather masks of a job: the feather buffer (phase blocks of bottom and top rows), the step-print thinning
// screen and the spot-feather masks of the white and varnish rows. They own their buffers: Build replaces them,
// Free drops them. A mask that cannot be built stays absent and its lines pass unmasked.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "passproc/internal/converter_pool.h"
#include "passproc/internal/feather_settings.h"
#include "passproc/internal/pass_random.h"
#include "passproc/internal/screens.h"
#include "passproc/internal/zeroed_pages.h"

// What the masks are built from beyond the feather settings: the job's pixels and the first image's line.
struct FeatherMaskShape
{
    int pixelBits = 1;    // the image's pixel bits times the X divider
    int bytesPerLine = 0; // of one image line
    bool white = false;   // layer enables, for the spot-feather masks
    bool varnish = false;
};

class CFeatherMasks
{
  public:
    // Shows a message to the operator (text, caption).
    using Notify = std::function<void(const char* text, const char* caption)>;

    // The builds share their rows with the pool's thread (null: all on the calling thread); the pool outlives
    // every build.
    void ShareRowsWith(CConverterPool* pool) { m_side = pool; }

    // Every mask of the job from the settings: the feather buffer, the thinning screen and the spot masks.
    void Build(const FeatherSettings& fs, const FeatherMaskShape& shape, const std::string& folder, CPassRandom& random,
               const Notify& notify);
    // The feather buffer by the settings' type (the sine ramp for types below 7 without the micro option, or the
    // default dither when that cannot be made).
    void BuildShape(const FeatherSettings& fs, const FeatherMaskShape& shape, const std::string& folder,
                    CPassRandom& random, const Notify& notify);
    // 1 when the sine-ramp masks were built, 0 when their screen could not be made.
    int BuildSineRamp(const FeatherSettings& fs, const FeatherMaskShape& shape, const std::string& folder);
    void BuildSpot(const FeatherSettings& fs, const FeatherMaskShape& shape, CPassRandom& random);

    // A zeroed feather buffer of size bytes (and a spare page) for the row layout in force, replacing the one held.
    void AllocateFeather(int size);
    void AllocateSpot(unsigned index, int size);
    // A feather buffer made elsewhere: the row layout, then phases blocks of the rows, zeroed, to be filled; and a
    // thinning screen of rows rows of the row length (null when not asked).
    uint8_t* Place(int rowBytes, int shift, int rows, int phases);
    uint8_t* PlaceThin(int rows);
    uint8_t* PlaceSpot(unsigned index, int rowBytes, int lines);
    void Free();

    // Masks one nozzle line of a pass: 1 when the line was handled (masked, cleared or left as the zone rules
    // say), 0 when it lies outside every feather zone or no mask exists (the data is then unchanged).
    int Apply(unsigned char* data, int featherLine, int imageLine, int length, unsigned headRow, int directionFlag,
              unsigned layerFlags, int pass, const FeatherSettings& fs) const;
    // The white (flags 2) or varnish (flags 4) rows with their own masks: 1 handled, 0 not such a row or no mask.
    int ApplySpot(unsigned char* data, int featherLine, int length, unsigned layerFlags, int pass,
                  const FeatherSettings& fs) const;

    // A block a phase, each of Rows() rows of RowBytes() bytes.
    const uint8_t* Buffer() const { return m_buf.get(); }
    const uint8_t* Row(int phase, int row) const;
    int RowBytes() const { return m_nRowBytes; }
    int Shift() const { return m_nShift; }
    int Rows() const { return m_nRows; }
    const uint8_t* Thin() const { return m_thin.get(); }
    const uint8_t* Spot(unsigned index) const { return index < 4 ? m_spot[index].get() : nullptr; }
    int SpotRowBytes() const { return m_nSpotRowBytes; }

  private:
    // The sizes of the masks for a pixel repeat: the bits a pattern pixel takes (the image's pixel bits times the
    // repeat), the pattern bytes a row holds (enough pixels for the widest line shifted by the whole interleave
    // cycle, a multiple of four), the bytes of one mask row (those pattern bytes widened to the pixel bits) and
    // the bytes of one generated pattern row (the pattern bytes and a margin of 128).
    void RowLengths(const FeatherSettings& fs, const FeatherMaskShape& shape, int repeat, int& patternBytes,
                    int& genBytes, int& pixelBits);
    // Spreads pattern rows into every phase block of the feather buffer: row j from pattern row j / repeat.
    void FillPhases(const FeatherSettings& fs, const uint8_t* pattern, int genBytes, int patternBytes, int pixelBits,
                    int repeat);

    ZeroedPages m_buf;
    int m_nRowBytes = 0; // bytes of one feather row
    int m_nShift = 0;    // bytes the mask moves along a row with each pass of the interleave cycle
    int m_nRows = 0;     // the feathered rows at the bottom of the heads and at their top, together
    ScreenBlock m_thin;  // step-print thinning: a row of m_nRowBytes bytes a top feathered row
    std::array<ZeroedPages, 4> m_spot;
    int m_nSpotRowBytes = 0; // bytes of one row of a spot feather mask
    CConverterPool* m_side = nullptr;
};
