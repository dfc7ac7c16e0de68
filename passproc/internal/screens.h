#pragma once
// Screens and masks of 1 bit a pixel for thinning pass data: the binding to the halftone template library, the
// small screen builders on it, the mask data files of the program folder and the dot pattern file.
//
// Masks are rows of equal length in bytes, the first pixel in the most significant bit of the first byte; a set
// bit lets the data bit under it through. A mask pixel of g bits covers g data bits.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/library.h"

using ScreenBlock = std::unique_ptr<uint8_t[]>;

// Bytes of one record (one mask row) of a mask data file.
constexpr int kMaskRecordBytes = 12288;
// Mask data files of the program folder by index: two-of-three pairs, half mask, and two that nothing reads.
// In spite of the extension they are data and are only ever read.
extern const char* const kMaskFileNames[4];
// The halftone template library the screens are made with.
constexpr const char* kTemplateLibraryName = "qvtemp.dll";
// The dot pattern file of the program folder and the largest one read.
constexpr const char* kNetDotFileName = "nths.dat";
// The staggered head's placement table (head type 25): data of that head's geometry, kept in the program folder.
constexpr const char* kPlacementFileName = "staggered25.dat";
constexpr size_t kNetDotMaxBytes = 8388608;

// The dot pattern loaded from the pattern file.
struct tag_NetDotData
{
    std::unique_ptr<uint8_t[]> pData; // rows of nRowLength bytes, then spare
    int32_t nDataSize = 0;
    int32_t nRowLength = 0;
    int32_t nRows = 0;
};

// The template library of a folder, loaded once for a series of screens (the dot-mask table makes 31): loading
// and unloading a library maps and unmaps it, which costs more than a small screen. Each conversion still asks
// the library whether it is ready and releases it after, as a library bound for one screen is used.
class CHalftoneTemplate
{
  public:
    explicit CHalftoneTemplate(const std::string& folder);
    // An 8-bit grey image (width × height, rows packed) into height rows of rowLength bytes; a set bit is a dot,
    // over a uniform grey v about (255 − v) / 255 of the bits are set. Null when the library is missing,
    // incomplete, not ready, refuses the conversion or rowLength is not a multiple of 4.
    ScreenBlock Halftone(const uint8_t* grey, int rowLength, int width, int height) const;
    // A uniform grey v of rowLength × 8 by height pixels as a screen of height rows of rowLength bytes.
    ScreenBlock FlatScreen(int rowLength, int height, int grey) const;
    // A flat screen of grey level v whose bits are widened to widen bits each: rows × rowLength bytes.
    ScreenBlock DotMask(int rowLength, int widen, int rows, int grey) const;

  private:
    CLibrary m_lib;
};

// The same, each with the library of folder bound for that one screen.
ScreenBlock TemplateHalftone(const std::string& folder, const uint8_t* grey, int rowLength, int width, int height);
ScreenBlock MakeFlatScreen(const std::string& folder, int rowLength, int height, int grey);
// Mask data file fileIndex as rows × rowLength bytes with pixelBits bits a pixel; null when the index is out of
// range, the file is missing, or it holds no whole record.
ScreenBlock LoadMaskFile(const std::string& folder, int rowLength, int rows, int pixelBits, int fileIndex);
// The expansion of LoadMaskFile over the bytes of a file (outside input: any content is safe).
ScreenBlock ExpandMaskRecords(const std::vector<uint8_t>& file, int rowLength, int rows, int pixelBits);
ScreenBlock MakeDotMask(const std::string& folder, int rowLength, int widen, int rows, int grey);
// Row pairs (A, B) for scaling lines by 1.5: 2 × rows rows of rowLength bytes; every pixel is in A or B, about
// a third in both. From the first mask data file when it holds whole records, else from a screen of grey 85.
ScreenBlock MakeTwoOfThreeMask(const std::string& folder, int rowLength, int pixelBits, int rows);

// Reads the dot pattern from the bytes of a pattern file; false (record unchanged) when the content is refused.
// Patterns lower than minRows rows are refused.
bool ParseNetDotFile(const std::vector<uint8_t>& file, int minRows, tag_NetDotData* out);
