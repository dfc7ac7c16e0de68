// Writes the library's pictures and their pack text into a folder (resources/skin when run from the tree root):
//   skarn_art [folder]
#include <cstdio>
#include <fstream>
#include <string>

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
