// Writes the seed inputs of the image source's fuzz programs: print-file headers with their raster, RIP
// descriptions and spool headers with their ring. The seeds under testdata/ are this program's output:
//
//   pellow_fuzz_seeds imagesrc/pellow/testdata
//
// writes DIR/fuzz_header, DIR/fuzz_rdv and DIR/fuzz_spool (created when missing; files of the same names replaced).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "common/image_records.h"
#include "imagesrc/pellow/spool_format.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "imagesrc/pellow/writers/rdv_writer.h"

namespace {

namespace fs = std::filesystem;

bool Put(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!WriteFileAtomic((dir / name).string(), bytes)) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        return false;
    }
    return true;
}

// The fuzz program's first byte: bits 0-2 the extension (prt, gen, prn, prc, gpf, adj, g12), bit 3 bottom-up.
std::vector<uint8_t> HeaderSeed(uint8_t pick, const PrintFileLayout& layout)
{
    std::vector<uint8_t> out{pick};
    const std::vector<uint8_t> header = BuildPrintHeader(layout);
    out.insert(out.end(), header.begin(), header.end());
    const int32_t bpl = BytesPerLineOf(layout);
    std::vector<uint8_t> plane(static_cast<size_t>(bpl));
    for (int y = 0; y < layout.height; ++y)
        for (int p = 0; p < layout.planes; ++p) {
            FillPattern(y, p, plane.data(), bpl);
            out.insert(out.end(), plane.begin(), plane.end());
        }
    return out;
}

PrintFileLayout Layout(PrintHeaderKind kind, uint32_t signature, uint32_t headerSize, int32_t width, int32_t height,
                       int32_t planes, int32_t bits)
{
    PrintFileLayout l;
    l.kind = kind;
    l.signature = signature;
    l.headerSize = headerSize;
    l.width = width;
    l.height = height;
    l.planes = planes;
    l.bitsPerPixel = bits;
    return l;
}

bool HeaderSeeds(const fs::path& dir)
{
    // The fuzz program's own descriptions: "gen" 0x47454E31 (48 bytes), "gpf" 0x47454E32 (64), "g12" 0x47454E33 (12).
    struct Seed
    {
        const char* name;
        uint8_t pick;
        PrintFileLayout layout;
    };
    const Seed seeds[] = {
        {"seed-0-own_prt", 0, Layout(PrintHeaderKind::Own48, 0, 0, 40, 3, 4, 2)},
        {"seed-1-gen_gen", 1, Layout(PrintHeaderKind::Generic48, 0x47454E31, 0, 33, 2, 2, 1)},
        {"seed-2-h280_prn", 2, Layout(PrintHeaderKind::Header280, 0, 0, 16, 2, 1, 1)},
        {"seed-3-h152_prc", 3, Layout(PrintHeaderKind::Header152, 0, 0, 120, 3, 2, 4)},
        {"seed-4-gpf_gpf", 4, Layout(PrintHeaderKind::General, 0x47454E32, 64, 24, 3, 3, 1)},
        {"seed-5-a_adj", 5, Layout(PrintHeaderKind::Generic48, kSigAdjustFile, 0, 8, 2, 1, 1)},
        {"seed-6-g12", 6, Layout(PrintHeaderKind::General, 0x47454E33, 12, 64, 4, 1, 1)},
        {"seed-8-own_prt", 8, Layout(PrintHeaderKind::Own48, 0, 0, 40, 3, 4, 2)},
    };
    bool ok = true;
    for (const Seed& s : seeds)
        ok = Put(dir, s.name, HeaderSeed(s.pick, s.layout)) && ok;
    return ok;
}

bool RdvSeeds(const fs::path& dir)
{
    bool ok = true;
    for (const auto& [name, bytes] : DefaultRipDescriptions())
        ok = Put(dir, name, bytes) && ok;
    RdvLayout driver;
    driver.signature = kSigRasterDriver;
    driver.headerSize = 16;
    driver.name = "Driver";
    driver.ext = "wsp";
    driver.driver = "Wispen.dll";
    driver.tables = IdentityTables(1, 15);
    ok = Put(dir, "driver.rdv", BuildRdv(driver)) && ok;
    RdvLayout tables40; // the older magic with its 40-byte tables, as many as one holds
    tables40.signature = 77;
    tables40.headerSize = 64;
    tables40.name = "Forty";
    tables40.ext = "t40";
    tables40.magic = kRdvMagic40;
    tables40.tables = IdentityTables(1, kRipTableEntries40);
    ok = Put(dir, "tables40.rdv", BuildRdv(tables40)) && ok;
    return ok;
}

// The fuzz program's input: the 48-byte header, a knob byte (bits 0-5 the read length in thousands, bit 6 a long
// skip, bit 7 the header's state word kept), then the ring.
std::vector<uint8_t> SpoolSeed(uint32_t ringSize, uint32_t offset, uint64_t written, int64_t read, uint32_t done,
                               uint8_t knob, size_t ringBytes, uint8_t fill)
{
    std::vector<uint8_t> out(kSpoolHeaderSize, 0);
    StoreLeU32(out.data() + 4, ringSize);
    StoreLeU32(out.data() + 8, static_cast<uint32_t>(written));
    StoreLeU32(out.data() + 12, static_cast<uint32_t>(written >> 32));
    StoreLeU32(out.data() + 16, static_cast<uint32_t>(static_cast<uint64_t>(read)));
    StoreLeU32(out.data() + 20, static_cast<uint32_t>(static_cast<uint64_t>(read) >> 32));
    StoreLeU32(out.data() + 36, offset);
    StoreLeU32(out.data() + 44, done);
    out.push_back(knob);
    for (size_t i = 0; i < ringBytes; ++i)
        out.push_back(static_cast<uint8_t>(fill + i % 26));
    return out;
}

bool SpoolSeeds(const fs::path& dir)
{
    bool ok = Put(dir, "wrap", SpoolSeed(1000, 900, 5300, 5000, 1, 0x01, 1024, 'a'));
    ok = Put(dir, "waiting", SpoolSeed(4096, 0, 100, 0, 0, 0x41, 100, 'x')) && ok;
    ok = Put(dir, "hostile", SpoolSeed(0, 0xFFFFFF00u, 0x7FFFFFFFFFFFFFFFull, INT64_MAX, 0, 0xBF, 0, 0)) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pellow_fuzz_seeds DIR\n");
        return 2;
    }
    const fs::path dir(argv[1]);
    const bool headers = HeaderSeeds(dir / "fuzz_header");
    const bool rdvs = RdvSeeds(dir / "fuzz_rdv");
    const bool spools = SpoolSeeds(dir / "fuzz_spool");
    const bool ok = headers && rdvs && spools;
    return ok ? 0 : 1;
}
