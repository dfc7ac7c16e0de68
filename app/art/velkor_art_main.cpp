// Writes the main program's pictures into the language pack's folder (resources/lang when run from the tree root),
// and prints the pack text's lines that name them:
//   velkor_art [folder]
#include <cstdio>
#include <fstream>
#include <string>

#include "app/art/velkor_art.h"

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : "resources/lang";
    for (const velkor_art::Picture& p : velkor_art::Pictures()) {
        std::vector<uint8_t> b = velkor_art::DrawPicture(p.file);
        std::ofstream out(dir + "/" + p.file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        if (!out) {
            std::fprintf(stderr, "velkor_art: cannot write %s/%s\n", dir.c_str(), p.file.c_str());
            return 1;
        }
        std::printf("%s\n", velkor_art::PackLine(p).c_str());
    }
    return 0;
}
