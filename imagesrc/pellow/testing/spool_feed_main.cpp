// Streams a file through the spool ring as a RIP would: pellow_spool_feed [--section NAME] [--ring BYTES]
// [--chunk BYTES] [--attach] FILE. Without --attach it starts the job itself (header reset, total length = the
// file's size); with it, it writes into a job that the reader's side started.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imagesrc/pellow/writers/spool_writer.h"

int main(int argc, char** argv)
{
    std::string section = kSpoolSectionName;
    unsigned long ring = kSpoolRingMax;
    unsigned long chunk = 65536;
    bool attach = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--section" && i + 1 < argc)
            section = argv[++i];
        else if (a == "--ring" && i + 1 < argc)
            ring = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--chunk" && i + 1 < argc)
            chunk = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--attach")
            attach = true;
        else if (!file && a.rfind("--", 0) != 0)
            file = argv[i];
        else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (!file || ring == 0 || ring > kSpoolRingMax || chunk == 0) {
        std::fprintf(stderr,
                     "usage: pellow_spool_feed [--section NAME] [--ring BYTES] [--chunk BYTES] [--attach] FILE\n");
        return 2;
    }
    if (!attach) {
        struct stat st
        {
        };
        if (stat(file, &st) != 0) {
            std::fprintf(stderr, "cannot read %s\n", file);
            return 1;
        }
        CSpoolWriter starter(section);
        if (!starter.Create(static_cast<uint32_t>(ring), static_cast<int64_t>(st.st_size))) {
            std::fprintf(stderr, "cannot create the spool section\n");
            return 1;
        }
    }
    if (!FeedFileThroughSpool(section, file, chunk)) {
        std::fprintf(stderr, "the transfer ended before the whole file was written\n");
        return 1;
    }
    return 0;
}
