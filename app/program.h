#pragma once
// The main program's application object as the program runs it for now: the start loads the program folder's
// data, opens the board through the driver and shows the stand-in window; closing it ends the program. The main
// window takes the stand-in's place later, and the start grows into the application object's whole start-up.
#include "app/core/velkor_app.h"
#include "app/standin.h"

#include <memory>
#include <string>
#include <vector>

class CVelkorProgram : public CVelkorApp
{
  public:
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The start's steps, each result logged: what the stand-in window lists.
    std::vector<std::string> Start();

  private:
    std::unique_ptr<CStandInDlg> m_standIn;
};
