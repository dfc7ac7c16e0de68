#pragma once
// One image line reader of the pass processor: it owns the image data source of one layered image of a job.
// This is the part the processor's module set-up needs; the reading itself joins it with the job start.
#include "imagesrc/pellow/imgdatasrc.h"

class CImgLineReader
{
  public:
    CImgLineReader();
    ~CImgLineReader();
    CImgLineReader(const CImgLineReader&) = delete;
    CImgLineReader& operator=(const CImgLineReader&) = delete;

    // Module set-up: the program folder for the image source, and the system encoder resolution.
    void Init(const char* programFolder);
    void SetSystemEncDPI(float dpi);
    CImgDataSrc& DataSource() { return m_source; }

  private:
    CImgDataSrc m_source;
};
