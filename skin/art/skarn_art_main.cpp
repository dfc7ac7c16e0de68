// Writes the library's pictures and their pack text into a folder (resources/skin when run from the tree root):
//   skarn_art [folder]
// or the sample frame of the framed dialog's tests (skin/testdata when run from the tree root):
//   skarn_art --frame [folder]
#include <cstdio>
#include <fstream>
#include <string>

#include "skin/art/frame_art.h"
#include "skin/art/skarn_art.h"

namespace {

bool WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--frame") {
        std::string dir = argc > 2 ? argv[2] : "skin/testdata";
        for (const skarn_art::FramePicture& p : skarn_art::FramePictures()) {
            std::vector<uint8_t> b = skarn_art::DrawFramePicture(p.file);
            if (!WriteAll(dir + "/" + p.file, std::string(b.begin(), b.end()))) {
                std::fprintf(stderr, "skarn_art: cannot write %s/%s\n", dir.c_str(), p.file.c_str());
                return 1;
            }
        }
        return 0;
    }
    std::string dir = argc > 1 ? argv[1] : "resources/skin";
    for (const skarn_art::Picture& p : skarn_art::Pictures()) {
        std::vector<uint8_t> b = skarn_art::DrawPicture(p.id);
        if (!WriteAll(dir + "/" + p.file, std::string(b.begin(), b.end()))) {
            std::fprintf(stderr, "skarn_art: cannot write %s/%s\n", dir.c_str(), p.file.c_str());
            return 1;
        }
    }
    if (!WriteAll(dir + "/skarn.rc.txt", skarn_art::PackText())) {
        std::fprintf(stderr, "skarn_art: cannot write %s/skarn.rc.txt\n", dir.c_str());
        return 1;
    }
    return 0;
}
