// Stand-in for the outside halftone template library: turns 8-bit grey images (0 no ink, 255 full ink) into
// screens of 1, 2 or 4 bits a pixel.
//
// The screen is a 32 x 32 blue-noise threshold tile made by void-and-cluster ranking. A threshold tile decides
// each pixel from its grey and its position alone, so a uniform grey v gets exactly round((255 - v) x 1024 / 255)
// dots in every whole tile (the share the callers count on), a 127/128 checkerboard comes out half and half, a
// ramp has no trails from one region into the next, and the dots of a light grey keep their distance from each
// other. The tile is built on the first ready check after each load (about a millisecond).
//
// A dot is a pixel group with all its bits set; rows are ((width x bits + 31) / 32) x 4 bytes, first pixel in the
// high-order bits, padding bits 0; exactly height rows are written.
//
// With VELKOR_HALFTONE_RECORD naming a folder, every conversion also writes its grey input there as the next
// numbered file "grey-NNNNNN.bin": width and height (32-bit little-endian), then the width x height bytes.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kTile = 32;
constexpr int kCells = kTile * kTile;

std::array<uint16_t, kCells> g_rank; // 0 .. 1023: the order in which cells take a dot
std::once_flag g_built;

// Void-and-cluster on a torus with a Gaussian filter of sigma 1.5.
void BuildTile()
{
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
    // Initial pattern: a tenth of the cells from a fixed sequence, then relaxed until stable.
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
    // Ranks: the initial dots from the tightest cluster downwards, then the others into the largest voids.
    auto pattern = on;
    auto startEnergy = energy;
    for (int r = initial - 1; r >= 0; --r) {
        const int cluster = tightest(true);
        g_rank[cluster] = uint16_t(r);
        on[cluster] = 0;
        apply(cluster, -1);
    }
    on = pattern;
    energy = startEnergy;
    for (int r = initial; r < kCells; ++r) {
        const int voidCell = tightest(false);
        g_rank[voidCell] = uint16_t(r);
        on[voidCell] = 1;
        apply(voidCell, 1);
    }
}

void EnsureTile()
{
    std::call_once(g_built, BuildTile);
}

void Record(const unsigned char* grey, int width, int height)
{
    const char* folder = std::getenv("VELKOR_HALFTONE_RECORD");
    if (!folder || !*folder) return;
    char path[4096];
    for (int n = 1; n < 1000000; ++n) {
        std::snprintf(path, sizeof path, "%s/grey-%06d.bin", folder, n);
        struct stat st
        {
        };
        if (stat(path, &st) != 0) break;
    }
    FILE* f = std::fopen(path, "wbx");
    if (!f) return;
    const uint8_t head[8] = {uint8_t(width),  uint8_t(width >> 8),  uint8_t(width >> 16),  uint8_t(width >> 24),
                             uint8_t(height), uint8_t(height >> 8), uint8_t(height >> 16), uint8_t(height >> 24)};
    std::fwrite(head, 1, sizeof head, f);
    std::fwrite(grey, 1, size_t(width) * size_t(height), f);
    std::fclose(f);
}

int Convert(const unsigned char* grey, unsigned char* out, int width, int height, int bits)
{
    if (!grey || !out || width <= 0 || height <= 0) return 0;
    EnsureTile();
    Record(grey, width, height);
    const size_t stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
    const unsigned group = (1u << bits) - 1;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = out + size_t(y) * stride;
        std::memset(row, 0, stride);
        const unsigned char* src = grey + size_t(y) * size_t(width);
        const uint16_t* ranks = g_rank.data() + (y % kTile) * kTile;
        for (int x = 0; x < width; ++x) {
            // Dots in this cell's tile for the grey: rank below (255 - v) x 1024 / 255, rounded.
            const int dots = ((255 - src[x]) * kCells * 2 + 255) / 510;
            if (ranks[x % kTile] >= dots) continue;
            const size_t bit = size_t(x) * size_t(bits);
            row[bit / 8] |= uint8_t(group << (8 - bits - bit % 8));
        }
    }
    return 1;
}

} // namespace

EXPORT int jfnjifhwowo0()
{
    EnsureTile();
    return 1;
}
EXPORT int jfnjifhwowo1(unsigned char* grey, unsigned char* out, int width, int height)
{
    return Convert(grey, out, width, height, 1);
}
EXPORT int jfnjifhwowo2(unsigned char* grey, unsigned char* out, int width, int height)
{
    return Convert(grey, out, width, height, 2);
}
EXPORT int jfnjifhwowo3(unsigned char* grey, unsigned char* out, int width, int height)
{
    return Convert(grey, out, width, height, 4);
}
EXPORT int jfnjifhwowo4()
{
    return 1;
}
