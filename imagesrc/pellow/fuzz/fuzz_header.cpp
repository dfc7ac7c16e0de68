// Print-file headers and raster as the image data source meets them: byte 0 picks the description (extension)
// and the open mode, the rest is the file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/pellow/writers/rdv_writer.h"

namespace {

// The index is (pick & 7) % 7, so a low-bit value of 7 wraps to 0 and "prt" is reached by two of
// the eight values.
const char* const kExts[] = {"prt", "gen", "prn", "prc", "gpf", "adj", "g12"};

struct Setup
{
    CTestFolder folder;
    // Built once per process. It adds the default descriptions and three .rdv descriptions made
    // from one layout that differ in signature, header size, extension and magic. Init enumerates
    // the RIP folder only on its first call in the process, so the RIP folder is also enumerated
    // here by its own path.
    Setup()
    {
        for (const auto& [name, bytes] : DefaultRipDescriptions())
            folder.AddBytes("Driver/RIP/" + name, bytes);
        RdvLayout gen;
        gen.signature = 0x47454E31;
        gen.ext = "gen";
        gen.tables = {{0}, {1, 0}, {2, 0, 1}, {3, 2, 1, 0}};
        folder.AddRdv("gen.rdv", gen);
        RdvLayout gpf = gen;
        gpf.signature = 0x47454E32;
        gpf.headerSize = 64;
        gpf.ext = "gpf";
        gpf.magic = kRdvMagic40;
        folder.AddRdv("gpf.rdv", gpf);
        RdvLayout g12 = gen;
        g12.signature = 0x47454E33;
        g12.headerSize = 12;
        g12.ext = "g12";
        folder.AddRdv("g12.rdv", g12);
        CImgDataSrc probe;
        probe.Init(folder.Home().c_str());
        CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A function-local static, so the folder and its descriptions are made on the first input and
    // shared by every later one.
    static Setup setup;
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const std::string path = setup.folder.Path(std::string("f.") + kExts[(pick & 7) % 7]);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    // The file is written even for a one-byte input; it is then empty and the open stops at the
    // short header.
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    CImgDataSrc src;
    src.Init(setup.folder.Home().c_str());
    // Bit 3 chooses mode 5, which opens a file bottom-up, and otherwise mode 1, which opens a file
    // top-down. For example, pick 0x0F gives "prt" and mode 5.
    const unsigned mode = (pick & 8) ? 5 : 1;
    if (src.OpenImg(path.c_str(), mode)) {
        const tag_PRT_IMAGE_INFO& info = *src.GetImageInfo();
        const size_t lineBytes = static_cast<size_t>(info.nBytesPerLine) * static_cast<size_t>(info.nPlanes);
        // CheckImageInfo allows a line of up to 64 MiB, so lines over 1 MiB are skipped here to
        // keep each input quick.
        if (lineBytes <= (1u << 20)) {
            std::vector<uint8_t> line(lineBytes);
            // These cover the first lines, the last line and the line just past the end. When the
            // image is bottom-up, the flip maps nHeight to -1, which GetLineData refuses.
            for (int y : {0, 1, info.nHeight - 1, info.nHeight}) {
                src.GetLineData(line.data(), y, -1, 0);
                src.GetLineData(line.data(), y, 0, 1);
                // A plane number equal to the plane count is out of range, and one plane's bytes
                // come back zeroed.
                src.GetLineData(line.data(), y, info.nPlanes, 0);
            }
        }
        src.GetDataSize();
        src.Close();
    }
    return 0;
}
