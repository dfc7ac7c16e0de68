// Loads the driver module built for 32 bits and reads a small file through its four functions. No test framework:
// this is built and run by check_m32.cmake with the 32-bit compiler only.
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "imagesrc/pellow/igd.h"
#include "imagesrc/wispen/testing/wispen_file.h"

// Pointers are four bytes only in a 32-bit build, so this stops the program from being built for
// any other.
static_assert(sizeof(void*) == 4, "this check runs in a 32-bit build");

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: m32_check MODULE SCRATCH_FOLDER\n");
        return 2;
    }
    WispenFileLayout desc;
    desc.width = 100;
    desc.height = 2;
    desc.planes = 3;
    const std::string path = std::string(argv[2]) + "/m32.wsp";
    if (!WriteBytes(path, BuildWispenFile(desc))) return 3;
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 4;
    }
    auto start = reinterpret_cast<PFN_IGD_Start>(dlsym(module, kIgdStartName));
    auto getInfo = reinterpret_cast<PFN_IGD_GetImageInfo>(dlsym(module, kIgdGetImageInfoName));
    auto getLine = reinterpret_cast<PFN_IGD_GetLineData>(dlsym(module, kIgdGetLineDataName));
    auto close = reinterpret_cast<PFN_IGD_Close>(dlsym(module, kIgdCloseName));
    if (!start || !getInfo || !getLine || !close) return 5;
    tag_IGD_START_PARAM block;
    std::memset(&block, 0, sizeof block);
    block.nVersion = kIgdVersion;
    block.dwMode = 1;
    // Copying one byte short of the buffer leaves the zero from memset as the terminator.
    std::strncpy(block.szPath, path.c_str(), sizeof block.szPath - 1);
    tag_PRT_IMAGE_INFO info;
    // Width 100 gives (100 + 7) / 8 = 13 data bytes per plane line, and the resolution must be the
    // 720 default.
    if (!start(&block) || !getInfo(&info) || info.nBytesPerLine != 13 || info.nPlanes != 3 || info.nXDpi != 720)
        return 6;
    // Plane -1 asks for every plane of the line at once, laid out plane after plane: 3 × 13 = 39
    // bytes.
    std::vector<uint8_t> all(39);
    if (!getLine(all.data(), 1, -1)) return 7;
    for (int p = 0; p < 3; ++p)
        if (std::memcmp(all.data() + p * 13, WispenPlaneBytes(desc, 1, p).data(), 13) != 0) return 8;
    if (getLine(all.data(), 2, 0) != 0 || start(&block) != 0) return 9;
    close();
    dlclose(module);
    std::printf("32-bit driver: ok (start block %zu bytes)\n", sizeof block);
    return 0;
}
