// Writes the seed inputs of importers_fuzz into a folder: the bytes after the first word of older files made by
// the tests' fixture writer (each format with one and two records, and one with a wrong sum).
#include <cstdio>
#include <fstream>
#include <string>

#include "confmgr/testing/oldformat_writer.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    struct Seed
    {
        const char* name;
        const OldFormatLayout* layout;
        int records;
        uint32_t sumDelta;
    } seeds[] = {{"cfg_one", &kCfgLayout, 1, 0},
                 {"cfg_two", &kCfgLayout, 2, 0},
                 {"hln_one", &kHlnLayout, 1, 0},
                 {"hln_two", &kHlnLayout, 2, 0},
                 {"hln_bad_sum", &kHlnLayout, 1, 1}};
    bool ok = true;
    for (const Seed& s : seeds) {
        std::vector<uint8_t> bytes = oldfmt::Encode(oldfmt::PatternFile(s.records), *s.layout, s.sumDelta);
        std::ofstream f(std::string(argv[1]) + "/" + s.name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data() + 4), long(bytes.size() - 4));
        ok = ok && bool(f);
    }
    return ok ? 0 : 1;
}
