#pragma once
// The print position change of a double print: the operator's shifts of the two images and a centre correction
// become a vertical image offset, which the following passes approach step by step, and a skew across the line
// that the line fetch applies word by word (through the skew line, a line built with the skew).
#include <cstddef>
#include <cstdint>
#include <vector>

class CPrintPosition
{
  public:
    // A job start: no shift, no skew, the offset at 0; the skew line sized for lines of bytesPerLine.
    void Reset();
    void SizeLine(int bytesPerLine) { m_line.assign(size_t(bytesPerLine > 0 ? bytesPerLine : 0) + 4096, 0); }
    // Job end: the skew line goes.
    void FreeLine() { m_line.clear(); }
    // Lines the vertical image offset may move in one pass (a double print's limit; 0 without one).
    void SetPassLimit(int lines) { m_passLimit = lines; }

    // Adds the operator's shifts (mm) at the job's Y resolution (lines an inch); the images' order follows the
    // mirror; jumpMode moves at once.
    void Change(float shift1, float shift2, float shiftCentre, int jumpMode, int yDpi, bool mirror, int bytesPerLine);
    // The offset of the next pass: a step towards the target (at once in jump mode), a move back never below
    // lowest, the offset the readers still hold lines for.
    int Advance(int lowest);

    int Target() const { return m_target; }
    int Current() const { return m_current; }
    int CentreCorrection() const { return m_centreCorr; }
    bool Adjusting() const { return m_current != m_target; }
    // The slope magnitude (lines): the driver's X offset correction follows it.
    int Slope() const { return m_slope; }
    // Whether the line fetch builds skewed lines, the line it builds them in and its size.
    bool Skews() const { return m_slope >= 6 && !m_line.empty(); }
    uint8_t* Line() { return m_line.empty() ? nullptr : m_line.data(); }
    const uint8_t* Line() const { return m_line.empty() ? nullptr : m_line.data(); }
    size_t LineSize() const { return m_line.size(); }
    // The line shift of 4-byte word `word` of a line of bytesPerLine bytes.
    int ShiftAt(int word, int bytesPerLine) const
    {
        const int W = bytesPerLine / 4;
        const int H = bytesPerLine / 8;
        float shift = 0.0f;
        if (word < H) {
            shift = m_leftRamp ? float(m_leftBase) + float(word) * m_leftSlope
                               : float(m_centreBase) + float(H - 1 - word) * m_leftSlope;
        } else {
            shift = m_rightRamp ? float(m_centreBase) + float(word - H) * m_rightSlope
                                : float(m_rightBase) + float(W - 1 - word) * m_rightSlope;
        }
        return int(shift);
    }

  private:
    int m_target = 0;
    int m_current = 0;
    int m_passLimit = 0;
    int m_shift1 = 0, m_shift2 = 0, m_centreCorr = 0;
    int m_jumpMode = 0;
    int m_leftBase = 0, m_centreBase = 0, m_rightBase = 0;
    float m_leftSlope = 0.0f, m_rightSlope = 0.0f;
    int m_leftRamp = 0, m_rightRamp = 0;
    int m_slope = 0;
    std::vector<uint8_t> m_line; // a line built word by word with the skew
};
