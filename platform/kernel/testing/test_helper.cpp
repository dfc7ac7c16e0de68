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
    if (argc == 2 && std::strcmp(argv[1], "tempdir-hold") == 0) {
        // Makes its folder, prints its path and lives until its standard input ends (or it is killed).
        const std::string dir = GetPrivateTempFolder();
        if (dir.empty()) return 1;
        std::printf("%s\n", dir.c_str());
        std::fflush(stdout);
        while (std::fgetc(stdin) != EOF) {
        }
        return 0;
    }
    return 2;
}
