#pragma once
// A fresh program folder for one test, removed afterwards; files are placed in it by name.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/system.h"

class CScratchFolder
{
  public:
    CScratchFolder()
    {
        static int counter = 0;
        m_path = GetPrivateTempFolder() + "/passproc" + std::to_string(++counter);
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~CScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(m_path + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Copies a built module in under the name a program loads it by.
    void Install(const std::string& builtFile, const std::string& name) const
    {
        std::filesystem::copy_file(builtFile, m_path + "/" + name, std::filesystem::copy_options::overwrite_existing);
    }

  private:
    std::string m_path;
};
