#pragma once
// The raster driver's core: reads the 16-byte-header raster format with its own file access and hands out plane
// lines. No user interface here: the resolution question goes through a prompt that the module sets (the
// "Image Properties" dialog) and that tests replace.
//
// File layout (little-endian): 0x1B 0x1F, width i32 at 2, height i32 at 6, 4 bytes not read, plane count u8 at 14,
// 1 byte not read; from 16 one record per line, top line first. A record is, for each plane in file order, an
// 8-byte prefix and B = (width + 7) / 8 data bytes, then 2 trailing bytes. Prefixes and trailer are not read.
//
// One driver object serves one image and one caller thread at a time.
#include <cstdint>
#include <vector>

#include "common/image_records.h"
#include "imagesrc/pellow/igd.h"

constexpr uint8_t kWispenMagic0 = 0x1B;
constexpr uint8_t kWispenMagic1 = 0x1F;
constexpr int kWispenHeaderSize = 16;
constexpr int kWispenPlanePrefix = 8;
constexpr int kWispenRecordTrailer = 2;
constexpr int kWispenDefaultDpi = 720;

// What the operator is asked about: the image (read-only) and the resolutions (in: the proposal, out: the
// answer).
struct WispenImageProps
{
    int width = 0;  // pixels
    int height = 0; // lines
    int planes = 0;
    int xDpi = kWispenDefaultDpi;
    int yDpi = kWispenDefaultDpi;
};

// Asks for the resolutions; leaves them as they are when nobody answers. Never fails: closing the question
// without an answer keeps the proposal.
using WispenResolutionPrompt = void (*)(WispenImageProps& props);

class CWispenDriver
{
  public:
    CWispenDriver() = default;
    ~CWispenDriver();
    CWispenDriver(const CWispenDriver&) = delete;
    CWispenDriver& operator=(const CWispenDriver&) = delete;

    // Null: no question, 720 dpi both ways.
    void SetResolutionPrompt(WispenResolutionPrompt prompt) { m_prompt = prompt; }

    // The four driver functions; nonzero on success, 0 on failure.
    int Start(const tag_IGD_START_PARAM* block);
    int GetImageInfo(tag_PRT_IMAGE_INFO* info) const;
    int GetLineData(unsigned char* dst, int line, int plane);
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    int64_t RecordSize() const { return m_recordSize; }

  private:
    bool ReadRecord(int line);

    WispenResolutionPrompt m_prompt = nullptr;
    tag_PRT_IMAGE_INFO m_info{};
    int64_t m_recordSize = 0;
    std::vector<unsigned char> m_line; // one record; empty when no image is open
    int m_fd = -1;
};

// Bytes of one plane line and of one line record for a header's width and plane count; 0 when the header is
// not one this driver can serve (width, height or planes not positive, or a line too large to hand out).
int32_t WispenBytesPerLine(int32_t width);
int64_t WispenRecordSize(int32_t width, int32_t planes);
