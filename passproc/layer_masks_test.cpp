// White, varnish and colour-bar layers: when a mask exists, its structure, and how each line is masked.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "passproc/internal/layer_masks.h"
#include "passproc/internal/mask_builders.h"

namespace {

// Line width in bytes, nozzle count and image height shared by every test; the white row count 2 ×
// kNozzles + 128 and the varnish row length kLine + 160 asserted below are stated in terms of
// them.
constexpr int kLine = 20, kNozzles = 8, kHeight = 300;

class Layers : public ::testing::Test
{
  protected:
    // The fixed seed makes the random draws repeat from run to run; the defaults give a one-bit,
    // one-pass job with white and varnish on in mode 1, which each test then varies.
    void SetUp() override
    {
        random.Seed(21);
        shape.bytesPerLine = kLine;
        shape.imageHeight = kHeight;
        shape.bitsPerPixel = 1;
        shape.passCount = 1;
        shape.white = shape.varnish = true;
        layers.nWhiteMode = 1;
        layers.nVarnishMode = 1;
        layers.nNozzles = kNozzles;
    }
    // Row j of the white mask (screen rows first, then their complements).
    const uint8_t* WhiteRow(int j) const { return masks.White() + size_t(j) * size_t(masks.WhiteRowBytes()); }
    // With a fill of 0xFF the cases below expect every byte back as the chosen white row's byte,
    // so the result names the row ApplyWhite picked; an unchanged fill shows the line was left
    // alone.
    std::vector<uint8_t> Masked(uint8_t fill, int pass, int line, int head)
    {
        std::vector<uint8_t> data(kLine, fill);
        masks.ApplyWhite(data.data(), pass, line, head, layers, shape);
        return data;
    }
    static std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

    LayerSettings layers;
    LayerMaskShape shape;
    CLayerMasks masks;
    CPassRandom random;
};

TEST_F(Layers, WhiteMaskExistsOnlyWhenItThins)
{
    struct Case
    {
        const char* name;
        float density;
        int whiteOnly, whiteMode, enabled;
        bool mask;
    } cases[] = {
        {"full density prints white in full", 100.0f, 0, 1, 1, false},
        {"full density of a white-only job is a screen", 100.0f, 1, 1, 1, true},
        {"half density", 50.0f, 0, 1, 1, true},
        {"an image without white", 50.0f, 0, 0, 1, false},
        {"white disabled", 50.0f, 0, 1, 0, false},
    };
    // All cases share one fixture, so each BuildWhite must replace whatever the previous case
    // built; a case that expects no mask also checks that ApplyWhite leaves an arbitrary byte
    // pattern untouched.
    for (const Case& c : cases) {
        layers.bWhiteOnly = c.whiteOnly;
        layers.nWhiteMode = c.whiteMode;
        shape.white = c.enabled != 0;
        masks.BuildWhite(c.density, layers, shape, random);
        EXPECT_EQ(masks.White() != nullptr, c.mask) << c.name;
        if (!c.mask) {
            EXPECT_EQ(Masked(0xA7, 0, 5, 0), std::vector<uint8_t>(kLine, 0xA7)) << c.name << ": unmasked";
        }
    }
}

TEST_F(Layers, LevelPicturesAroundHalfUseBlocksOfSixColumns)
{
    struct Case
    {
        int v;
        bool blocks;
        uint8_t row0[6], row2[6], row1[2];
    } cases[] = {
        // 50 %: v 127, lo 126: 0.75 lo and 1.25 lo.
        {127, true, {94, 94, 94, 158, 158, 158}, {158, 158, 158, 94, 94, 94}, {94, 94}},
        {122, true, {90, 90, 90, 152, 152, 152}, {152, 152, 152, 90, 90, 90}, {90, 90}},
        {131, true, {130, 132, 130, 132, 130, 132}, {130, 132, 130, 132, 130, 132}, {132, 130}},
        {200, true, {199, 201, 199, 201, 199, 201}, {199, 201, 199, 201, 199, 201}, {201, 199}},
        {1, true, {1, 2, 1, 2, 1, 2}, {1, 2, 1, 2, 1, 2}, {2, 1}},
        {255, true, {254, 255, 254, 255, 254, 255}, {254, 255, 254, 255, 254, 255}, {255, 254}},
        // Varnish and the colour bar never use the blocks.
        {127, false, {126, 128, 126, 128, 126, 128}, {126, 128, 126, 128, 126, 128}, {128, 126}},
    };
    for (const Case& c : cases) {
        // A 12 by 4 picture: index 12 is row 1 column 0 and 2 × 12 + x is row 2 column x; with a
        // period of six, columns 6 to 11 repeat columns 0 to 5.
        const auto picture = LayerLevelPicture(12, 4, c.v, c.blocks);
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(picture[size_t(x)], c.row0[x % 6]) << "v " << c.v << " row 0 column " << x;
            EXPECT_EQ(picture[size_t(2 * 12 + x)], c.row2[x % 6]) << "v " << c.v << " row 2 column " << x;
        }
        // Block pictures start row 1 on the low value; alternating ones start it on the higher of
        // the pair, the opposite of row 0.
        EXPECT_EQ(picture[12], c.row1[0]) << "v " << c.v;
        EXPECT_EQ(picture[13], c.row1[1]) << "v " << c.v;
    }
}

TEST_F(Layers, EveryComplementRowHasItsScreenRowsDotCount)
{
    for (float density : {30.0f, 50.0f, 70.0f, 90.0f}) {
        for (int bits : {1, 2}) {
            shape.bitsPerPixel = bits;
            masks.BuildWhite(density, layers, shape, random);
            ASSERT_NE(masks.White(), nullptr);
            const int nw = masks.WhiteRows();
            // For every density and both depths the mask holds nw screen rows followed by nw
            // complement rows, so row nw + j complements row j.
            ASSERT_EQ(nw, 2 * kNozzles + 128);
            const size_t bytes = size_t(masks.WhiteRowBytes());
            size_t dots = 0;
            for (int j = 0; j < nw; ++j) {
                ASSERT_EQ(CountBits(WhiteRow(j), bytes), CountBits(WhiteRow(nw + j), bytes))
                    << density << " % row " << j << " bits " << bits;
                dots += CountBits(WhiteRow(j), bytes);
                // At 2 bits, read from the low pair up, each pixel must be 0 or 3: its two bits
                // are set or clear together.
                for (size_t i = 0; bits == 2 && i < bytes; ++i)
                    for (int k = 0; k < 8; k += 2) {
                        const int pixel = (WhiteRow(j)[i] >> k) & 3;
                        ASSERT_TRUE(pixel == 0 || pixel == 3) << "a dot covers both bits of its pixel";
                    }
            }
            // The screen covers the row bytes of (line + 128) bytes of pixels.
            const double share = double(dots) / (double(nw) * double(kLine + 4 + 128) * 8 / bits * bits);
            EXPECT_NEAR(share, density / 100.0, 0.06) << density << " % bits " << bits;
        }
    }
}

TEST_F(Layers, WhiteHalvesByParityAndWhiteOnlyAdds)
{
    masks.BuildWhite(40.0f, layers, shape, random);
    ASSERT_NE(masks.White(), nullptr);
    const int nw = masks.WhiteRows();
    struct Case
    {
        int parity, pass, head, line, passes;
        int row; // mask row expected
    } cases[] = {
        // Parity select 0: odd passes take the screen, even passes its complement.
        {0, 1, 0, 3, 1, 3},
        {0, 2, 1, 3, 1, nw + 3},
        {0, 3, 1, nw + 5, 1, 5},
        // Otherwise the head index decides.
        {1, 1, 0, 3, 1, nw + 3},
        {1, 2, 1, 3, 1, 3},
        // Rows step with the image line divided by the pass count.
        {1, 0, 1, 7, 2, 3},
    };
    for (const Case& c : cases) {
        layers.nSpotParity = c.parity;
        shape.passCount = c.passes;
        EXPECT_EQ(Masked(0xFF, c.pass, c.line, c.head), Bytes(WhiteRow(c.row), kLine))
            << "parity " << c.parity << " pass " << c.pass << " head " << c.head << " line " << c.line;
    }
    shape.passCount = 1;
    // passCount is set back to 1 so that only the negative line decides this check.
    EXPECT_EQ(Masked(0xFF, 0, -1, 0), std::vector<uint8_t>(kLine, 0xFF)) << "negative lines are not masked";

    layers.bWhiteOnly = 1;
    layers.nWhiteRepeat = 2;
    masks.BuildWhite(100.0f, layers, shape, random);
    ASSERT_NE(masks.White(), nullptr);
    std::vector<uint8_t> data(kLine, 0x00);
    data[0] = 0x81;
    const auto row = Bytes(WhiteRow(4), kLine);
    masks.ApplyWhite(data.data(), 0, 4, 1, layers, shape);
    for (int i = 0; i < kLine; ++i)
        EXPECT_EQ(data[i], uint8_t(row[i] | (i == 0 ? 0x81 : 0))) << "white only ORs the screen in, byte " << i;
    // 100 % over a repeat of 2: half the dots.
    const size_t bytes = size_t(masks.WhiteRowBytes());
    size_t dots = 0;
    for (int j = 0; j < masks.WhiteRows(); ++j)
        dots += CountBits(WhiteRow(j), bytes);
    // One bit per pixel here, so the denominator has no / bits term.
    EXPECT_NEAR(double(dots) / (double(masks.WhiteRows()) * double(kLine + 4 + 128) * 8), 0.5, 0.06);
}

TEST_F(Layers, VarnishMaskMovesByWholeBytesAndSparesLinesOutsideTheImage)
{
    // Two ways to get no mask: full density, and mode 0 at a thinning density; mode 3 at 30 % then
    // builds one.
    masks.BuildVarnish(100.0f, layers, shape, random);
    EXPECT_EQ(masks.Varnish(), nullptr) << "full varnish needs no mask";
    layers.nVarnishMode = 0;
    masks.BuildVarnish(30.0f, layers, shape, random);
    EXPECT_EQ(masks.Varnish(), nullptr) << "an image without varnish";
    layers.nVarnishMode = 3;
    masks.BuildVarnish(30.0f, layers, shape, random);
    ASSERT_NE(masks.Varnish(), nullptr);
    ASSERT_EQ(masks.VarnishRows(), kNozzles);
    ASSERT_EQ(masks.VarnishRowBytes(), kLine + 160);
    // phase is a byte offset into a mask row: the expected line is kLine bytes starting phase
    // bytes in, and phase 120 still ends inside the kLine + 160 byte row.
    auto maskRow = [&](int row, int phase) {
        return Bytes(masks.Varnish() + size_t(row) * size_t(masks.VarnishRowBytes()) + size_t(phase), kLine);
    };
    struct Case
    {
        int nozzleLine, line, phase;
        bool masked;
        int row;
    } cases[] = {
        {3, 0, 0, true, 3},
        {3, 10, 17, true, 3},
        {kNozzles + 2, 5, 120, true, 2},
        {-1, 5, 1, true, kNozzles - 1},
        {3, kHeight - 1, 5, true, 3},
        {3, kHeight, 5, false, 0},
        {3, kHeight + 40, 5, false, 0},
        {3, -1, 5, false, 0},
    };
    // The row is the nozzle line modulo kNozzles, so −1 wraps to the last row and kNozzles + 2 to
    // row 2; lines below 0 or from kHeight on come back unchanged whatever the phase.
    for (const Case& c : cases) {
        layers.nVarnishPhase = c.phase;
        std::vector<uint8_t> data(kLine, 0xFF);
        masks.ApplyVarnish(data.data(), c.nozzleLine, c.line, layers, shape);
        EXPECT_EQ(data, c.masked ? maskRow(c.row, c.phase) : std::vector<uint8_t>(kLine, 0xFF))
            << "nozzle line " << c.nozzleLine << " line " << c.line << " phase " << c.phase;
    }
    size_t dots = 0;
    // Density is taken over the first kLine + 128 bytes of each row, not the full kLine + 160.
    for (int r = 0; r < kNozzles; ++r)
        dots += CountBits(masks.Varnish() + size_t(r) * size_t(masks.VarnishRowBytes()), size_t(kLine + 128));
    EXPECT_NEAR(double(dots) / (kNozzles * (kLine + 128) * 8.0), 0.3, 0.06);
}

TEST_F(Layers, ColourBarIsRestoredFromItsPristineCopy)
{
    // bColourBar is still 0 from the fixture, so no bar is built and RestoreColourBar has nothing
    // to hand back.
    masks.BuildColourBar(100.0f, layers, shape, random);
    EXPECT_EQ(masks.ColourBar(), nullptr) << "the colour-bar switch is off";
    EXPECT_EQ(masks.RestoreColourBar(), nullptr);
    layers.bColourBar = 1;
    layers.nColourBarLines = 6;
    layers.nChannelLineBytes = 30;
    shape.bitsPerPixel = 2;
    // 30 channel bytes give rows of 32 bytes, six rows in all, and the working bar starts equal to
    // its pristine copy.
    masks.BuildColourBar(100.0f, layers, shape, random);
    ASSERT_NE(masks.ColourBar(), nullptr);
    ASSERT_EQ(masks.ColourBarRowBytes(), 32);
    ASSERT_EQ(masks.ColourBarSize(), 6 * 32);
    const size_t size = size_t(masks.ColourBarSize());
    const auto pristine = Bytes(masks.ColourBarPristine(), size);
    EXPECT_EQ(Bytes(masks.ColourBar(), size), pristine);
    // 2-bit pixels: a dot is the value 1, the low bit of its pixel; at full density nearly every pixel has one.
    for (uint8_t b : pristine)
        ASSERT_EQ(b & 0xAA, 0);
    // size bytes hold size × 4 two-bit pixels, so more than 95 % of them must carry their dot.
    EXPECT_GT(CountBits(pristine.data(), size), size * 4 * 95 / 100);
    // Each pass acts as one channel that spoils the working copy with a different nibble mask, so
    // every RestoreColourBar must rewrite it from the pristine copy and return the same buffer.
    for (int channel = 0; channel < 3; ++channel) {
        unsigned char* bar = masks.RestoreColourBar();
        ASSERT_EQ(bar, masks.ColourBar());
        EXPECT_EQ(Bytes(bar, size), pristine) << "channel " << channel;
        // The channel masks its copy in place.
        for (size_t i = 0; i < size; ++i)
            bar[i] &= uint8_t(0x0F << (channel % 2 * 4));
    }
    // Masking the working copy in place never reached the pristine copy.
    EXPECT_EQ(Bytes(masks.ColourBarPristine(), size), pristine);
    masks.Free();
    EXPECT_EQ(masks.ColourBar(), nullptr);
    EXPECT_EQ(masks.RestoreColourBar(), nullptr);
}

} // namespace
