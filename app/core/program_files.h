#pragma once
// CProgramFiles: the program's files, kept beside the application object (which owns them: one set per application
// object, no global). Start-up and the configuration load fill them; each is read through its accessor and changed
// through the setter named after it.
#include <string>
#include <utility>

class CProgramFiles
{
  public:
    // Program folder, no trailing separator; every data-file path starts from it.
    const std::string& AppDir() const { return m_strAppDir; }
    void SetAppDir(std::string dir) { m_strAppDir = std::move(dir); }
    // Path of the usage file.
    const std::string& UsageFile() const { return m_strUsageFile; }
    void SetUsageFile(std::string path) { m_strUsageFile = std::move(path); }
    // <program folder>/ricoh_phcfg.rhdat, the head waveform file.
    const std::string& HeadWaveformFile() const { return m_strHeadWaveformFile; }
    void SetHeadWaveformFile(std::string path) { m_strHeadWaveformFile = std::move(path); }
    // File-dialog filter of printable types.
    const std::string& PrintFilter() const { return m_strPrintFilter; }
    void SetPrintFilter(std::string filter) { m_strPrintFilter = std::move(filter); }
    // Profile Option\FontName.
    const std::string& FontName() const { return m_strFontName; }
    void SetFontName(std::string name) { m_strFontName = std::move(name); }

  private:
    std::string m_strAppDir;
    std::string m_strUsageFile;
    std::string m_strHeadWaveformFile;
    std::string m_strPrintFilter;
    std::string m_strFontName;
};
