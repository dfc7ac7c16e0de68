/*
 * Converts between the page's per-head point lists and the fixed 105,492-byte ".vtc" image.
 * BuildVTrimFile fills a zeroed image with the tab heads only and ends it with the check word.
 * ReadVTrimFile checks the length, the check word and every count before it changes any head, then
 * empties all lists and refills the tab heads.
 */
#include "app/machine/vtrim_file.h"

#include <cstring>

#include "common/checksum.h"

std::vector<uint8_t> BuildVTrimFile(const std::array<VTrimHead, kVTrimHeads>& heads, const std::vector<int>& tabs,
                                    uint32_t pageFlag)
{
    // Zeroed, so the slots and counts of heads that are not tabs, and dwZero, stay 0.
    auto file = std::make_unique<tag_VTrimFile>();
    std::memset(file.get(), 0, sizeof *file);
    file->dwVersion = kVTrimFileVersion;
    file->dwPageFlag = pageFlag;
    for (const int h : tabs) {
        if (h < 0 || h >= kVTrimHeads) continue;
        const VTrimHead& head = heads[size_t(h)];
        // Returning here discards the partly filled image; the caller gets an empty vector.
        if (head.points.size() > size_t(kVTrimPointsPerHead)) return {};
        if (!head.points.empty())
            std::memcpy(file->Points[h], head.points.data(), head.points.size() * sizeof(tag_VTrimItem));
        file->dwCount[h] = uint32_t(head.points.size());
        file->dwIsTab[h] = 1;
        // Only 32 bits exist, so heads 0 and 32 set the same bit.
        if (head.enabled) file->dwEnableMask |= 1u << (h % 32);
        file->dwHeadValue[h] = uint32_t(head.value);
    }
    file->dwCheck = CalcByteSum(file.get(), offsetof(tag_VTrimFile, dwCheck)) + 1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.get());
    return std::vector<uint8_t>(bytes, bytes + sizeof *file);
}

bool ReadVTrimFile(const uint8_t* data, size_t size, const std::vector<int>& tabs,
                   std::array<VTrimHead, kVTrimHeads>& heads)
{
    if (size != sizeof(tag_VTrimFile)) return false;
    auto file = std::make_unique<tag_VTrimFile>();
    std::memcpy(file.get(), data, sizeof *file);
    // The sum is taken over the caller's bytes, the same bytes copied into the image.
    if (file->dwCheck != CalcByteSum(data, offsetof(tag_VTrimFile, dwCheck)) + 1) return false;
    // Counts of heads that are not tabs are checked too, and before anything is cleared, so a
    // refused file leaves the heads as they were.
    for (const uint32_t count : file->dwCount)
        if (count > uint32_t(kVTrimPointsPerHead)) return false;
    // Only point lists are read back; colour, enable flag and value are left unchanged.
    for (VTrimHead& head : heads)
        head.points.clear();
    for (const int h : tabs) {
        if (h < 0 || h >= kVTrimHeads) continue;
        const tag_VTrimItem* first = file->Points[h];
        heads[size_t(h)].points.assign(first, first + file->dwCount[h]);
    }
    return true;
}
