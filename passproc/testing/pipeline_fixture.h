#pragma once
// Whole jobs through the pass processor for tests and benchmarks: a machine of a chosen layout, an image held in
// memory behind each reader, a job mode, and a write callback that keeps a copy of every pass it is handed (the
// processor refills a pass's buffer two calls later, as the driver's callback allows).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/job_records.h"
#include "common/task_records.h"
#include "passproc/internal/zeroed_pages.h"
#include "passproc/printdataproc.h"
#include "passproc/testing/captured_boxes.h"
#include "passproc/testing/param_block.h"
#include "passproc/testing/reader_fixture.h"

// A machine layout: head rows (colours) of kinds, stacked heads per row, nozzle lines per head, nozzles per head.
struct MachineLayout
{
    const char* name = "";
    int colours = 4;
    int stacked = 1;
    int lines = 2;
    int nozzles = 64;
    int headGroups = 1;
    int stackedPitchRows = 0; // rows between stacked heads (0: the nozzles of a head, no overlap)
    int xOffsetDots = 0;      // X offset of the second and later stacked heads, both directions
    bool trim = false;
    uint8_t kinds[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int leadingRows = 0;
};

inline int LayoutChannel(const MachineLayout& m, int r, int c, int l)
{
    return (r * m.stacked + c) * m.lines + l;
}

inline std::unique_ptr<tag_PRINT_PARAM> MakeLayoutParam(const MachineLayout& m)
{
    const int channels = m.colours * m.stacked * m.lines;
    const int perLine = m.nozzles / m.lines;
    auto p = MakePassParam(uint32_t(channels), 0, uint32_t(m.nozzles), uint32_t(perLine + m.leadingRows));
    p->fYDpi = 180.0f;
    p->nColours = uint32_t(m.colours);
    p->nGroups = uint32_t(m.stacked);
    p->nSplitCount = uint32_t(m.lines);
    p->nHeadGroups = uint32_t(m.headGroups);
    p->nJetRate = 1;
    p->nDataLineOffset = uint32_t(m.leadingRows);
    p->bGroupJoint = m.stackedPitchRows > 0 ? 1 : 0;
    p->bTrimPasses = m.trim ? 1 : 0;
    for (auto& row : p->dwChannelMap)
        for (auto& head : row)
            for (auto& ch : head)
                ch = 0xFFFF;
    for (int r = 0; r < m.colours; ++r) {
        p->ColourKind[r] = m.kinds[r];
        p->InkChannel[r] = uint8_t(r);
        for (int c = 0; c < m.stacked; ++c) {
            p->nHeadYOffset[r][c] = c * (m.stackedPitchRows > 0 ? m.stackedPitchRows : m.nozzles) * 48;
            for (int l = 0; l < m.lines; ++l) {
                p->dwChannelMap[r][c][l] = uint32_t(LayoutChannel(m, r, c, l));
                if (c > 0)
                    for (int d = 0; d < 2; ++d)
                        p->nChannelXOffset[r][c][l][d] = m.xOffsetDots;
            }
        }
    }
    for (int ch = 0; ch < channels; ++ch)
        p->dwChannelOn[ch] = 1;
    return p;
}

// Random-looking image bits, different per plane and line.
inline uint8_t ImageByte(int line, int plane, int j)
{
    uint32_t h = uint32_t(line) * 2654435761u ^ uint32_t(plane) * 40503u ^ uint32_t(j) * 2246822519u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return uint8_t(h);
}

inline void FillImage(int line, int plane, uint8_t* out, int bytes)
{
    for (int j = 0; j < bytes; ++j)
        out[j] = ImageByte(line, plane, j);
}

// A job mode with a print mode: pass count, feather type and nozzles, density factor 1 (no thinning).
inline std::unique_ptr<tag_IMGPROCMODE> MakeJobMode(int passes, int featherType, int featherNozzles = 0)
{
    auto mode = MakeReaderMode(passes, 180.0f, 720.0f);
    mode->nImageCount = 1;
    mode->Images[0] = MakeImageRecord("memory image", 1);
    mode->PrtMode.bInUse = 1;
    mode->PrtMode.nFeatherType = uint32_t(featherType);
    mode->PrtMode.nFeatherNozzles = uint32_t(featherNozzles);
    mode->PrtMode.fDensityFactor = 1.0f;
    mode->PrtMode.nMicroOption = 1;
    mode->PrtMode.nMaskLineDiv = 1;
    mode->PrtMode.Layers.nLayerCount = 1;
    for (auto& w : mode->PrtMode.Layers.dwLayer)
        w = 255;
    mode->ImageInfo.nXDpi = 720;
    mode->ImageInfo.nYDpi = 720;
    return mode;
}

// Copies of what the write callback was handed.
struct SentPass
{
    int bank = 0;
    std::vector<uint8_t> bytes;
    unsigned length = 0; // as handed over
    // Set bytes past the last whole unit of the board's image writes (4,096 bytes), which the board leaves out.
    unsigned tailData = 0;
};

struct PassRecorder
{
    std::vector<SentPass> sent;
    int refuseAt = -1; // the call (counted from 0) that is refused once
    int calls = 0;
    bool keepBytes = true;
    // Bytes kept of each pass: the head data of a small test machine lies inside its first 320 KiB, and the
    // spare end of a pass buffer is blank.
    size_t keepAtMost = size_t(320) << 10;
};

// The write-data callback on the recorder given as its argument.
inline int RecordingWrite(void* recorder, int bank, unsigned char* data, unsigned len)
{
    PassRecorder* r = static_cast<PassRecorder*>(recorder);
    const int call = r->calls++;
    if (call == r->refuseAt) return 0;
    SentPass s;
    s.bank = bank;
    if (r->keepBytes) {
        // A plain memcpy: the tests are built unoptimised and sanitized, where a range assign copies byte by byte.
        const size_t kept = std::min<size_t>(len, r->keepAtMost);
        s.bytes = MappedBytes(kept, 0);
        if (kept > 0) std::memcpy(s.bytes.data(), data, kept);
    }
    s.length = len;
    for (unsigned i = len / 4096 * 4096; i < len; ++i)
        s.tailData += data[i] != 0 ? 1u : 0u;
    r->sent.push_back(std::move(s));
    return 1;
}

// One pass as the job printed it: its descriptor and the bytes sent for it (empty when it was not sent).
struct PrintedPass
{
    tag_PASSIMG_DES des{};
    std::vector<uint8_t> bytes;
    bool sent = false;
};
