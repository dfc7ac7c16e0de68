/*
 * The configuration manager's application object: its start-up, the about command and the program
 * folder's path.
 */
#pragma once
// The configuration manager's application object.
#include <string>

#include "confmgr/internal/hollin.h"

class CHollinApp : public CWinApp
{
  public:
    CHollinApp();
    BOOL InitInstance() override;
    void OnAppAbout();
    std::string m_strProgramFolder;
    DECLARE_MESSAGE_MAP()
};
