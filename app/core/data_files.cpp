/*
 * Holds the media folder's three managers and the current print mode. The constructor points the
 * current mode at the built-in DEF, and Load re-points it by exact name, falling back to DEF,
 * whatever the managers' load results.
 */
#include "app/core/data_files.h"

#include "app/core/default_print_mode.h"

CDataFiles::CDataFiles()
{
    InitDefaultPrintMode(m_DefPrtMode);
    m_pCurPrtMode = &m_DefPrtMode;
}

void CDataFiles::Load(const std::string& folder, const std::string& current)
{
    (void)m_MediumMan.Load(folder.c_str());
    (void)m_LayoutMan.Load(folder.c_str());
    (void)m_PrtModeMan.Load(folder.c_str());
    tag_PRTMODE_PARAM* mode = m_PrtModeMan.FindByName(current.c_str());
    m_pCurPrtMode = mode ? mode : &m_DefPrtMode;
}
