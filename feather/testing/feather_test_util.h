/*
 * Each test gets a fresh temporary host folder holding Template/WAVE, Template/IMG and record.
 * VELKOR_HOME and VELKOR_HALFTONE_RECORD point into that folder for as long as the scope lives.
 * Recorded reads back what the template library was given, WriteWave puts mask files where the
 * module looks for them, and Record fills a parameter block with feathering enabled.
 */
#pragma once
// A host folder of its own for each test (parallel runs would otherwise share the image names), with the
// template library's recording of grey inputs switched on into a folder beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "feather/eclosion.h"

namespace feather::testkit {

class HostFolderScope
{
  public:
    HostFolderScope()
    {
        std::string pattern = testing::TempDir() + "feather-XXXXXX";
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
        root = pattern;
        std::filesystem::create_directories(root + "/Template/WAVE");
        std::filesystem::create_directories(root + "/Template/IMG");
        std::filesystem::create_directories(root + "/record");
        // Both variables belong to the whole process, so with two scopes alive at once the later
        // one's folder is in force.
        setenv("VELKOR_HOME", root.c_str(), 1);
        setenv("VELKOR_HALFTONE_RECORD", (root + "/record").c_str(), 1);
    }
    ~HostFolderScope()
    {
        // Both variables are unset rather than restored, so any value set before the scope is
        // lost.
        unsetenv("VELKOR_HOME");
        unsetenv("VELKOR_HALFTONE_RECORD");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    HostFolderScope(const HostFolderScope&) = delete;
    HostFolderScope& operator=(const HostFolderScope&) = delete;

    // The grey images the template library was given, in order.
    struct Grey
    {
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;
    };
    std::vector<Grey> Recorded() const
    {
        std::vector<Grey> out;
        // Files are read in number order from grey-000001.bin. A missing file reads as empty, so
        // the first gap or short file ends the list.
        for (int n = 1;; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/record/grey-%06d.bin", n);
            std::vector<uint8_t> b = ReadFile(root + name);
            if (b.size() < 8) break;
            Grey g;
            // The first 8 bytes hold width and then height, each little-endian. The rest are the
            // pixels and are not checked against width x height.
            g.width = int(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
            g.height = int(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24);
            g.pixels.assign(b.begin() + 8, b.end());
            out.push_back(std::move(g));
        }
        return out;
    }
    static std::vector<uint8_t> ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteWave(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(root + "/Template/WAVE/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::string root;
};

// rowMultiplier 1, resolution 360 and headWidthCode 2 are fixed here; every field not set stays
// zero.
inline tag_ECLOSION_PARAM Record(uint8_t type, uint16_t level, uint16_t overlap, int32_t step, uint16_t bits = 1)
{
    tag_ECLOSION_PARAM p{};
    p.enable = 1;
    p.maskType = type;
    p.level = level;
    p.overlapRows = overlap;
    p.bitsPerPixel = bits;
    p.rowMultiplier = 1;
    p.step = step;
    p.resolution = 360;
    p.headWidthCode = 2;
    return p;
}

} // namespace feather::testkit
