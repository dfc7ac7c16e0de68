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
