#pragma once
// Writes files of the two older configuration formats for tests and fuzz seeds, from the layouts the importers
// read: every field a test looks at gets a value of its own, so that a field read from the wrong place shows.
#include <cstdint>
#include <vector>

#include "confmgr/internal/importers.h"

namespace oldfmt {

struct Record
{
    float headDpi = 360.0f;
    float steps[16] = {};
    uint32_t rows[16] = {};
    // colours, groups, jets per group, split count, combination type, data lines, data line offset
    uint32_t geom[7] = {4, 2, 256, 2, 1, 128, 0};
    uint32_t channel[8][4][8] = {};
    int32_t posA[8][4][8][2] = {};
    int32_t posB[8][4][8][2] = {};
    int32_t y[8][4] = {};
    uint32_t headWord[8][4] = {};
    uint32_t block[64] = {};
    char comments[16][16] = {};
    char names[8][16] = {};
    uint32_t colours[8] = {};
    char name[32] = {};
};

struct File
{
    uint32_t firstWord = kHlnMagicWord;
    float xDpi = 1270.0f;
    uint32_t channels = 32;
    char comment[32] = {};
    uint32_t maxFire = 0;
    uint32_t tank[8] = {};
    uint32_t headType = 0;
    uint32_t machineType = 0;
    std::vector<Record> records;
};

// A record whose fields all differ from each other and from those of the other indices; positions in dots.
Record PatternRecord(int index);
// A file with that many pattern records.
File PatternFile(int records);
// The file's bytes in the layout: first word, header, records, byte sum (plus sumDelta, to break it).
std::vector<uint8_t> Encode(const File& file, const OldFormatLayout& layout, uint32_t sumDelta = 0);

} // namespace oldfmt
