#pragma once
// The builders behind the feather masks and the layer masks: grey ramps screened through the halftone template
// library, random column runs and triangles, dot growth, the spot-feather masks and the dot thinning of one row.
//
// Masks are rows of equal length in bytes, the first pixel in the most significant bit of the first byte; a set
// bit lets the data bit under it through. Every random draw comes from the generator the caller passes (the
// processor's own), so a seeded processor builds the same masks on every run.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "passproc/internal/converter_pool.h"
#include "passproc/internal/pass_random.h"
#include "passproc/internal/screens.h"

// Ramp levels (dots out of 255) of row i of t rows: type 7 rises linearly from 8, the others follow a half sine
// from about 2 % to about 98 %. The sine ramp of a density factor keeps an amplitude c of at least 200.
int RampLevel(int type, int i, int rows);
int SineRampLevel(int type, int i, int rows, float densityFactor);

// A ramp screen of rows rows of rowBytes bytes: row i holds about RampLevel(type, i, rows) / 255 dots. Null when
// the template library of folder cannot make it.
ScreenBlock MakeRampScreen(const std::string& folder, int type, int rowBytes, int rows);
// The same with the sine ramp scaled by the density factor.
ScreenBlock MakeSineRampScreen(const std::string& folder, int type, int rowBytes, int rows, float densityFactor);

// Into a zeroed block of rows × rowBytes: every byte column gets a run of 0xFF from a random row to the last.
void MakeColumnRunMask(uint8_t* block, int rowBytes, int rows, CPassRandom& random);
// Into a zeroed block of rows × rowBytes: triangles side by side, each widening downwards from a random apex row.
void MakeTriangleMask(uint8_t* block, int rowBytes, int rows, CPassRandom& random);

// Sets every clear pixel (the last byte of each row excepted) of which more than low of its eight neighbours were
// set before the call, provided low + 1 < high. With (0, 5) every clear pixel touching a set pixel becomes set:
// the image grows by a ring of one pixel. A set stop flag ends the work after the current row.
void GrowDots(uint8_t* image, int rowBytes, int rows, int low, int high, const std::atomic<int>* stop = nullptr);

// The spot-feather mask of n rows, rowBytes apart in destination: a fade-in screen of n rows whose pixels are
// widened to pixelBits bits. False when a row cannot be made (nothing is written then).
bool MakeSpotFeatherMask(uint8_t* destination, int rowBytes, int rows, int pixelBits, CPassRandom& random);

// Removes (fill 0) or adds (fill 1) dots of a row evenly: walking the bits, most significant first, every set
// (removing) or clear (adding) bit counts 1, and each time the count reaches step that bit changes and step is
// taken off the count.
void ThinLineDots(uint8_t* row, int bytes, float step, int fill);

// Converts an 8-bit grey picture of width × height pixels (stride width) by error diffusion into height rows of
// (width + 31) / 32 × 4 bytes: a grey v gives about v / 255 of the pixels.
ScreenBlock DiffuseToBits(const uint8_t* grey, int width, int height, CPassRandom& random);

// The ramp picture of CShapeMaskGen::GenShapeMask converted by DiffuseToBits: the same bits, and the generator
// left where the two in turn leave it. With two threads the pattern is made on a second one while the halftoner
// follows it row by row. Null when there is no pattern (no rows, no memory).
ScreenBlock DiffuseShapeMask(int width, int height, int divisor, int type, int fade, float strength,
                             CPassRandom& random, int threads = 2);
// The same into the caller's rows, stride bytes apart (at least the rows above), the bits of each row's last word
// past the picture kept; with two threads the pattern is made on the pool's thread when a pool is given and its
// thread runs. False, with nothing drawn, when there is no pattern.
bool DiffuseShapeMaskInto(uint8_t* rows, size_t stride, int width, int height, int divisor, int type, int fade,
                          float strength, CPassRandom& random, int threads = 2, CConverterPool* pool = nullptr);

// The grey picture the white, varnish and colour-bar screens are made from at level v (dots out of 255): lo = v − 1
// and hi = v + 1 alternating like a checkerboard; with nearHalfBlocks and lo in 121 ... 129 blocks of three
// columns of about 0.75 lo and 1.25 lo instead, swapping every two rows.
std::vector<uint8_t> LayerLevelPicture(int width, int height, int v, bool nearHalfBlocks);

// Set bits of a run of bytes.
// Set bits of one byte, by table: the builds have no population-count instruction to rely on, and the compiler's
// fallback is a call per byte.
inline int ByteBits(uint8_t b)
{
    static constexpr auto kTable = [] {
        std::array<uint8_t, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[size_t(v)] = uint8_t((v & 1) + ((v >> 1) & 1) + ((v >> 2) & 1) + ((v >> 3) & 1) + ((v >> 4) & 1) +
                                   ((v >> 5) & 1) + ((v >> 6) & 1) + ((v >> 7) & 1));
        return t;
    }();
    return kTable[b];
}
size_t CountBits(const uint8_t* data, size_t bytes);
