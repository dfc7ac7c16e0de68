#pragma once
// The two files of a calibration pattern: the 1-bit adjust image (".adj") and its section file (".adj.ini"),
// written as one generation (see WriteAdjPattern).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/image_records.h"
#include "jobdriver/adjust/rip_draw_tool.h"

// The log module of the calibration patterns.
constexpr const char* kAdjModule = "adjust";

constexpr size_t kAdjHeaderBytes = 48;

struct AdjHeader
{
    int32_t xDpi = 0;
    int32_t yDpi = 0;
    int32_t planeLineBytes = 0;
    int32_t lines = 0;
    int32_t planes = 0;
};

std::vector<uint8_t> AdjHeaderBytes(const AdjHeader& header);

// Fills one image line: `planes` plane lines of planeLineBytes bytes one after the other, handed over zeroed.
using AdjLineFill = std::function<void(int line, uint8_t* planesOfLine)>;

// The lines of a section file. Every line ends CR CR LF: the form readers of these files have always been given.
// Numbers are formatted without regard to the process's locale.
class CSectionText
{
  public:
    void Line(const std::string& text);
    const std::string& Bytes() const { return m_bytes; }

  private:
    std::string m_bytes;
};

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "%0.2f" as the C locale writes it.
std::string Fixed2(double value);

// Writes the image at path (the header and every line in order) and its section file path + ".ini" as one
// generation: both whole under temporary names first, then the image renamed into place, then the section file,
// which ends with the image's stamp (a [PIMAGE] section with the image's size and CRC-32, see the side-file
// reader), so that a section file left beside an image of another generation (a write cut between the two
// renames) is refused by its reader. section null: the pattern has no section file, and an old one is removed
// once the image is in place. False (logged) when either file cannot be written: nothing is renamed when a
// temporary could not be written whole.
[[nodiscard]] bool WriteAdjPattern(const std::string& path, const AdjHeader& header, const AdjLineFill& fill,
                                   const CSectionText* section);

// A 1-bit canvas of the pattern writers.
class CBitCanvas
{
  public:
    CBitCanvas(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    size_t Stride() const { return m_stride; }
    uint8_t* Data() { return m_bits.data(); }
    uint8_t* Row(int y) { return m_bits.data() + size_t(y) * m_stride; }
    const uint8_t* Row(int y) const { return m_bits.data() + size_t(y) * m_stride; }
    // Pixels x .. x + count - 1 of row y (clipped).
    void SetRun(int y, int x, int count);
    void ClearRun(int y, int x, int count);
    // Pixel x on rows y0 .. y1 (inclusive, clipped).
    void SetColumn(int x, int y0, int y1);
    // The hatch block: 16 pixels from x, two set and two clear.
    void Hatch(int y, int x);

  private:
    int m_width;
    int m_height;
    size_t m_stride;
    std::vector<uint8_t> m_bits;
};
