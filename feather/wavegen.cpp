// Makes the wave mask files of the feathering plug-in: for each of the three wave sizes and each of 1, 2 and 4
// bits a pixel, mask A (the rows a pass shares with the pass before it) and mask B (those it shares with the pass
// after it).
//
// A is a band whose upper edge is a wave: a pixel is on (all bits of its group set) from the edge down to the
// last row, off above it, so a seam starts on the earlier pass and ends on the later one along an uneven line
// instead of a straight one. The edge is a triangle wave of one period across the mask width, so it joins itself
// when the mask bytes wrap, between a quarter and three quarters of the height. B is the byte complement of A,
// padding bits included. Integer arithmetic only: the files come out the same on every machine.
//
//   feather_wavegen <folder>   writes the 18 files "1b1.tb" .. "6b4.tb" into folder
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kernel/file_io.h"

namespace {

struct WaveSize
{
    int width, height;
    const char* nameA;
    const char* nameB;
};
constexpr WaveSize kSizes[] = {{96, 16, "2b", "1b"}, {144, 24, "4b", "3b"}, {192, 32, "6b", "5b"}};

std::vector<uint8_t> MaskA(int width, int height, int bits)
{
    const int stride = ((width * bits + 31) / 32) * 4;
    std::vector<uint8_t> mask(size_t(stride) * size_t(height), 0);
    const int perByte = 8 / bits;
    const int group = (1 << bits) - 1;
    for (int x = 0; x < width; ++x) {
        const int edge = height / 4 + (height / 2) * std::abs(2 * x - width) / width;
        for (int r = edge; r < height; ++r)
            mask[size_t(r) * size_t(stride) + size_t(x / perByte)] |=
                uint8_t(group << ((perByte - 1 - x % perByte) * bits));
    }
    return mask;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (const WaveSize& s : kSizes)
        for (int bits : {1, 2, 4}) {
            const std::vector<uint8_t> a = MaskA(s.width, s.height, bits);
            std::vector<uint8_t> b(a.size());
            for (size_t i = 0; i < a.size(); ++i)
                b[i] = uint8_t(~a[i]);
            const std::string suffix = std::to_string(bits) + ".tb";
            for (const auto& [name, bytes] :
                 {std::pair{s.nameA, &a}, std::pair{s.nameB, static_cast<const std::vector<uint8_t>*>(&b)}}) {
                const std::string path = folder + "/" + name + suffix;
                if (!WriteFileAtomic(path, bytes->data(), bytes->size())) {
                    std::fprintf(stderr, "cannot write %s\n", path.c_str());
                    return 1;
                }
            }
        }
    return 0;
}
