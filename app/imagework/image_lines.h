#pragma once
// Where the ink estimate and the white layer read a print file's lines: the task image source in the product, a
// picture of the test's own in tests.
#include "common/image_records.h"

#include <cstdint>
#include <cstdio>

class CImgDataSrc;

class CImageLines
{
  public:
    virtual ~CImageLines() = default;
    // The open image's information.
    virtual const tag_PRT_IMAGE_INFO& Info() const = 0;
    // One line of one plane (plane >= 0, bytes per line bytes) or of all planes in turn (plane < 0) into dst;
    // false when the line was not delivered.
    virtual bool ReadLine(uint8_t* dst, int line, int plane) = 0;
};

// The lines of an image open on an image data source.
class CSourceLines : public CImageLines
{
  public:
    explicit CSourceLines(CImgDataSrc& source);
    const tag_PRT_IMAGE_INFO& Info() const override;
    bool ReadLine(uint8_t* dst, int line, int plane) override;

  private:
    CImgDataSrc& m_source;
};

// Where a file-writing computation puts its bytes.
class CByteSink
{
  public:
    virtual ~CByteSink() = default;
    [[nodiscard]] virtual bool Write(const void* data, size_t size) = 0;
};
