// Runs in its own process for kernel tests that need a fresh process to exit.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/kernel/system.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "tempdir") == 0) {
        const std::string dir = GetPrivateTempFolder();
        if (dir.empty()) return 1;
        std::ofstream(dir + "/scratch.dat") << "data";
        std::printf("%s\n", dir.c_str());
        return 0;
    }
    return 2;
}
