#pragma once
// A program folder of a test's own, for the data files' tests: a scratch folder with bin/ as the program folder,
// and the user's configuration and data folders inside the scratch folder so that nothing touches the real ones.
#include "platform/kernel/testing/test_util.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class ProgramFolderFixture
{
  public:
    ProgramFolderFixture()
        : config("XDG_CONFIG_HOME", (scratch.Path() + "/config").c_str()),
          data("XDG_DATA_HOME", (scratch.Path() + "/data").c_str())
    {
        std::filesystem::create_directories(appDir);
    }

    std::string BinPath(const std::string& name) const { return appDir + "/" + name; }

    static void WriteBytes(const std::string& path, const void* data, size_t n)
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    }
    static std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

    kernel_test::ScratchDir scratch;
    kernel_test::EnvScope config;
    kernel_test::EnvScope data;
    // The program folder, no trailing separator.
    const std::string appDir = scratch.Path() + "/bin";
};
