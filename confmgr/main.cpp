// The configuration manager's entry.
#include "confmgr/hollin.h"

#include <cstdio>
#include <cstring>

CHollinApp theApp;

namespace {

// The command line the program takes, for --help: answered before any window or display is needed.
bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
    return false;
}

constexpr const char* kHelp =
    "usage: Hollin [FILE]\n"
    "\n"
    "The printer configuration manager: edits printer configuration sets (.pcm), imports the older formats\n"
    "(.hln, .cfg) and writes calibration pattern images for a RIP into the program folder.\n"
    "\n"
    "  FILE      a configuration set to open (.pcm, or an older .hln or .cfg file, converted on opening)\n"
    "  --help    shows this help and ends\n"
    "\n"
    "Other options that start with '-' are the window toolkit's own (for example -platform offscreen).\n"
    "Exit status: 0 ended in order, 1 the program could not start (the log says why).\n";

} // namespace

int main(int argc, char** argv)
{
    if (AsksForHelp(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    return AfxWinMain(argc, argv);
}
