/*
 * Counts the grey levels of every plane of a print file and turns the counts into fractions and
 * ink volumes, and keeps that result in a small cache file. CountInkLevels reads the lines through
 * CImageLines and fills an InkCensus. InkEstimateOf reckons the chart values from the census.
 * WriteInkCache and ReadInkCache store and reload those values as little-endian float bits with a
 * trailing byte sum.
 */
#include "app/imagework/ink_estimate.h"

#include "common/byte_order.h"
#include "common/checksum.h"
#include "passproc/imaging/ink_count.h"
#include "platform/kernel/file_io.h"

#include <algorithm>
#include <cstring>
#include <vector>

void InkLevelsOf(int bitsPerPixel, int& levels, unsigned& mask)
{
    if (bitsPerPixel == 2) {
        levels = 4;
        mask = 3;
    } else if (bitsPerPixel == 4) {
        levels = 8;
        mask = 15;
    } else {
        levels = 2;
        mask = 1;
    }
}

uint32_t InkDropWeight(int level)
{
    static constexpr uint32_t kWeights[8] = {0, 7, 14, 21, 28, 0, 0, 0};
    return level >= 0 && level < 8 ? kWeights[level] : 0;
}

InkRunResult CountInkLevels(CImageLines& lines, InkCensus& census, const std::atomic<bool>* stop,
                            const std::function<void(int)>& progress)
{
    const tag_PRT_IMAGE_INFO& info = lines.Info();
    unsigned mask = 1;
    InkLevelsOf(info.nBitsPerPixel, census.nLevels, mask);
    const int allPlanes = std::max(0, info.nPlanes);
    census.nPlanes = std::min(allPlanes, kInkPlanes);
    const int height = std::max(0, info.nHeight);
    const int width = std::max(0, info.nWidth);
    census.nPixels = int64_t(height) * width;
    std::memset(census.nCount, 0, sizeof census.nCount);

    // A zero or negative bytes per line gives an empty plane, so nothing is counted.
    const size_t bytes = size_t(std::max(0, info.nBytesPerLine));
    // A plane's pixels never reach past its bytes.
    const int countedWidth = int(std::min<int64_t>(width, int64_t(bytes) * 8 / std::max(1, info.nBitsPerPixel)));
    // For example, 1 byte at 2 bits a pixel allows 4 pixels, even when the info's width is larger.
    const CInkPlaneCounter counter(std::max(1, info.nBitsPerPixel), mask, countedWidth);
    // The buffer holds every plane of a line, planes beyond 16 included, since the read fetches
    // all planes at once.
    std::vector<uint8_t> line(bytes * size_t(allPlanes) + 4096);
    std::vector<uint64_t> byteCounts(size_t(kInkPlanes) * CInkPlaneCounter::kTableWords, 0);
    InkRunResult result = InkRunResult::Done;
    int64_t counted = 0;
    for (int y = 0; y < height; ++y) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            result = InkRunResult::Stopped;
            break;
        }
        if (!lines.ReadLine(line.data(), y, -1)) {
            result = InkRunResult::ReadFailed;
            break;
        }
        for (int p = 0; p < census.nPlanes; ++p)
            counter.Count(line.data() + size_t(p) * bytes, &byteCounts[size_t(p) * CInkPlaneCounter::kTableWords],
                          census.nCount[p]);
        ++counted;
        // With a height of 4 the values passed are 0, 25, 50 and 75. A height of 0 never enters
        // the loop, so it never divides by zero.
        if (progress) progress(int(int64_t(y) * 100 / height));
    }
    // This runs after a stop or a failed read as well, with counted set to the lines that were
    // actually read.
    for (int p = 0; p < census.nPlanes; ++p)
        counter.Spread(&byteCounts[size_t(p) * CInkPlaneCounter::kTableWords], counted, census.nCount[p]);
    return result;
}

InkEstimate InkEstimateOf(const InkCensus& census, const std::atomic<bool>* stop)
{
    InkEstimate e;
    for (int p = 0; p < std::min(census.nPlanes, kInkPlanes); ++p) {
        if (stop && stop->load(std::memory_order_relaxed)) break;
        uint64_t sum = 0;
        for (int k = 1; k < std::min(census.nLevels, kInkLevels); ++k) {
            const uint64_t n = census.nCount[p][k];
            // Truncated to whole percents, for example 1 of 3 pixels gives 33 and then 0.33.
            if (census.nPixels > 0) e.fFraction[p][k] = float(n * 100 / uint64_t(census.nPixels)) / 100.0f;
            sum += InkDropWeight(k) * n;
        }
        // Integer division drops the remainder, for example 7 x 1,600,000 gives 11.
        e.fVolume[p] = float(sum / 1000000);
    }
    return e;
}

std::string InkCachePath(const std::string& printFile)
{
    // No dot is added, so "job.prt" becomes "job.prtivl".
    return printFile + "ivl";
}

bool ReadInkCache(const std::string& path, InkEstimate& out)
{
    std::vector<uint8_t> bytes;
    // Asking for at most kInkCacheBytes means a longer file fails the size check below, the same
    // as a shorter one.
    if (ReadWholeFile(path, kInkCacheBytes, bytes, MissingFile::Quiet) != ReadResult::Ok) return false;
    if (bytes.size() != kInkCacheBytes) return false;
    if (LoadLeU32(&bytes[kInkCacheBytes - 4]) != CalcByteSum(bytes.data(), kInkCacheBytes - 4)) return false;
    InkEstimate e;
    const uint8_t* p = bytes.data();
    for (auto& plane : e.fFraction)
        for (float& f : plane) {
            const uint32_t u = LoadLeU32(p);
            std::memcpy(&f, &u, 4);
            p += 4;
        }
    for (float& v : e.fVolume) {
        const uint32_t u = LoadLeU32(p);
        std::memcpy(&v, &u, 4);
        p += 4;
    }
    // out is assigned only after every check has passed, so a refused file leaves it as it was.
    out = e;
    return true;
}

bool WriteInkCache(const std::string& path, const InkEstimate& estimate)
{
    std::vector<uint8_t> bytes(kInkCacheBytes);
    uint8_t* p = bytes.data();
    auto put = [&p](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        StoreLeU32(p, u);
        p += 4;
    };
    for (const auto& plane : estimate.fFraction)
        for (float f : plane)
            put(f);
    for (float v : estimate.fVolume)
        put(v);
    // The order fractions, then volumes, then the sum must match ReadInkCache byte for byte.
    StoreLeU32(p, CalcByteSum(bytes.data(), kInkCacheBytes - 4));
    return WriteFileAtomic(path, bytes.data(), bytes.size());
}
