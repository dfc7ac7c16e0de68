// Runs the fuzz target the program is started as: each target's name is a link to the one fuzz program (or a program
// of its own, for a target that links a library's test-only build), and the name it was started by picks the target
// from the build's table.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_targets.h"

namespace {

int (*g_target)(const uint8_t* data, size_t size) = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* path = *argc > 0 ? (*argv)[0] : "";
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    for (size_t i = 0; i < kFuzzTargetCount; ++i)
        if (std::strcmp(kFuzzTargets[i].name, name) == 0) g_target = kFuzzTargets[i].run;
    if (!g_target) {
        std::fprintf(stderr, "%s is no fuzz target; start the program by one of these names (links to it):\n", name);
        for (size_t i = 0; i < kFuzzTargetCount; ++i)
            std::fprintf(stderr, "  %s\n", kFuzzTargets[i].name);
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return g_target(data, size);
}
