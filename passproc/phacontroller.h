#pragma once
// Head-area control: the rules a print file gives in its text side file (the image path with ".ini" appended)
// about which nozzle lines of which heads print which image lines, in which direction each pass runs, the media
// step rate, a control value and the band unit of the pass divider.
//
// The pass-line rule takes GetReLines as the band unit of its head-area pass divider.
//
// The file is outside input and is read leniently, line by line: a malformed line is passed over and the rest of
// the file still counts; nothing in it can make the reader fail, only a file that cannot be opened, or a stamp
// that does not match the image.
//
// A side file the program writes itself beside an image it made (the calibration patterns) ends with the image's
// stamp: a [PIMAGE] section with {SIZE}= the image's size in bytes (decimal) and {CRC}= its CRC-32 (standard form,
// hex). A file read from disk with a stamp holds only when the image at its path without ".ini" is a regular file
// of that size and CRC: a side file left beside an image of another generation is refused whole.
#include "passproc/trelba_export.h"
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

TRELBA_INTERFACE_BEGIN

class CPHAController
{
  public:
    // Image lines low to high, both included.
    struct Range
    {
        int low;
        int high;
        bool operator==(const Range&) const = default;
    };
    static constexpr int kCombinations = 8, kHeadRows = 16, kStacked = 8, kLines = 16, kDirections = 2;

    CPHAController();
    virtual ~CPHAController();
    CPHAController(const CPHAController&) = delete;
    CPHAController& operator=(const CPHAController&) = delete;

    // The machine's head rows, stacked heads per row and nozzle lines per head: [PHCMB] lines for it apply.
    void SetHeadCmb(int rows, int stacked, int lines);
    // Replaces every rule by those of the side file at path; lineScale is the image lines per print line.
    // 1 read, 0 the file is missing or refused (no regular file, over 16 MiB, or a stamp of another image than the
    // one beside it; the rules are then all reset).
    int LoadCtlFile(const char* path, float lineScale);
    // The same over the text of a side file (a stamp in it is read, but there is no image to hold it against).
    void LoadCtlText(std::string_view text, float lineScale);

    // 0 or 1: the direction of the pass that prints printLine; -1 when no direction rule names it.
    int GetPassDir(int printLine) const;
    // 1 when nozzle line `line` of stacked head `stacked` of head row `row` prints printLine in direction; else 0.
    int CheckLineMask(int printLine, int row, int stacked, int line, int direction) const;
    float GetStepRate() const { return m_fStepRate; }
    int GetReLines() const { return m_nReLines; }
    int GetCtlVal() const { return m_nCtlVal; }

    // The rules as read, for tests and tools.
    const std::vector<Range>& DirectionList(int direction) const { return m_dir[size_t(direction & 1)]; }
    // Null when an index lies outside the tables; an empty list when no rule names that nozzle line.
    const std::vector<Range>* LineMaskList(int combination, int row, int stacked, int line, int direction) const;
    using LineMaskKey = std::array<int, 5>; // combination, row, stacked head, nozzle line, direction
    // Every line-mask list that holds ranges, in key order.
    std::vector<std::pair<LineMaskKey, std::vector<Range>>> FilledLineMasks() const;
    int CombinationIndex() const { return m_nCombination; }
    // Whether the text read names an image stamp (whole or not).
    bool Stamped() const { return m_stamp != Stamp::None; }
    float LineScale() const { return m_fLineScale; }

  private:
    enum class Section { None, Dir, LineMask, Combination, StepRate, Control, ImageUnit, Image };
    // Whether the text names an image stamp, and whether the stamp is whole (both values readable).
    enum class Stamp { None, Partial, Whole };
    void Reset(float lineScale);
    void ReadLine(std::string line);
    void ReadData(const std::string& line);
    static size_t Index(int combination, int row, int stacked, int line, int direction);
    // The image line printLine stands for, or false when it lies outside the range of image lines.
    bool ImageLine(int printLine, int& x) const;

    float m_fLineScale = 1.0f;
    float m_fStepRate = 1.0f;
    int m_nReLines = 0;
    int m_nCtlVal = 0;
    std::array<int, 3> m_headCmb{0, 0, 0};
    int m_nCombination = 0;
    Section m_section = Section::None;
    Stamp m_stamp = Stamp::None;
    int m_stampParts = 0; // bit 0 the size read, bit 1 the CRC
    uint64_t m_stampSize = 0;
    uint32_t m_stampCrc = 0;
    std::array<std::vector<Range>, 2> m_dir;
    // The lists that hold ranges, by Index(): a side file names few of the 32,768 nozzle lines.
    std::unordered_map<size_t, std::vector<Range>> m_lineMask;
};

// The library's one controller, alive from library load to unload: every job start loads its rules into it.
CPHAController& ThePHAController();

// The integer text of a side file: an optional "-" and digits only, the empty text and a lone "-" counting as 0.
// False for any other text and for values outside int.
bool ParseSideFileInt(std::string_view text, int& value);

TRELBA_INTERFACE_END
