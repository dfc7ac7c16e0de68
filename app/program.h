#pragma once
// The main program's application object as the program runs it for now: the start loads what the main window's
// start-up needs of the application (the language pack, the profile, the OEM settings, the two image data
// sources, the driver's message target), then runs the main window modally; its end is the program's end.
#include "app/core/velkor_app.h"

#include <memory>

class CImgDataSrc;

class CVelkorProgram : public CVelkorApp
{
  public:
    CVelkorProgram();
    ~CVelkorProgram() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // The start's steps, each result logged.
    void Start();

  private:
    std::unique_ptr<CImgDataSrc> m_taskSource, m_previewSource;
};
