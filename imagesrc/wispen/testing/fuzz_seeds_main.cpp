// Writes the seed inputs of wispen_fuzz (raster files as the driver meets them). The seeds under testdata/fuzz are
// this program's output:
//
//   wispen_fuzz_seeds imagesrc/wispen/testdata/fuzz
#include <cstdio>
#include <filesystem>
#include <string>

#include "imagesrc/wispen/testing/wispen_file.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wispen_fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    WispenFileLayout swapped = WispenFile(16, 2, 1); // the two magic bytes the wrong way round
    swapped.magic0 = 0x1F;
    swapped.magic1 = 0x1B;
    WispenFileLayout truncated = WispenFile(40, 3, 2); // fewer line records than the header claims
    truncated.recordsWritten = 1;
    const std::pair<const char*, WispenFileLayout> seeds[] = {
        {"one_pixel", WispenFile(1, 1, 1)},
        {"swapped", swapped},
        {"three_planes", WispenFile(30, 4, 3)},
        {"truncated", truncated},
    };
    int result = 0;
    for (const auto& [name, layout] : seeds)
        if (!WriteBytes((dir / name).string(), BuildWispenFile(layout))) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
            result = 1;
        }
    return result;
}
