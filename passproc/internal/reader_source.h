#pragma once
// What a line reader needs of an image: open, the image information, one line of all planes, close, and the
// cancel of a waiting spool read. The product reader uses the image data source; tests give a stand-in (images
// of more planes or lines than a file of the landed formats can hold).
#include <cstdint>

#include "common/image_records.h"

class IReaderSource
{
  public:
    virtual ~IReaderSource() = default;
    [[nodiscard]] virtual bool Open(const char* path, unsigned mode) = 0;
    virtual tag_PRT_IMAGE_INFO Info() = 0;
    // Line `line` of every plane in turn into dst; noFlip suppresses a bottom-up file's reversal.
    [[nodiscard]] virtual bool ReadLine(uint8_t* dst, int line, bool noFlip) = 0;
    virtual void Close() = 0;
    // From any thread: ends a read that waits for spool data.
    virtual void CancelRecv() = 0;
};
