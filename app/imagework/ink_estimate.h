#pragma once
// The ink volume estimate of a print file: how many pixels of each plane hold each grey level, the fraction of
// the pixels at each level, and the ink a plane takes by the drop weight of each level. Free of windows: the ink
// volume dialog's worker drives it over the task image source, and its result is kept beside the print file in
// the cache file (print file path + "ivl").
#include "app/imagework/image_lines.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

constexpr int kInkPlanes = 16;
constexpr int kInkLevels = 16;

// What the chart shows and the cache file holds.
struct InkEstimate
{
    float fFraction[kInkPlanes][kInkLevels] = {}; // [plane][level]: share of the pixels at that level, whole percents
    float fVolume[kInkPlanes] = {};               // ink of each plane
};

// The counts of one run.
struct InkCensus
{
    uint64_t nCount[kInkPlanes][kInkLevels] = {}; // [plane][value]
    int nLevels = 2;                              // 2, 4 or 8
    int nPlanes = 0;                              // planes counted, at most 16
    int64_t nPixels = 0;                          // height x width
};

// Levels and the value mask of a bit depth: 4 and 3 at 2 bits a pixel, 8 and 15 at 4 bits, else 2 and 1.
void InkLevelsOf(int bitsPerPixel, int& levels, unsigned& mask);

// Drop weight of grey level k (1..7: 7, 14, 21, 28, 0, 0, 0; 0 for any other level).
uint32_t InkDropWeight(int level);

enum class InkRunResult { Done, Stopped, ReadFailed };

// Counts every line of the image (all planes in one read) into census; progress gets line x 100 / height after
// each line. Reading ends as soon as stop is set.
InkRunResult CountInkLevels(CImageLines& lines, InkCensus& census, const std::atomic<bool>* stop,
                            const std::function<void(int)>& progress);

// Fractions and volumes from the counts; a plane of the census is left out once stop is set.
InkEstimate InkEstimateOf(const InkCensus& census, const std::atomic<bool>* stop = nullptr);

// The cache file of a print file, and its 1,092 bytes: 16 x 16 fractions, 16 volumes (f32), the u32 byte sum of
// the 1,088 bytes before it.
std::string InkCachePath(const std::string& printFile);
constexpr size_t kInkCacheBytes = 1092;
// True (and out filled) when the file exists with that size and its sum matches.
[[nodiscard]] bool ReadInkCache(const std::string& path, InkEstimate& out);
[[nodiscard]] bool WriteInkCache(const std::string& path, const InkEstimate& estimate);
