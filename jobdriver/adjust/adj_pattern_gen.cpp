/*
 * Sets up the adjust pattern generator and chooses which pattern it builds. Init records the x
 * resolution, head options and program folder. When a parameter block is already set, Init also
 * derives the channel grouping from it, builds the channel map, and computes each engine's column
 * words from that map. BuildChannelMap gives each channel that ChannelMap marks a consecutive
 * index and sorts the channels into at most four engines. Generate picks one of eight builders by
 * type and returns an empty string when there is no block, the type is unknown or an allocation
 * fails. Ready checks the block, the folder and the ranges a pattern needs. The shared generator
 * and the shared draw tool are function statics, and a generator without its own tool uses the
 * shared one.
 */
#include "jobdriver/adjust/adj_pattern_gen.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "jobdriver/adjust/internal/pattern_common.h"
#include "jobdriver/adjust/rip_draw_tool.h"
#include "platform/kernel/log.h"

namespace {
// Ready refuses parameter blocks beyond these limits.
constexpr int kMaxJets = 65536;
constexpr float kMaxYDpi = 20000.0f;
} // namespace

CAdjPatternGen::CAdjPatternGen(CRipDrawTool* tool) : m_pTool(tool) {}

CAdjPatternGen::~CAdjPatternGen() = default;

CRipDrawTool& CAdjPatternGen::Tool()
{
    return m_pTool ? *m_pTool : TheRipDrawTool();
}

int CAdjPatternGen::Init(float xResolution, const tag_PrintHeadOpt* headOpt, const char* programFolder)
{
    // Null arguments keep the values set before, so Init can be called again to change only the x
    // resolution.
    if (headOpt) m_pHeadOpt = headOpt;
    m_fXResolution = xResolution;
    if (m_pParam) {
        const tag_PRINT_PARAM& p = *m_pParam;
        const unsigned type = p.nHeadType;
        const unsigned channels = unsigned(HeadTypeDataChannels(type));
        const unsigned splits = std::max(1u, p.nSplitCount);
        // For example, 4 channels split 8 ways gives 4 / 8 = 0, which becomes 1; with jet rate 2,
        // a single channel per split becomes 2.
        m_nChannelsPerSplit = std::max(1, int(channels / splits));
        if (m_nChannelsPerSplit == 1 && p.nJetRate == 2) m_nChannelsPerSplit = 2;
        m_nChannelsPerSlot = int(splits) * m_nChannelsPerSplit;
        BuildChannelMap();
        // This must follow BuildChannelMap, which fills m_nEngineChannels. For example, 6 channels
        // x 64 data lines / 32 = 12 words.
        for (int e = 0; e < 4; ++e)
            m_nEngineColumnWords[e] = int(unsigned(m_nEngineChannels[e]) * p.nDataLines / 32u);
        // The board patterns mirror the odd channels of the heads wired by parity, all but the two-line head they
        // were never laid out for.
        m_bMirrorOdd = IsParityWiredHead(type) && type != kHeadTypeTwoLine ? 1 : 0;
    } else {
        Log(LogLevel::Warning, kAdjModule, "pattern generator set up without a parameter block");
    }
    if (programFolder) m_strFolder = programFolder;
    return 0;
}

bool CAdjPatternGen::BuildChannelMap()
{
    const tag_PRINT_PARAM& p = *m_pParam;
    bool used[256] = {};
    int marks = 0;
    // marks counts map entries, so a channel listed twice counts twice in m_nUsedChannels but gets
    // only one compact index.
    for (const MappedChannel& e : ChannelMap(p).All()) {
        used[e.channel] = true;
        ++marks;
    }
    m_nUsedChannels = marks;
    // A divisor of 0 would make every channel an engine of its own: the whole limit is one engine then.
    m_nChannelsPerEngine = int(p.nChannelCount / std::max(1u, p.nHeadGroups));
    m_dwEngineMask = 0;
    std::fill(std::begin(m_nEngineFirst), std::end(m_nEngineFirst), 0);
    std::fill(std::begin(m_nEngineChannels), std::end(m_nEngineChannels), 0);
    std::fill(std::begin(m_nCompactIndex), std::end(m_nCompactIndex), 0);
    int running = 0;
    for (int ch = 0; ch < 256; ++ch) {
        if (!used[ch]) continue;
        // With 32 channels and 2 head groups there are 16 channels per engine, so channel 40 goes
        // to engine 2. Engines past 3 fold into engine 0.
        int e = m_nChannelsPerEngine > 0 ? ch / m_nChannelsPerEngine : 0;
        if (e > 3) e = 0;
        if (!(m_dwEngineMask & (1u << e))) {
            m_dwEngineMask |= 1u << e;
            m_nEngineFirst[e] = running;
        }
        ++m_nEngineChannels[e];
        m_nCompactIndex[ch] = running++;
    }
    // The result is false only when the map marks no channel; Init ignores it.
    return running > 0;
}

std::string CAdjPatternGen::Generate(unsigned type, int a, unsigned b, int c)
{
    if (!m_pParam) {
        Log(LogLevel::Error, kAdjModule, "no parameter block: no pattern");
        return {};
    }
    // The planes of the larger configurations take hundreds of megabytes: a refused allocation is a failed
    // pattern, never an exception into the caller.
    try {
        // Types 3 and 6, and types 4 and 7, share one builder and differ only in its last
        // argument.
        switch (type) {
        case 1:
            return MakeVerticalStepPattern(a);
        case 2:
            return MakeStepLinePattern(c);
        case 3:
            return MakeColorOffsetPattern(a, 0);
        case 4:
            return MakeBidirPattern(b, 0);
        case 5:
            return MakeHeadYOffsetPattern();
        case 6:
            return MakeColorOffsetPattern(a, 1);
        case 7:
            return MakeBidirPattern(b, 1);
        case 8:
            return MakeBandedColorOffsetPattern(a);
        default:
            Logf(LogLevel::Warning, kAdjModule, "no pattern of type %u", type);
            return {};
        }
    } catch (const std::bad_alloc&) {
        Logf(LogLevel::Error, kAdjModule, "pattern of type %u: not enough memory", type);
        return {};
    }
}

std::string CAdjPatternGen::PathOf(const std::string& name) const
{
    return m_strFolder + "/TstFile/" + name;
}

std::string CAdjPatternGen::ColourName(int colour) const
{
    // The index must be 0 to 15. A name that fills its field without a terminator is cut at the
    // field's size by strnlen.
    if (!m_pHeadOpt || colour < 0 || colour >= 16) return {};
    const char* name = m_pHeadOpt->szColourName[colour];
    return std::string(name, strnlen(name, sizeof m_pHeadOpt->szColourName[colour]));
}

int CAdjPatternGen::JetsUsed() const
{
    // This reads m_pParam without a check, and Ready confirms the block exists before calling it.
    // An angled head with 128 jets or fewer gives less than 1, which Ready refuses.
    const int jets = int(m_pParam->nJetsPerGroup);
    // The angled head's groups carry 128 spare rows that no pattern uses.
    return IsAngledHead(m_pParam->nHeadType) ? jets - 128 : jets;
}

bool PatternSizes::Valid(const tag_PRINT_PARAM& p, const char* pattern)
{
    if (p.nColours < 1 || p.nColours > 16 || p.nGroups < 1 || p.nGroups > 8 || p.nSplitCount < 1 ||
        p.nSplitCount > 16) {
        Logf(LogLevel::Error, kAdjModule, "%s pattern: %u colours, %u groups, %u splits are out of range", pattern,
             p.nColours, p.nGroups, p.nSplitCount);
        return false;
    }
    return true;
}

bool CAdjPatternGen::Ready(const char* pattern) const
{
    if (!m_pParam) {
        Logf(LogLevel::Error, kAdjModule, "%s pattern: no parameter block", pattern);
        return false;
    }
    // Without a program folder the path would name a folder at the root of the file system.
    if (m_strFolder.empty()) {
        Logf(LogLevel::Error, kAdjModule, "%s pattern: no program folder", pattern);
        return false;
    }
    if (!PatternSizes::Valid(*m_pParam, pattern)) return false;
    const tag_PRINT_PARAM& p = *m_pParam;
    // Rows and resolution far beyond any head would overflow the canvas sizes.
    if (JetsUsed() < 1 || JetsUsed() > kMaxJets || p.nJetRate < 1 || p.nJetRate > 2 || !(p.fYDpi > 0.0f) ||
        p.fYDpi > kMaxYDpi || !(p.fCalibDpi >= 0.0f && p.fCalibDpi <= kMaxYDpi)) {
        Logf(LogLevel::Error, kAdjModule, "%s pattern: %d rows a group, jet rate %u, %g dpi are out of range", pattern,
             JetsUsed(), p.nJetRate, double(p.fYDpi));
        return false;
    }
    return true;
}

CAdjPatternGen& TheAdjPatternGen()
{
    // The generator is built on first use and lives until the program exits.
    static CAdjPatternGen generator;
    return generator;
}

CRipDrawTool& TheRipDrawTool()
{
    static CRipDrawTool tool;
    return tool;
}
