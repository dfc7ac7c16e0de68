// The halftone template stand-in as the programs load it: by name from the program folder.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/library.h"
#include "platform/kernel/system.h"

namespace {

using ReadyFn = int (*)();
using ConvertFn = int (*)(unsigned char*, unsigned char*, int, int);

struct Library
{
    CLibrary lib;
    ReadyFn ready = nullptr, release = nullptr;
    ConvertFn convert[3] = {nullptr, nullptr, nullptr}; // 1, 2, 4 bits

    explicit Library(const char* name)
    {
        if (!lib.Load(HALFTEMPLATE_FOLDER, name)) return;
        ready = lib.GetProcAs<ReadyFn>("jfnjifhwowo0");
        convert[0] = lib.GetProcAs<ConvertFn>("jfnjifhwowo1");
        convert[1] = lib.GetProcAs<ConvertFn>("jfnjifhwowo2");
        convert[2] = lib.GetProcAs<ConvertFn>("jfnjifhwowo3");
        release = lib.GetProcAs<ReadyFn>("jfnjifhwowo4");
    }
};

constexpr int kBits[3] = {1, 2, 4};

size_t Stride(int width, int bits)
{
    return (size_t(width) * bits + 31) / 32 * 4;
}

// Pixel x of a row as its bit group.
unsigned Group(const uint8_t* row, int x, int bits)
{
    const size_t bit = size_t(x) * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

TEST(HalfTemplate, BothNamesExportTheFiveFunctions)
{
    for (const char* name : {"qvtemp.dll", "template.dll"}) {
        Library t(name);
        ASSERT_TRUE(t.lib.IsLoaded()) << name;
        ASSERT_NE(t.ready, nullptr);
        ASSERT_NE(t.release, nullptr);
        for (auto* c : t.convert)
            ASSERT_NE(c, nullptr) << name;
        EXPECT_NE(t.ready(), 0);
        EXPECT_NE(t.release(), 0);
    }
}

TEST(HalfTemplate, FillsExactlyItsRowsAndBits)
{
    Library t("qvtemp.dll");
    ASSERT_NE(t.ready, nullptr);
    ASSERT_NE(t.ready(), 0);
    struct
    {
        int width, height;
    } sizes[] = {{1, 1}, {33, 3}, {100, 7}, {64, 2}};
    for (int b = 0; b < 3; ++b)
        for (const auto& s : sizes) {
            const int bits = kBits[b];
            std::vector<uint8_t> grey(size_t(s.width) * s.height, 0); // full ink: every pixel a dot
            const size_t stride = Stride(s.width, bits);
            std::vector<uint8_t> out(stride * s.height + 64, 0xA5);
            ASSERT_EQ(t.convert[b](grey.data(), out.data(), s.width, s.height), 1);
            for (int y = 0; y < s.height; ++y) {
                const uint8_t* row = out.data() + y * stride;
                for (int x = 0; x < s.width; ++x)
                    ASSERT_EQ(Group(row, x, bits), (1u << bits) - 1) << bits << " bits, x " << x;
                for (size_t bit = size_t(s.width) * bits; bit < stride * 8; ++bit)
                    ASSERT_EQ((row[bit / 8] >> (7 - bit % 8)) & 1, 0) << "padding bit " << bit;
            }
            for (size_t i = stride * s.height; i < out.size(); ++i)
                ASSERT_EQ(out[i], 0xA5) << "written past the last row";
        }
}

TEST(HalfTemplate, ShareOfDotsFollowsTheGrey)
{
    Library t("qvtemp.dll");
    ASSERT_NE(t.ready, nullptr);
    ASSERT_NE(t.ready(), 0);
    const int width = 256, height = 128;
    for (int b = 0; b < 3; ++b)
        for (int v : {0, 1, 64, 127, 128, 200, 254, 255}) {
            const int bits = kBits[b];
            std::vector<uint8_t> grey(size_t(width) * height, uint8_t(v));
            const size_t stride = Stride(width, bits);
            std::vector<uint8_t> out(stride * height);
            ASSERT_EQ(t.convert[b](grey.data(), out.data(), width, height), 1);
            size_t dots = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    dots += Group(out.data() + y * stride, x, bits) != 0;
            EXPECT_NEAR(double(dots) / (width * height), (255 - v) / 255.0, 0.002) << v << " at " << bits;
        }
}

TEST(HalfTemplate, CheckerboardOfHalfGreysIsHalfAndHalf)
{
    Library t("qvtemp.dll");
    ASSERT_NE(t.ready, nullptr);
    ASSERT_NE(t.ready(), 0);
    const int width = 128, height = 128;
    std::vector<uint8_t> grey(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey[size_t(y) * width + x] = (x + y) % 2 ? 128 : 127;
    std::vector<uint8_t> out(Stride(width, 1) * height);
    ASSERT_EQ(t.convert[0](grey.data(), out.data(), width, height), 1);
    size_t dots = 0;
    for (uint8_t byte : out)
        dots += size_t(__builtin_popcount(byte));
    EXPECT_NEAR(double(dots) / (width * height), 0.5, 0.005);
}

TEST(HalfTemplate, LightGreyDotsKeepTheirDistance)
{
    Library t("qvtemp.dll");
    ASSERT_NE(t.ready, nullptr);
    ASSERT_NE(t.ready(), 0);
    const int width = 128, height = 128;
    std::vector<uint8_t> grey(size_t(width) * height, 230); // about one pixel in ten
    std::vector<uint8_t> out(Stride(width, 1) * height);
    ASSERT_EQ(t.convert[0](grey.data(), out.data(), width, height), 1);
    auto dot = [&](int x, int y) {
        x = (x + width) % width;
        y = (y + height) % height;
        return Group(out.data() + y * Stride(width, 1), x, 1) != 0;
    };
    int dots = 0, touching = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!dot(x, y)) continue;
            ++dots;
            touching += dot(x + 1, y) || dot(x, y + 1) || dot(x - 1, y) || dot(x, y - 1);
        }
    ASSERT_GT(dots, 1000);
    EXPECT_EQ(touching, 0) << "a dot beside another at a tenth coverage";
}

// The tile's ranking worked out afresh: void-and-cluster on a 32 x 32 torus with a Gaussian filter of sigma 1.5, a
// tenth of the cells from a fixed sequence relaxed until stable, those ranked from the tightest cluster downwards,
// the others into the largest voids. The library carries the result as a table.
std::array<int, 1024> VoidAndClusterRanks()
{
    constexpr int kTile = 32, kCells = kTile * kTile;
    std::array<double, kCells> kernel{};
    for (int dy = 0; dy < kTile; ++dy)
        for (int dx = 0; dx < kTile; ++dx) {
            const int ddx = dx > kTile / 2 ? kTile - dx : dx;
            const int ddy = dy > kTile / 2 ? kTile - dy : dy;
            kernel[dy * kTile + dx] = std::exp(-(ddx * ddx + ddy * ddy) / (2 * 1.5 * 1.5));
        }
    std::array<uint8_t, kCells> on{};
    std::array<double, kCells> energy{};
    auto apply = [&](int cell, double sign) {
        const int cx = cell % kTile, cy = cell / kTile;
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                const int dx = (x - cx + kTile) % kTile, dy = (y - cy + kTile) % kTile;
                energy[y * kTile + x] += sign * kernel[dy * kTile + dx];
            }
    };
    auto tightest = [&](bool wantOn) {
        int best = -1;
        for (int i = 0; i < kCells; ++i)
            if (bool(on[i]) == wantOn && (best < 0 || (wantOn ? energy[i] > energy[best] : energy[i] < energy[best])))
                best = i;
        return best;
    };
    uint32_t seed = 0x2545F491u;
    const int initial = kCells / 10;
    for (int n = 0; n < initial;) {
        seed = seed * 1664525u + 1013904223u;
        const int cell = int((seed >> 8) % kCells);
        if (!on[cell]) {
            on[cell] = 1;
            apply(cell, 1);
            ++n;
        }
    }
    for (int guard = 0; guard < kCells; ++guard) {
        const int cluster = tightest(true);
        on[cluster] = 0;
        apply(cluster, -1);
        const int voidCell = tightest(false);
        if (voidCell == cluster) {
            on[cluster] = 1;
            apply(cluster, 1);
            break;
        }
        on[voidCell] = 1;
        apply(voidCell, 1);
    }
    std::array<int, kCells> rank{};
    const auto pattern = on;
    const auto startEnergy = energy;
    for (int r = initial - 1; r >= 0; --r) {
        const int cluster = tightest(true);
        rank[cluster] = r;
        on[cluster] = 0;
        apply(cluster, -1);
    }
    on = pattern;
    energy = startEnergy;
    for (int r = initial; r < kCells; ++r) {
        const int voidCell = tightest(false);
        rank[voidCell] = r;
        on[voidCell] = 1;
        apply(voidCell, 1);
    }
    return rank;
}

// Every grey over a whole tile: the dots are exactly the cells ranked below round((255 - v) x 1024 / 255), so a
// slip in the library's table (a rank twice, one missing, two swapped) shows at the grey that crosses it.
TEST(HalfTemplate, EachGreyDotsTheCellsRankedBelowItsShare)
{
    Library t("qvtemp.dll");
    ASSERT_NE(t.ready, nullptr);
    ASSERT_NE(t.ready(), 0);
    const std::array<int, 1024> rank = VoidAndClusterRanks();
    const int tile = 32;
    std::vector<uint8_t> out(Stride(tile, 1) * tile);
    int wrong = 0;
    for (int v = 0; v < 256; ++v) {
        std::vector<uint8_t> grey(size_t(tile) * tile, uint8_t(v));
        ASSERT_EQ(t.convert[0](grey.data(), out.data(), tile, tile), 1);
        const int share = ((255 - v) * 2048 + 255) / 510;
        for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x) {
                const bool dot = Group(out.data() + y * Stride(tile, 1), x, 1) != 0;
                if (dot != (rank[y * tile + x] < share) && ++wrong <= 5)
                    ADD_FAILURE() << "grey " << v << ": cell " << x << "," << y << " of rank " << rank[y * tile + x]
                                  << (dot ? " has a dot" : " has none");
            }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(HalfTemplate, RecordsItsGreyInputs)
{
    const std::string folder = GetPrivateTempFolder() + "/halftemplate-record";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv("VELKOR_HALFTONE_RECORD", folder.c_str(), 1);
    {
        Library t("template.dll");
        ASSERT_NE(t.ready, nullptr);
        std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6}, b = {9, 8, 7};
        std::vector<uint8_t> out(64);
        ASSERT_EQ(t.convert[0](a.data(), out.data(), 3, 2), 1);
        ASSERT_EQ(t.convert[1](b.data(), out.data(), 1, 3), 1);
    }
    unsetenv("VELKOR_HALFTONE_RECORD");
    auto read = [&](const char* name) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read("grey-000001.bin"), (std::vector<uint8_t>{3, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(read("grey-000002.bin"), (std::vector<uint8_t>{1, 0, 0, 0, 3, 0, 0, 0, 9, 8, 7}));
    std::filesystem::remove_all(folder);
}

TEST(HalfTemplate, RefusesEmptyImages)
{
    Library t("qvtemp.dll");
    ASSERT_NE(t.convert[0], nullptr);
    std::vector<uint8_t> grey(4, 0), out(16, 0);
    EXPECT_EQ(t.convert[0](grey.data(), out.data(), 0, 4), 0);
    EXPECT_EQ(t.convert[0](grey.data(), out.data(), 4, 0), 0);
    EXPECT_EQ(t.convert[0](nullptr, out.data(), 4, 1), 0);
}

} // namespace
