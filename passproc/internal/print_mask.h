#pragma once
// The print mask: the screen that shares the pixels of each image line of a colour head row among several passes,
// chosen by the job's ink-volume factor. It owns its buffer: a builder replaces it, Free drops it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "passproc/internal/pass_random.h"
#include "passproc/internal/screens.h"

// The largest ink-volume factor that selects no print mask.
constexpr float kMaskFreeInkVolume = 1.9f;

// What the mask is built from and applied by: the job's settings, the geometry's rows a pass and the first image.
struct PrintMaskShape
{
    int rows = 0;         // nozzles used a pass
    int bytesPerLine = 0; // of one image line
    int widthPixels = 0;  // of one image line
    int bitsPerPixel = 0;
    int xDivider = 1;
    int passCount = 1;
    int maskLineDiv = 1; // image lines a mask row
    bool combinedLine = false;
    int stackedHeads = 1;  // heads stacked a row
    float xDpi = 0.0f;     // the image's X resolution
    float baseYDpi = 0.0f; // the printer's base Y resolution
};

class CPrintMask
{
  public:
    // The factor's mask: 1 built, 0 none asked (a factor up to 1.9), kFailed when one was asked for but its screen
    // could not be made. notify shows the half mask's failure to the operator.
    static constexpr int kFailed = -1;
    using Notify = std::function<void(const char* text)>;
    int BuildForInkVolume(float factor, const PrintMaskShape& shape, const std::string& folder, const Notify& notify);
    // Half mask (a screen and its complement), from the half-mask data file or else the template screen; 1 built,
    // 0 not (notify told).
    int BuildHalf(const PrintMaskShape& shape, const std::string& folder, const Notify& notify);
    // A mask of parts (3 ... 8); true when built.
    bool BuildParts(unsigned parts, const PrintMaskShape& shape, const std::string& folder);
    // The builders the job start does not call; each gives 1 and draws from random where it screens.
    int BuildFromDotPattern(const tag_NetDotData& pattern, const PrintMaskShape& shape);
    int BuildHalfPattern(CPassRandom& random, const PrintMaskShape& shape);
    int BuildTwoParts(CPassRandom& random, const PrintMaskShape& shape);
    // A zeroed buffer of size bytes (and a spare page), replacing the one held.
    void Allocate(int size);
    // No half mask in force (the rest stays until it is rebuilt or freed).
    void ClearHalf() { m_bHalf = false; }
    void Free();

    // ANDs one line of a colour head row with its mask row; the row used, or null (data unchanged).
    const uint8_t* Apply(unsigned char* data, int line, int headRow, int headColumn, const PrintMaskShape& shape) const;

    const uint8_t* Buffer() const { return m_buf.get(); }
    const uint8_t* Row(int part, int row) const;
    int RowLength() const { return m_nRowLength; }
    int RowsPerPart() const { return m_nRowsPerPart; }
    int PartCount() const { return m_nPartCount; }
    // The part count in force once the job start has built the mask for an ink-volume factor (the count held
    // when the factor selects no mask).
    int PartCountFor(float factor) const;
    bool IsHalf() const { return m_bHalf; }

  private:
    std::unique_ptr<uint8_t[]> m_buf;
    int m_nRowLength = 0;
    int m_nRowsPerPart = 0;
    int m_nPartCount = 1;
    bool m_bHalf = false;
};
