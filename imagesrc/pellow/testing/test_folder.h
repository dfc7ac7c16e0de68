#pragma once
// A temporary program folder with an empty RIP folder, removed at the end of a test.
#include <filesystem>
#include <string>
#include <vector>

#include "imagesrc/pellow/writers/rdv_writer.h"

class CTestFolder
{
  public:
    CTestFolder();
    ~CTestFolder();
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;

    const std::string& Home() const { return m_home; }
    // Home + "/Driver/RIP/", with the separator at the end.
    std::string RipFolder() const { return m_home + "/Driver/RIP/"; }
    std::string Path(const std::string& name) const { return m_home + "/" + name; }
    void AddRdv(const std::string& name, const RdvLayout& desc) const;
    void AddBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    // The test RIP driver (a copy of the module at driverPath) in the RIP folder, described for "tig" files
    // (TestDriverFile below); the caller reads the descriptions again.
    void AddTestDriver(const std::string& driverPath) const;

  private:
    std::string m_home;
};

// A print file the test RIP driver (PellowTestIgd) reads: "TIGD", width, height and planes, then each line's planes
// at one bit a pixel, filled by FillPattern.
std::vector<uint8_t> TestDriverFile(int width, int height, int planes);
