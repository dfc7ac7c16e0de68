// Writes the main program's pictures into the language pack's folder (resources/lang when run from the tree root),
// printing the pack text's lines that name them, and the program folder's own pictures into their folders under
// the program folder's resources (resources/program):
//   velkor_art [pack folder] [program folder]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/art/velkor_art.h"

namespace {

bool Write(const std::string& dir, const velkor_art::Picture& p)
{
    const std::filesystem::path path = std::filesystem::path(dir) / p.file;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::vector<uint8_t> b = velkor_art::DrawPicture(p.file);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    if (out) return true;
    std::fprintf(stderr, "velkor_art: cannot write %s\n", path.string().c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "resources/lang";
    const std::string program = argc > 2 ? argv[2] : "resources/program";
    for (const velkor_art::Picture& p : velkor_art::Pictures()) {
        if (!Write(dir, p)) return 1;
        std::printf("%s\n", velkor_art::PackLine(p).c_str());
    }
    for (const velkor_art::Picture& p : velkor_art::ProgramPictures())
        if (!Write(program, p)) return 1;
    return 0;
}
