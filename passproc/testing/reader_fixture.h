#pragma once
// Fixtures of the line reader tests: an image held in memory behind the reader's source interface, a job mode
// with the figures the reader reads, and the one place the image source's test kit is included from.
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "common/task_records.h"
#include "imagesrc/pellow/test_hooks.h" // the spool section name tests give a live job
#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "imagesrc/pellow/writers/rdv_writer.h"
#include "imagesrc/pellow/writers/spool_writer.h"
#include "passproc/internal/reader_source.h"

// Bytes 0 and 1 of a plane line name the line (low byte, high byte + 1, so a zero line shows), byte 2 the plane.
inline void FillLineId(int line, int plane, uint8_t* out, int bytes)
{
    for (int j = 0; j < bytes; ++j)
        out[j] = uint8_t(line * 5 + plane * 17 + j * 3 + 1);
    if (bytes > 0) out[0] = uint8_t(line & 0xFF);
    if (bytes > 1) out[1] = uint8_t((line >> 8) + 1);
    if (bytes > 2) out[2] = uint8_t(plane);
}
// The image line a stored line came from, or -1 for a zero line.
inline int LineIdAt(const uint8_t* p)
{
    if (!p || p[1] == 0) return -1;
    return p[0] + (p[1] - 1) * 256;
}

class CMemoryImage final : public IReaderSource
{
  public:
    explicit CMemoryImage(int height, int planes = 4, int bytesPerLine = 8, int dpi = 720)
    {
        std::memset(&m_info, 0, sizeof m_info);
        m_info.nXDpi = dpi;
        m_info.nYDpi = dpi;
        m_info.nBytesPerLine = bytesPerLine;
        m_info.nHeight = height;
        m_info.nWidth = bytesPerLine * 8;
        m_info.nPlanes = planes;
        m_info.nBitsPerPixel = 1;
    }
    tag_PRT_IMAGE_INFO& Edit() { return m_info; }
    // Line content: by default FillLineId.
    std::function<void(int line, int plane, uint8_t* out, int bytes)> fill = FillLineId;
    int failAt = -1; // a read of this line fails
    std::atomic<int> reads{0};
    bool open = false;

    bool Open(const char*, unsigned) override { return open = true; }
    tag_PRT_IMAGE_INFO Info() override { return m_info; }
    bool ReadLine(uint8_t* dst, int line, bool) override
    {
        ++reads;
        if (line == failAt) return false;
        for (int p = 0; p < m_info.nPlanes; ++p)
            fill(line, p, dst + size_t(p) * size_t(m_info.nBytesPerLine), m_info.nBytesPerLine);
        return true;
    }
    void Close() override { open = false; }
    void CancelRecv() override {}

  private:
    tag_PRT_IMAGE_INFO m_info;
};

// A job mode of `passes` passes at yPerPass lines per inch each and the target X resolution xDpi.
inline std::unique_ptr<tag_IMGPROCMODE> MakeReaderMode(int passes, float yPerPass, float xDpi)
{
    auto mode = std::make_unique<tag_IMGPROCMODE>();
    std::memset(mode.get(), 0, sizeof *mode);
    mode->Settings.nPassCount = uint32_t(passes);
    mode->Settings.fMachYDpi = yPerPass;
    mode->Settings.fMachXDpi = xDpi;
    mode->Settings.fScale = 1.0f;
    mode->Settings.fRepeatX = 1.0f;
    mode->Settings.fRepeatY = 1.0f;
    return mode;
}

inline tag_TASK_IMAGE MakeImageRecord(const std::string& path, uint32_t mode)
{
    tag_TASK_IMAGE image;
    std::memset(&image, 0, sizeof image);
    image.nMode = mode;
    std::strncpy(image.szPath, path.c_str(), sizeof image.szPath - 1);
    return image;
}
