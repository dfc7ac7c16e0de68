/*
 * Builds the bit masks and screens the layer code uses: grey ramps turned into screens by a
 * template halftone, random column-run and triangle masks, a dot-growing pass, error diffusion of
 * grey pictures and of shape patterns, feather masks widened to multi-bit pixels, a line thinner
 * and a bit counter. Builders return ScreenBlock buffers that are null on bad input or failure;
 * the diffused ones have rows padded to 32-bit words by BitRows. The shape-mask path runs a
 * pattern builder on a pool thread, a thread of its own or inline, beside a reader that halftones
 * ready rows in blocks and releases them. The caller's generator is moved past the pattern's draws
 * so the halftoner continues from there.
 */
#include "passproc/internal/mask_builders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "passproc/internal/bits.h"
#include "passproc/internal/halftone.h"
#include "passproc/internal/passlog.h"
#include "passproc/internal/shapemask.h"

namespace {

// The ramp's constants as the masks were tuned with; a more exact pi moves some rows by one level.
constexpr double kPi = 3.1415925;
// The shift puts i = 0 at the sine's minimum and i = rows near its maximum, so the sine ramps rise
// over the rows.
constexpr double kHalfPi = 1.570796;

// Bit 0 is the most significant bit of byte 0.
inline void SetBit(uint8_t* row, size_t bit)
{
    row[bit / 8] |= uint8_t(0x80u >> (bit % 8));
}

// One grey per row, spread over rowBytes × 8 pixels of one byte each and halftoned by the template
// in folder; greys must hold at least rows values.
ScreenBlock ScreenOfLevels(const std::string& folder, int rowBytes, int rows, const std::vector<int>& greys)
{
    if (rowBytes <= 0 || rows <= 0) return nullptr;
    const size_t width = size_t(rowBytes) * 8;
    std::vector<uint8_t> image(width * size_t(rows));
    for (int i = 0; i < rows; ++i)
        std::memset(image.data() + size_t(i) * width, greys[size_t(i)], width);
    return TemplateHalftone(folder, image.data(), rowBytes, int(width), rows);
}

} // namespace

size_t CountBits(const uint8_t* data, size_t bytes)
{
    // Eight bytes at a time by the bit-sliced count, the rest by table.
    size_t n = 0, i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t w;
        // memcpy reads the eight bytes with no alignment requirement.
        std::memcpy(&w, data + i, 8);
        w -= (w >> 1) & 0x5555555555555555ull;
        w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
        w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
        // The multiply adds the eight per-byte counts into the top byte, which the shift brings
        // down; the total is at most 64 and fits.
        n += size_t((w * 0x0101010101010101ull) >> 56);
    }
    for (; i < bytes; ++i)
        n += size_t(ByteBits(data[i]));
    return n;
}

// Type 7 rises linearly from 8 at i = 0 towards 247; any other type follows half a sine period
// from 5 up to 250. Example: rows 4, i 2 puts the sine near 0, giving 0.5 × 245 + 5 = 127.5,
// truncated to 127.
int RampLevel(int type, int i, int rows)
{
    if (rows <= 0) return 1;
    int v;
    if (type == 7)
        v = 239 * i / rows + 8;
    else
        v = int((std::sin(i * kPi / rows - kHalfPi) + 1.0) * 0.5 * 245.0 + 5.0);
    return std::clamp(v, 1, 254);
}

int SineRampLevel(int type, int i, int rows, float densityFactor)
{
    if (rows <= 0) return 1;
    int c = int(densityFactor * 255.0f);
    // The sine's swing c is 255 × factor, raised to at least 200 and held to 254 from 255 up, with
    // an offset of (255 − c) / 2, at least 1. Example: factor 0.5 gives 127, raised to 200, so the
    // ramp runs from 27 up to 227.
    c = c >= 255 ? 254 : std::max(c, 200);
    int v;
    if (type == 7)
        v = 239 * i / rows + 8;
    else
        v = int((std::sin(i * kPi / rows - kHalfPi) + 1.0) * 0.5 * c + std::max((255 - c) / 2, 1));
    // 255 − clamp(255 − v, 1, 254) equals v held to 1..254.
    return 255 - std::clamp(255 - v, 1, 254);
}

ScreenBlock MakeRampScreen(const std::string& folder, int type, int rowBytes, int rows)
{
    if (rows <= 0) return nullptr;
    std::vector<int> greys(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        greys[size_t(i)] = 255 - RampLevel(type, i, rows);
    return ScreenOfLevels(folder, rowBytes, rows, greys);
}

ScreenBlock MakeSineRampScreen(const std::string& folder, int type, int rowBytes, int rows, float densityFactor)
{
    if (rows <= 0) return nullptr;
    std::vector<int> greys(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        greys[size_t(i)] = 255 - SineRampLevel(type, i, rows, densityFactor);
    return ScreenOfLevels(folder, rowBytes, rows, greys);
}

// Each byte column gets a random start row in 0..rows − 1 and its bytes from there to the last row
// become 0xFF; bytes above keep whatever the block held.
void MakeColumnRunMask(uint8_t* block, int rowBytes, int rows, CPassRandom& random)
{
    if (!block || rowBytes <= 0 || rows <= 0) return;
    for (int x = 0; x < rowBytes; ++x) {
        const int r = random.Next() % rows;
        for (int y = r; y < rows; ++y)
            block[size_t(y) * size_t(rowBytes) + size_t(x)] = 0xFF;
    }
}

// With r at least 1 the apex sits at row r, pixel x + r, and each lower row widens it by one pixel
// a side, clipped to the row; the next triangle starts 2 × r on, so x always advances. Example: x
// 0, r 3 sets pixel 3 on row 3 and pixels 1 to 5 on row 5.
void MakeTriangleMask(uint8_t* block, int rowBytes, int rows, CPassRandom& random)
{
    if (!block || rowBytes <= 0 || rows <= 0) return;
    const int64_t pixels = int64_t(rowBytes) * 8;
    int64_t x = 0;
    while (x < pixels) {
        const int r = std::max(random.Next() % rows, 1);
        for (int y = r; y < rows; ++y) {
            uint8_t* row = block + size_t(y) * size_t(rowBytes);
            const int64_t from = std::max<int64_t>(x + r - (y - r), 0);
            const int64_t to = std::min<int64_t>(x + r + (y - r), pixels - 1);
            for (int64_t p = from; p <= to; ++p)
                SetBit(row, size_t(p));
        }
        x += 2 * r;
    }
}

// Sets a clear pixel when more than low of its eight neighbours are set in the image as it stood
// on entry; reading the copy keeps pixels set in this pass from feeding their neighbours. Nothing
// is set unless low + 1 < high.
void GrowDots(uint8_t* image, int rowBytes, int rows, int low, int high, const std::atomic<int>* stop)
{
    if (!image || rowBytes <= 1 || rows <= 0) return;
    const size_t length = size_t(rowBytes);
    const std::vector<uint8_t> copy(image, image + length * size_t(rows));
    // Pixels of each row's last byte are never set, though they still count as neighbours.
    const int64_t pixels = int64_t(rowBytes - 1) * 8;
    for (int y = 0; y < rows; ++y) {
        // stop is checked once per row; stopping leaves earlier rows grown and the rest as they
        // were.
        if (stop && stop->load()) return;
        uint8_t* row = image + size_t(y) * length;
        for (int64_t x = 0; x < pixels; ++x) {
            if (BitAt(copy.data() + size_t(y) * length, size_t(x))) continue;
            int found = 0;
            // Counting stops as soon as it passes low, the only threshold tested.
            for (int dy = -1; dy <= 1 && found <= low; ++dy) {
                const int ny = y + dy;
                if (ny < 0 || ny >= rows) continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || x + dx < 0) continue;
                    if (BitAt(copy.data() + size_t(ny) * length, size_t(x + dx)) && ++found > low) break;
                }
            }
            if (found > low && low + 1 < high) SetBit(row, size_t(x));
        }
    }
}

namespace {

// Zeroed rows of (width + 31) / 32 × 4 bytes for a halftoned picture, with the spare bytes the halftoner's word
// stores may reach.
ScreenBlock BitRows(int width, int height, size_t& stride)
{
    // Example: width 100 gives (131 / 32) × 4 = 16 bytes a row.
    stride = (size_t(width) + 31) / 32 * 4;
    // nothrow new turns a failed allocation into a null block, which callers test.
    ScreenBlock out(new (std::nothrow) uint8_t[stride * size_t(height) + 64]);
    if (out) std::memset(out.get(), 0, stride * size_t(height) + 64);
    return out;
}

tag_HalftoneDesc DescOfPicture(int width, int height)
{
    return tag_HalftoneDesc{width, height, 1, 8, 8, width, 0, 0, 0, 1};
}

} // namespace

// Error-diffuses a one-byte-per-pixel grey picture into packed bit rows drawing from random; null
// on bad input, failed allocation or a failed conversion.
ScreenBlock DiffuseToBits(const uint8_t* grey, int width, int height, CPassRandom& random)
{
    if (!grey || width <= 0 || height <= 0) return nullptr;
    size_t stride = 0;
    ScreenBlock out = BitRows(width, height, stride);
    if (!out) return nullptr;
    const tag_HalftoneDesc desc = DescOfPicture(width, height);
    CErrorHalftone halftone(&desc, random);
    unsigned char* planes[1] = {out.get()};
    if (!halftone.ConvertBlock(grey, planes, unsigned(stride), height)) return nullptr;
    return out;
}

bool DiffuseShapeMaskInto(uint8_t* rows, size_t stride, int width, int height, int divisor, int type, int fade,
                          float strength, CPassRandom& random, int threads, CConverterPool* pool)
{
    // stride must fit width pixels rounded up to 32-bit words, the layout BitRows makes.
    if (!rows || stride < (size_t(width) + 31) / 32 * 4) return false;
    // The pattern draws from a generator of its own that starts where the caller's stands; the caller's jumps
    // past those draws to where the halftoner starts.
    CPassRandom patternRandom;
    patternRandom.SetState(random.State());
    CShapeMaskGen gen(patternRandom);
    const bool twoThreads = threads > 1;
    if (!gen.PlanShapeMask(width, height, divisor, type, fade, strength, twoThreads)) return false;
    // The jump size comes from the plan, so it must follow PlanShapeMask and come before the
    // halftoner takes random.
    random.SetState(CPassRandomJump(gen.PatternDraws())(random.State()));
    const tag_HalftoneDesc desc = DescOfPicture(width, height);
    CErrorHalftone halftone(&desc, random);

    // Nothing below throws while the builder runs: it may wait for the reader to release rows. The builder runs
    // on the pool's thread when there is one, else on a thread of its own.
    const std::function<void()> build = [&gen] { gen.BuildPattern(); };
    const bool posted = twoThreads && pool && pool->Post(build);
    std::thread builder;
    if (twoThreads && !posted) {
        try {
            builder = std::thread(build);
        } catch (const std::system_error&) {
            // The ring needs a reader beside the builder: on one thread the whole pattern is kept.
            PassLog(LogLevel::Warning, "no second thread for a feather pattern: made on one");
            // Planning again for one thread lets the inline build below finish before any row is
            // read; if that plan fails nothing has been started.
            if (!gen.PlanShapeMask(width, height, divisor, type, fade, strength, false)) return false;
        }
    }
    // With neither the pool nor a thread, the pattern is built in full here before the reading
    // loop.
    if (!posted && !builder.joinable()) gen.BuildPattern();
    const int ring = gen.RingRows() > 0 ? gen.RingRows() : height;
    for (int done = 0; done < height;) {
        // A block never crosses the ring's end: with a ring of 16 and done 10 it stops at 16 even
        // if more rows are ready; without a ring the bound is the height.
        const int ready = std::min(gen.WaitForRows(done + 1), done + ring - done % ring);
        unsigned char* planes[1] = {rows + size_t(done) * stride};
        (void)halftone.ConvertBlock(gen.PatternRow(done), planes, unsigned(stride), ready - done);
        done = ready;
        gen.ReleaseRows(done);
    }
    // gen and build live on this stack, so the builder is waited for or joined before returning.
    if (posted) pool->WaitPosted();
    if (builder.joinable()) builder.join();
    return true;
}

ScreenBlock DiffuseShapeMask(int width, int height, int divisor, int type, int fade, float strength,
                             CPassRandom& random, int threads)
{
    if (width <= 0 || height <= 0) return nullptr;
    size_t stride = 0;
    ScreenBlock out = BitRows(width, height, stride);
    if (!out) return nullptr;
    if (!DiffuseShapeMaskInto(out.get(), stride, width, height, divisor, type, fade, strength, random, threads))
        return nullptr;
    return out;
}

// Diffuses a type 7 shape over q × 8 pixels, q being rowBytes / pixelBits rounded up to a multiple
// of 4, then widens each dot to pixelBits bits and ORs it into destination. Example: rowBytes 30,
// pixelBits 2 give q 16, a 128-pixel screen with 16-byte rows.
bool MakeSpotFeatherMask(uint8_t* destination, int rowBytes, int rows, int pixelBits, CPassRandom& random)
{
    if (!destination || rowBytes <= 0 || rows <= 0 || pixelBits <= 0) return false;
    const int q = (rowBytes / pixelBits + 3) / 4 * 4;
    if (q <= 0) return false;
    ScreenBlock screen = DiffuseShapeMask(q * 8, rows, rows, 7, 0, 1.0f, random);
    if (!screen) return false;
    const size_t v = (size_t(q) * 8 + 31) / 32 * 4;
    const size_t length = size_t(rowBytes);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = screen.get() + size_t(r) * v;
        uint8_t* dst = destination + size_t(r) * length;
        if (pixelBits == 1) {
            // At one bit per pixel screen rows are copied as they are, cut to the shorter width.
            std::memcpy(dst, src, std::min(v, length));
            continue;
        }
        // Bits counted from the least significant end here: a dot of pixel bit k covers the bits k × g up to
        // k × g + g − 1 of the widened bytes, which keeps each pixel's bits together in the data's order.
        for (size_t i = 0; i < v; ++i) {
            for (int k = 0; k < 8; ++k) {
                if (!((src[i] >> k) & 1)) continue;
                for (int j = 0; j < pixelBits; ++j) {
                    const size_t bit = size_t(k) * size_t(pixelBits) + size_t(j);
                    // Example at 2 bits: source bit 5 of byte i becomes bits 10 and 11, bits 2 and
                    // 3 of byte 2i + 1; bytes past rowBytes are dropped.
                    const size_t at = i * size_t(pixelBits) + bit / 8;
                    if (at < length) dst[at] |= uint8_t(1u << (bit % 8));
                }
            }
        }
    }
    return true;
}

// Visits, MSB first, the bits clear when fill is set or set when it isn't, and flips every
// step-th; a step of 1 or less flips each. Example: step 2.5 over 10 set bits with fill 0 clears
// the 3rd, 5th, 8th and 10th, four in all.
void ThinLineDots(uint8_t* row, int bytes, float step, int fill)
{
    if (!row || bytes <= 0) return;
    // A double holds every count and every multiple of the step exactly, so the number of bits changed is
    // the exact quotient and not one short through rounding.
    double acc = 0.0;
    for (int i = 0; i < bytes; ++i) {
        for (int k = 7; k >= 0; --k) {
            const uint8_t bit = uint8_t(1u << k);
            const bool set = (row[i] & bit) != 0;
            if (fill ? set : !set) continue;
            acc += 1.0;
            if (acc >= double(step)) {
                acc -= double(step);
                row[i] = fill ? uint8_t(row[i] | bit) : uint8_t(row[i] & ~bit);
            }
        }
    }
}
