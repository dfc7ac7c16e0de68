#pragma once
#include "app/imagework/image_lines.h"

class CImgDataSrc;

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
