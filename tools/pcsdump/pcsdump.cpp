// pcsdump: prints the named fields of the system's record files as text, for looking into a machine's
// configuration or a file a test wrote.
//
//   pcsdump [--all] [--as pcs|param|cbk|task|pmc] FILE...
#include "tools/pcsdump/record_dump.h"

#include <cstring>
#include <iostream>

namespace {
constexpr char kUsage[] = "usage: pcsdump [--all] [--as pcs|param|cbk|task|pmc] FILE...\n";
}

int main(int argc, char** argv)
{
    DumpOptions options;
    int files = 0;
    int worst = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all") == 0) {
            options.all = true;
        } else if (std::strcmp(argv[i], "--as") == 0 && i + 1 < argc) {
            options.as = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || argv[i][0] == '-') {
            std::cerr << kUsage
                      << "  Dumps configuration sets (.pcm), parameter blocks (sysparam.cfg), parameter backups\n"
                         "  (.cbk), task records and side files, and print modes (.pmc) as named fields.\n"
                         "  --all also lists zero array elements and empty strings.\n"
                         "  Exit status: 0 dumped and checks passed, 1 a check failed, 2 not readable.\n";
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        } else {
            ++files;
            const int rc = DumpFile(argv[i], options, std::cout);
            if (rc > worst) worst = rc;
        }
    }
    if (files == 0) {
        std::cerr << kUsage;
        return 2;
    }
    return worst;
}
