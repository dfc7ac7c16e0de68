#pragma once
// The white background layer of a print file: white levels 0..9 from the ink coverage around each pixel, the
// nine bit-rows a line of the ".wbg" side file holds, the thinning of the binary layer and the rows of the grey
// ".wpv" preview. Free of windows: the white-layer dialog's worker drives it over the task image source.
#include "app/imagework/byte_sink.h"
#include "app/imagework/image_lines.h"
#include "common/print_param.h"
#include "common/white_layer_file.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

// The generation settings as the dialog's controls hold them.
struct WhiteLayerParams
{
    uint32_t nMode = 0;         // 0 coverage of all planes, 1 the same inverted, 2 one plane
    float fGain = 1.0f;         // 0.1..2.0, applied to the coverage
    bool bBinary = false;       // every covered pixel at the full level, the layer thinned afterwards
    bool bPlaneOption = false;  // mode 2: the plane before the selected one added to the lowest level
    bool bRandomFill = false;   // random fill of the lowest level
    float fFillFraction = 0.8f; // fill fraction of the random line (used above 0 and below 0.99)
    int nThreshold = 2;         // coverage threshold
    int nMinNeighbours = 2;     // set neighbours the thinning keeps a pixel with
    int nColourChannels = 1;    // the printer's colour channels without the spot colours
};

// The colour channels the white layer dialog is given by its opener: the parameter block's colours less its spot
// colours (which carry white and varnish).
int WhiteColourChannels(const tag_PRINT_PARAM& p);

// What Start does with the settings before a run: binary turns the random fill off, a mode other than 2 the
// plane option, and the plane option the random fill.
void CorrectWhiteParams(WhiteLayerParams& params);

// Image lines a preview row stands for: Y dpi x 28 / X dpi, at least 1.
int WhitePreviewStep(int xDpi, int yDpi);

// The random line: bytes per line + 4,096 bytes, the first bytes per line + 2,048 of them set, with about one bit
// in 1 / (1 - fraction) cleared from the bit positions below bytes per line x 8 + 8,192. Empty when the fraction
// is not above 0 and below 0.99.
std::vector<uint8_t> MakeWhiteRandomLine(int bytesPerLine, int bitsPerPixel, float fraction, std::mt19937& random);

// The 9 x 9 neighbourhood weights as one table: the white level (0..9, inverted in mode 1) of every coverage
// value, the coverage counted in hundredths of a set pixel (0.3, 0.59 and 0.11 of the first three planes and the
// whole fourth), so that full coverage of the first three planes comes to exactly one level a pixel.
class CWhiteLevelTable
{
  public:
    static constexpr int kMaxCoverage = 2200; // 30 x 13 + 59 x 13 + 11 x 9 + 100 x 9, rounded up
    explicit CWhiteLevelTable(const WhiteLayerParams& params);
    uint8_t operator[](int coverage) const { return m_levels[size_t(coverage)]; }
    // The level of every coverage 0..kMaxCoverage.
    const uint8_t* Levels() const { return m_levels.data(); }

  private:
    std::vector<uint8_t> m_levels;
};

// White levels of one line (bytes per line x 8 pixels, one byte a pixel) from the previous, current and next
// line of planes planes (each planes x bytesPerLine bytes, plane after plane).
void ComputeWhiteLevels(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, int planes, int bytesPerLine,
                        const CWhiteLevelTable& table, uint8_t* levels);

// Bit-row k (0..8) of a line's levels: the pixels whose level is above k, most significant bit first.
void WhiteBitRow(const uint8_t* levels, int bytesPerLine, int k, uint8_t* row);

// One thinning pass over a 1-bit layer of rows rows: every set pixel off the first and last row and the first and
// last byte column keeps its bit only with at least minNeighbours of its 8 neighbours set before the pass.
// Layers of fewer than 3 rows stay as they are. False when the stop flag ended the pass (the rows before kept).
bool ThinWhiteLayer(uint8_t* bits, int bytesPerLine, int rows, int minNeighbours,
                    const std::atomic<bool>* stop = nullptr);

// The ".wpv" preview of an image: 8 bits a pixel, a grey palette (entry i grey 255 - i), one row for every
// image line whose number is a multiple of the step, each row the sums of the levels of whole groups of 28 pixels.
struct WhitePreviewShape
{
    int nWidth = 0;  // image width / 28 (groups a row)
    int nRows = 0;   // rows written: the lines whose number is a multiple of the step
    int nStep = 1;   // image lines a row
    int nStride = 0; // row bytes, a multiple of 4
};
WhitePreviewShape WhitePreviewShapeOf(const tag_PRT_IMAGE_INFO& info);
constexpr int kWhitePreviewDataOffset = 1078;
// File header, information header and palette (1,078 bytes).
std::vector<uint8_t> WhitePreviewHeader(const WhitePreviewShape& shape);
// The preview row of a line's levels (stride bytes, the padding zero).
void WhitePreviewRow(const uint8_t* levels, const WhitePreviewShape& shape, uint8_t* row);

// Progress of a run: 0..100 as the layer is made.
using WhiteProgress = std::function<void(int)>;

enum class WhiteRunResult { Done, Stopped, ReadFailed, WriteFailed, OutOfMemory };

// Makes the whole layer of an image: the ".wbg" bytes (header and line records) into wbg and the ".wpv" bytes
// into wpv. random: the generator of the random line and its offsets. Stops between lines when stop is set.
WhiteRunResult GenerateWhiteLayer(CImageLines& lines, const WhiteLayerParams& params, std::mt19937& random,
                                  CByteSink& wbg, CByteSink& wpv, const std::atomic<bool>* stop,
                                  const WhiteProgress& progress);

// The same with the writes into wbg and wpv done, in order, on a writer thread of the run beside the generation:
// the bytes are handed over in blocks from a small set reused, so memory stays bounded. A failed write ends the run
// as WriteFailed at the generator's next hand-over. The thread is joined before this returns, on every end of the
// run; the sinks are not written after that.
WhiteRunResult GenerateWhiteLayerBesideWrites(CImageLines& lines, const WhiteLayerParams& params, std::mt19937& random,
                                              CByteSink& wbg, CByteSink& wpv, const std::atomic<bool>* stop,
                                              const WhiteProgress& progress);

// The same into print file path + ".wbg" and + ".wpv", each through a temporary file that takes the target's place
// only when the run ended whole; a stopped or failed run leaves the files as they were. Whole file blocks of zeros
// (no layer under a stretch of the image) are left as holes: they read back as zeros and cost no write or sync.
// Each file reaches the disk before it takes its name, though the layer can be made again from the print file: the
// pass processor counts a layer's lines from its length and the dialogs take a layer that exists as made, so a
// layer cut short by a power cut would print wrong (shifted, for an image stored bottom-up) and never be made
// again. The preview takes its name before this returns; the layer, the large one, is synced and takes its name on
// a thread of the process after this returned Done (in the order the layers were made; the process's end waits
// for it), so the operator does not wait for the disk: whoever takes the layer by its name calls
// WaitForWhiteLayerFiles first. A layer that then cannot take its place is logged and leaves the file as it was.
// The print file itself is only read.
WhiteRunResult WriteWhiteLayerFiles(const std::string& printFile, CImageLines& lines, const WhiteLayerParams& params,
                                    uint32_t seed, const std::atomic<bool>* stop, const WhiteProgress& progress);
// Waits until every layer WriteWhiteLayerFiles made for printFile has taken its name (at once when none is on its
// way). False when the last of them could not (logged): the file's layer is then the one before, or none.
bool WaitForWhiteLayerFiles(const std::string& printFile);

constexpr const char* kWhitePreviewSuffix = ".wpv";
