// The configuration manager's entry.
#include "confmgr/internal/hollin_app.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The program uses no session bus, but the window toolkit looks for one (for the desktop's accessibility) and,
// given no address, has one launched on the X display, which outlives the program. So, with no address given, the
// toolkit gets the user's bus in the runtime folder when there is one, else an address that leads nowhere.
void KeepFromLaunchingABus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st
    {
    };
    if (runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + std::string(runtime) + "/bus").c_str(), 1);
        return;
    }
    // Not a folder: nothing can listen there.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (AsksForHelp(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    KeepFromLaunchingABus();
    return AfxWinMain(argc, argv);
}
