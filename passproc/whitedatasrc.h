#pragma once
// The white-layer side file of an image: image path + ".wbg", a 16-byte header the reader ignores, then per image
// line 9 sub-lines of B bytes (B the bytes of one plane line), sub-line k the white of white phase k. For an image
// stored bottom-up the white lines stay in the opposite order. Only whole lines count: a file cut inside a line
// has that line missing.
#include "common/white_layer_file.h"
#include "passproc/trelba_export.h"
#include <cstdint>
#include <string>

TRELBA_INTERFACE_BEGIN

class CWhiteDataSrc
{
  public:
    static constexpr int kSubLines = white_file::kSubLines;
    static constexpr int kHeaderBytes = white_file::kHeaderBytes;

    CWhiteDataSrc() = default;
    virtual ~CWhiteDataSrc();
    CWhiteDataSrc(const CWhiteDataSrc&) = delete;
    CWhiteDataSrc& operator=(const CWhiteDataSrc&) = delete;

    // Opens imagePath + ".wbg" for an image of bytesPerLine bytes a plane line; mode bit 2 marks a bottom-up
    // image. False (logged) when the file cannot be opened or is shorter than its header.
    [[nodiscard]] bool Open(const char* imagePath, unsigned bytesPerLine, unsigned mode);
    // White line `line` of the image (9 x B bytes) into dst; false outside the file's whole lines or on a short
    // read.
    [[nodiscard]] bool ReadLine(uint8_t* dst, int line);
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    int Lines() const { return m_nLines; }
    int LineBytes() const { return m_nLineBytes; }
    const std::string& Path() const { return m_path; }

  private:
    int m_fd = -1;
    bool m_bBottomUp = false;
    std::string m_path;
    int m_nLines = 0;
    int m_nLineBytes = 0;
};

TRELBA_INTERFACE_END
