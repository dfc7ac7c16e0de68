#pragma once
// CDataFiles: the data files of the media folder (<program folder>/Medium) the operator keeps and edits: the print
// modes (".pmc", CPrtModeMan), the media (".mat", CMediumMan) and the layer layouts (".lay", CPrtLayoutMan),
// with the built-in print mode "DEF" and the current print mode, the one new and handed-over tasks print in.
// Lock: none. The data files are the UI thread's: the windows that edit them, the task settings and the print road
// all run there.
#include "app/formats/layout_man.h"
#include "app/formats/medium_man.h"
#include "app/formats/prt_mode_man.h"
#include "common/task_records.h"

#include <string>

class CDataFiles
{
  public:
    CDataFiles();
    CDataFiles(const CDataFiles&) = delete;
    CDataFiles& operator=(const CDataFiles&) = delete;

    // Loads the media, the layer layouts and the print modes of folder; the current print mode is the one named
    // current, else "DEF".
    void Load(const std::string& folder, const std::string& current);

    CPrtModeMan& PrintModes() { return m_PrtModeMan; }
    const CPrtModeMan& PrintModes() const { return m_PrtModeMan; }
    CMediumMan& Media() { return m_MediumMan; }
    const CMediumMan& Media() const { return m_MediumMan; }
    CPrtLayoutMan& Layouts() { return m_LayoutMan; }
    const CPrtLayoutMan& Layouts() const { return m_LayoutMan; }
    // The built-in print mode "DEF".
    tag_PRTMODE_PARAM& DefaultPrintMode() { return m_DefPrtMode; }
    // The current print mode: a mode of PrintModes(), else DefaultPrintMode().
    tag_PRTMODE_PARAM* CurrentPrintMode() const { return m_pCurPrtMode; }
    void SetCurrentPrintMode(tag_PRTMODE_PARAM* mode) { m_pCurPrtMode = mode; }

  private:
    CPrtModeMan m_PrtModeMan;
    CMediumMan m_MediumMan;
    CPrtLayoutMan m_LayoutMan;
    tag_PRTMODE_PARAM m_DefPrtMode{};
    tag_PRTMODE_PARAM* m_pCurPrtMode = nullptr;
};
