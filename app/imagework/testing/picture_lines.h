#pragma once
// A print file's lines held in memory, for the ink estimate and the white layer: planes of bytes per line bytes a
// line, set by pixel or by byte, with a count of the lines read.
#include "app/imagework/byte_sink.h"
#include "app/imagework/image_lines.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

class CPictureLines : public CImageLines
{
  public:
    CPictureLines(int bytesPerLine, int height, int planes, int bitsPerPixel, int xDpi = 720, int yDpi = 720)
    {
        std::memset(&m_info, 0, sizeof m_info);
        m_info.nXDpi = xDpi;
        m_info.nYDpi = yDpi;
        m_info.nBytesPerLine = bytesPerLine;
        m_info.nHeight = height;
        m_info.nWidth = bytesPerLine * 8 / bitsPerPixel;
        m_info.nPlanes = planes;
        m_info.nBitsPerPixel = bitsPerPixel;
        m_bytes.assign(size_t(bytesPerLine) * size_t(height) * size_t(planes), 0);
    }

    // Rows of '#' (set) and '.' for a 1-bit plane, top line first, each at most bytes per line x 8 long.
    void Draw(int plane, const std::vector<std::string>& rows)
    {
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x] == '#') SetBit(plane, int(y), int(x));
    }
    void SetBit(int plane, int line, int bit) { At(plane, line)[bit / 8] |= uint8_t(0x80u >> (bit % 8)); }
    uint8_t* At(int plane, int line)
    {
        return &m_bytes[(size_t(line) * size_t(m_info.nPlanes) + size_t(plane)) * size_t(m_info.nBytesPerLine)];
    }
    tag_PRT_IMAGE_INFO& MutableInfo() { return m_info; }

    const tag_PRT_IMAGE_INFO& Info() const override { return m_info; }
    bool ReadLine(uint8_t* dst, int line, int plane) override
    {
        ++linesRead;
        if (onRead) onRead(line);
        if (line < 0 || line >= m_info.nHeight) return false;
        const size_t b = size_t(m_info.nBytesPerLine);
        if (plane < 0)
            std::memcpy(dst, At(0, line), b * size_t(m_info.nPlanes));
        else if (plane < m_info.nPlanes)
            std::memcpy(dst, At(plane, line), b);
        else
            std::memset(dst, 0, b);
        return true;
    }

    std::atomic<int> linesRead{0};
    std::function<void(int)> onRead;

  private:
    tag_PRT_IMAGE_INFO m_info;
    std::vector<uint8_t> m_bytes;
};

// Bytes written, kept in memory.
class CMemorySink : public CByteSink
{
  public:
    bool Write(const void* data, size_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    }
    std::vector<uint8_t> bytes;
};
