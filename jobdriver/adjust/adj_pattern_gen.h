#pragma once
// The calibration pattern generator: writes the adjust files (a 1-bit image and its section file) that the main
// program prints like any print file to calibrate feed, direction and head offsets, and keeps the channel map of
// the board patterns.
//
// It reads the library's current parameter block in place at every call and the configuration record through
// the pointer that Init keeps. No lock: calls must not overlap (one caller, under the machine-operation lock).
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "common/pcs_records.h"
#include "common/print_param.h"
#include "jobdriver/adjust/board_layout.h"
#include "jobdriver/adjust/kestrin_adjust_export.h"

KESTRIN_ADJUST_INTERFACE_BEGIN

class CRipDrawTool;

// Data channels of each head type, indexed by the parameter block's head type.

class CAdjPatternGen
{
  public:
    // tool: the drawing tool of every pattern (not owned); null: the library's one.
    explicit CAdjPatternGen(CRipDrawTool* tool = nullptr);
    ~CAdjPatternGen();
    CAdjPatternGen(const CAdjPatternGen&) = delete;
    CAdjPatternGen& operator=(const CAdjPatternGen&) = delete;

    // The parameter block read at every call (not owned): the driver's current block.
    void SetParam(const tag_PRINT_PARAM* param) { m_pParam = param; }

    // Keeps the configuration record (null: unchanged) and the program folder (null: unchanged), stores the X
    // resolution and rebuilds the channel map from the parameter block. 0.
    int Init(float xResolution, const tag_PrintHeadOpt* headOpt, const char* programFolder);

    // Writes the adjust file of pattern type 1..8 under <program folder>/TstFile/ and returns its path; empty
    // when the type is unknown or a file could not be written.
    std::string Generate(unsigned type, int a, unsigned b, int c);

    std::string MakeVerticalStepPattern(int direction);
    std::string MakeStepLinePattern(int passes);
    std::string MakeColorOffsetPattern(int reverse, int singleSplit);
    std::string MakeBidirPattern(unsigned mode, int variant);
    std::string MakeHeadYOffsetPattern();
    std::string MakeBandedColorOffsetPattern(int reverse);

    // The state Init leaves (the board patterns use it).
    int ChannelsPerSplit() const { return m_nChannelsPerSplit; }
    int ChannelsPerSlot() const { return m_nChannelsPerSlot; }
    int MirrorOddChannels() const { return m_bMirrorOdd; }
    unsigned EngineMask() const { return m_dwEngineMask; }
    int EngineFirstChannel(int e) const { return m_nEngineFirst[e]; }
    int EngineColumnWords(int e) const { return m_nEngineColumnWords[e]; }
    int EngineChannelCount(int e) const { return m_nEngineChannels[e]; }
    int CompactIndex(int channel) const { return m_nCompactIndex[channel]; }
    int UsedChannelCount() const { return m_nUsedChannels; }
    int ChannelsPerEngine() const { return m_nChannelsPerEngine; }
    float XResolution() const { return m_fXResolution; }
    const std::string& ProgramFolder() const { return m_strFolder; }

    // Board-memory patterns. The layout step fills the layout for a pass of passWidth pattern columns at the
    // pattern resolution (dpi) and replaces the board image buffer with a zeroed one; the caller programs the
    // column lengths and print rate it gives on the board.
    void PrepareBoardLayout(int passWidth, unsigned bitsPerDot, int speed, float resolution);
    // ORs a page (rows of rowBytes bytes, one per nozzle row of a group) into the buffer for every enabled split
    // part of the colour and group, in the direction's columns.
    void PlaceHeadBlock(const uint8_t* page, int rowBytes, int bitsPerDot, int colour, int group, int direction);
    const BoardLayout& Layout() const { return m_layout; }
    // The print engine of a board channel.
    int EngineOf(int channel) const;
    // The nozzle-status pattern into the board image buffer: lays the board out for its page and places one page
    // per active head, titled with the local time now. False (logged) when the block's counts are out of range.
    // pages (null: not kept) receives every page placed, in order.
    struct StatusPage
    {
        int colour = 0;
        int group = 0;
        int rowBytes = 0;
        std::vector<uint8_t> bytes;
    };
    [[nodiscard]] bool PlaceNozzleStatus(unsigned bitsPerDot, int direction, int speed, const std::tm& now,
                                         std::vector<StatusPage>* pages = nullptr);
    // The board image buffer: Layout().bufferSize bytes are written to the board, the rest is slack.
    std::vector<uint8_t>& BoardBuffer() { return m_board; }

  private:
    bool BuildChannelMap();
    CRipDrawTool& Tool();
    // <program folder>/TstFile/<name>
    std::string PathOf(const std::string& name) const;
    // The colour's name from the configuration record; empty without one.
    std::string ColourName(int colour) const;
    // Rows of a group as the patterns use them (less the head type's spare rows).
    int JetsUsed() const;
    // True when a pattern can be made: a parameter block, a program folder and counts within their tables.
    bool Ready(const char* pattern) const;

    const tag_PrintHeadOpt* m_pHeadOpt = nullptr;
    int m_nChannelsPerSplit = 1;
    int m_nChannelsPerSlot = 0;
    int m_bMirrorOdd = 0;
    std::string m_strFolder;
    float m_fXResolution = 720.0f;
    unsigned m_dwEngineMask = 0;
    int m_nEngineFirst[4] = {};
    int m_nEngineColumnWords[4] = {};
    int m_nEngineChannels[4] = {};
    int m_nCompactIndex[256] = {};
    int m_nUsedChannels = 0;
    int m_nChannelsPerEngine = 0;

    const tag_PRINT_PARAM* m_pParam = nullptr;
    CRipDrawTool* m_pTool = nullptr;

    BoardLayout m_layout;
    std::vector<uint8_t> m_board;
};

// The library's one generator and drawing tool, alive until the library unloads.
CAdjPatternGen& TheAdjPatternGen();
CRipDrawTool& TheRipDrawTool();

KESTRIN_ADJUST_INTERFACE_END
