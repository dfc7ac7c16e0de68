// mkprint: writes print files of each header kind from a picture or a pattern, and RIP descriptions.
//
//   mkprint [OPTION]... OUTPUT                       a print file
//   mkprint --rdv OUTPUT.rdv --ext EXT [OPTION]...   a RIP description
//   mkprint --rip-defaults FOLDER                    the descriptions the program folder ships in Driver/RIP
//
// mkprint --help explains every option with its default.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "imagesrc/pellow/writers/print_writer.h"
#include "imagesrc/pellow/writers/rdv_writer.h"
#include "platform/kernel/file_io.h"
#include "tools/cli/cli.h"
#include "tools/mkprint/internal/picture.h"

using namespace toolcli;

namespace {

// The largest raster mkprint writes: anything bigger is a slip of the keyboard, not a file anyone means to make.
constexpr uint64_t kMaxRasterBytes = uint64_t{2} << 30;
// Bounds --width and --height. Even within it the raster check below still refuses, e.g. 1000000 x
// 1000000 at 1 bit and 4 planes is 125000 bytes a line x 1000000 lines x 4 = 500000000000 bytes.
constexpr long long kMaxSide = 1000000; // pixels across or lines down

// Name, usage, summary and option table handed to Run and to every NumberOption and Refuse call.
// The defaults written in the help text are repeated as literals in Description and Make, so a
// changed default must change in both places.
const Tool kMkprint{
    "mkprint",
    "mkprint [OPTION]... OUTPUT\n"
    "       mkprint --rdv OUTPUT.rdv --ext EXT [--signature N] [--header-size N] [--name NAME] [--driver FILE]\n"
    "               [--tables40]\n"
    "       mkprint --rip-defaults FOLDER",
    "Writes a print file of the chosen header kind, its planes drawn from a picture or a test pattern; or a\n"
    "RIP description (.rdv) that lets the image source open files of a new kind; or the RIP descriptions that\n"
    "the program folder ships. Every file is written whole or not at all. A print file's raster may hold at\n"
    "most 2 GiB, a picture at most 1 GiB.",
    {
        {"kind", "KIND", "header kind: own, generic, 280, 152 or general (default own)"},
        {"signature", "N",
         "first four bytes of a generic or general file, or the signature of a RIP\n"
         "description (default 0x47454E31 for a print file, 0 for a description)"},
        {"header-size", "N",
         "header size in bytes, 4 to 280 (default 64 for a general file, 48 for a\n"
         "description); a general file may not use 48, 152 or 280"},
        {"input", "PICTURE",
         "draw the planes from a binary PGM (one plane) or PPM picture (four planes:\n"
         "cyan, magenta, yellow, black); the picture also gives the size"},
        {"pattern", "NAME", "without --input: bars, ramp or checker (default bars)"},
        {"width", "N", "pattern width in pixels, 1 to 1000000 (default 1024)"},
        {"height", "N", "pattern height in lines, 1 to 1000000 (default 256)"},
        {"planes", "N", "pattern planes, 1 to 15 (default 4)"},
        {"bits", "N", "bits per pixel: 1, 2, 4 or 8 (default 1)"},
        {"xdpi", "N", "X resolution, 1 to 100000 dpi (default 360)"},
        {"ydpi", "N", "Y resolution, 1 to 100000 dpi (default 360)"},
        {"extra", "N", "the extra header word of the layouts that have one (default 0)"},
        {"rdv", "OUTPUT.rdv", "write a RIP description instead of a print file"},
        {"ext", "EXT", "file extension the description claims (needed with --rdv)"},
        {"name", "NAME", "name of the description (default the output path)"},
        {"driver", "FILE", "image driver the description names (default none)"},
        {"tables40", nullptr, "give the description 40-byte plane tables (default 72-byte)"},
        {"rip-defaults", "FOLDER", "write the shipped RIP descriptions into FOLDER"},
    }};

// Writes each generated description under its own name and counts them for the closing line. The
// first failed write ends the run with kExitFailed, and descriptions already written stay in
// place.
int RipDefaults(const std::string& folder)
{
    int written = 0;
    for (const auto& [name, bytes] : DefaultRipDescriptions()) {
        if (!WriteFileAtomic(folder + "/" + name, bytes)) {
            std::fprintf(stderr, "mkprint: cannot write %s/%s\n", folder.c_str(), name.c_str());
            return kExitFailed;
        }
        ++written;
    }
    std::printf("mkprint: wrote %d RIP descriptions into %s\n", written, folder.c_str());
    return kExitOk;
}

// Option ranges are checked before --ext, so a bad number is reported ahead of a missing
// extension, and nothing is written on either refusal.
int Description(const std::string& out, const Arguments& args)
{
    long long sig = 0, header = 48;
    if (!NumberOption(kMkprint, args, "signature", 0, UINT32_MAX, 0, sig, std::cerr) ||
        !NumberOption(kMkprint, args, "header-size", 4, 280, 48, header, std::cerr))
        return kExitUsage;
    const bool tables40 = args.Has("tables40");
    RdvLayout desc;
    desc.signature = static_cast<uint32_t>(sig);
    desc.headerSize = static_cast<uint32_t>(header);
    desc.name = args.Get("name", out);
    desc.ext = args.Get("ext");
    desc.driver = args.Get("driver");
    // --tables40 picks both the magic and the plane-table length, so the two agree.
    desc.magic = tables40 ? kRdvMagic40 : kRdvMagic72;
    desc.tables = IdentityTables(1, tables40 ? kRipTableEntries40 : kRipTableEntries);
    if (desc.ext.empty()) return Refuse(kMkprint, std::cerr, "a description needs --ext");
    if (!WriteFileAtomic(out, BuildRdv(desc))) {
        std::fprintf(stderr, "mkprint: cannot write %s\n", out.c_str());
        return kExitFailed;
    }
    std::printf("mkprint: wrote %s: RIP description \"%s\" for .%s files, signature 0x%08X, %u-byte header\n",
                out.c_str(), desc.name.c_str(), desc.ext.c_str(), desc.signature, desc.headerSize);
    return kExitOk;
}

// Checks the whole command line before WritePrintFile runs: mode, operands, kind, numbers, bit
// depth, general header size, picture or pattern, then raster size. A refused command therefore
// leaves no OUTPUT behind.
int Make(const Arguments& args)
{
    // Neither description mode takes an OUTPUT operand; when both are given, --rip-defaults is the
    // one carried out.
    if (args.Has("rip-defaults") || args.Has("rdv")) {
        if (!args.operands.empty())
            return Refuse(kMkprint, std::cerr, "no operand goes with --rdv or --rip-defaults: " + args.operands[0]);
        return args.Has("rip-defaults") ? RipDefaults(args.Get("rip-defaults")) : Description(args.Get("rdv"), args);
    }
    if (args.operands.empty()) return Refuse(kMkprint, std::cerr, "no OUTPUT named");
    if (args.operands.size() > 1) return Refuse(kMkprint, std::cerr, "one OUTPUT only, not also " + args.operands[1]);
    const std::string output = args.operands[0];

    PrintFileLayout desc;
    const std::string kind = args.Get("kind", "own");
    const std::map<std::string, PrintHeaderKind> kinds = {{"own", PrintHeaderKind::Own48},
                                                          {"generic", PrintHeaderKind::Generic48},
                                                          {"280", PrintHeaderKind::Header280},
                                                          {"152", PrintHeaderKind::Header152},
                                                          {"general", PrintHeaderKind::General}};
    if (!kinds.count(kind)) return Refuse(kMkprint, std::cerr, "unknown --kind " + kind);
    desc.kind = kinds.at(kind);
    // Each is filled by its NumberOption call below with that call's range and default; any
    // failure ends the run with kExitUsage.
    long long sig, header, width, height, planes, bits, xdpi, ydpi, extra;
    if (!NumberOption(kMkprint, args, "signature", 0, UINT32_MAX, 0x47454E31, sig, std::cerr) ||
        !NumberOption(kMkprint, args, "header-size", 4, 280, 64, header, std::cerr) ||
        !NumberOption(kMkprint, args, "width", 1, kMaxSide, 1024, width, std::cerr) ||
        !NumberOption(kMkprint, args, "height", 1, kMaxSide, 256, height, std::cerr) ||
        !NumberOption(kMkprint, args, "planes", 1, 15, 4, planes, std::cerr) ||
        !NumberOption(kMkprint, args, "bits", 1, 8, 1, bits, std::cerr) ||
        !NumberOption(kMkprint, args, "xdpi", 1, 100000, 360, xdpi, std::cerr) ||
        !NumberOption(kMkprint, args, "ydpi", 1, 100000, 360, ydpi, std::cerr) ||
        !NumberOption(kMkprint, args, "extra", 0, UINT32_MAX, 0, extra, std::cerr))
        return kExitUsage;
    // The range above admits 1 to 8. Only depths that divide a byte are kept, since PackInkLine
    // packs 8 / bits pixels into each byte.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
        return Refuse(kMkprint, std::cerr, "--bits wants 1, 2, 4 or 8, not " + std::to_string(bits));
    if (desc.kind == PrintHeaderKind::General && (header == 48 || header == 152 || header == 280))
        return Refuse(kMkprint, std::cerr, "header sizes 48, 152 and 280 have layouts of their own");

    Picture picture;
    const bool fromPicture = args.Has("input");
    const std::string pattern = args.Get("pattern", "bars");
    // A picture replaces --width, --height and --planes, which were still range-checked above;
    // grey gives 1 plane, RGB 4.
    if (fromPicture) {
        std::string error;
        if (!ReadNetpbm(args.Get("input"), picture, error)) {
            std::fprintf(stderr, "mkprint: %s\n", error.c_str());
            return kExitFailed;
        }
        width = picture.width;
        height = picture.height;
        planes = InkPlaneCount(picture);
    } else {
        // Asking for one pixel shows whether the pattern name is known before the file is started.
        uint8_t probe;
        if (!PatternInk(pattern, 0, 0, 0, probe)) return Refuse(kMkprint, std::cerr, "unknown --pattern " + pattern);
    }
    // Each plane line rounds up to whole bytes, then counts once per line and plane: 1500 pixels
    // at 1 bit give (1500 + 7) / 8 = 188 bytes, 16 pixels at 2 bits give 4. The header is not
    // counted.
    const uint64_t raster = (static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 7) / 8 *
                            static_cast<uint64_t>(height) * static_cast<uint64_t>(planes);
    if (raster > kMaxRasterBytes)
        return Refuse(kMkprint, std::cerr,
                      "a raster of " + std::to_string(raster) + " bytes is more than the 2 GiB mkprint writes");
    // 280-byte files are told by their X resolution, 152-byte files by their width (their first words).
    const PrintHeaderFormat& format = HeaderFormatOf(desc.kind);
    // A 280-byte header's X resolution is tested against the format's range; every other kind
    // tests its width. A firstWordHigh of 0 means no range, and a value outside the range only
    // earns a note, so the file is still written.
    const long long first = desc.kind == PrintHeaderKind::Header280 ? xdpi : width;
    if (format.firstWordHigh != 0 && (first < format.firstWordLow || first > format.firstWordHigh))
        std::fprintf(stderr, "mkprint: note: %u-byte files are recognised by %s of %u to %u\n", format.size,
                     desc.kind == PrintHeaderKind::Header280 ? "an X resolution" : "a width", format.firstWordLow,
                     format.firstWordHigh);
    // Each value fits its field because of the ranges checked above.
    desc.signature = static_cast<uint32_t>(sig);
    desc.headerSize = static_cast<uint32_t>(header);
    desc.width = static_cast<int32_t>(width);
    desc.height = static_cast<int32_t>(height);
    desc.planes = static_cast<int32_t>(planes);
    desc.bitsPerPixel = static_cast<int32_t>(bits);
    desc.xDpi = static_cast<int32_t>(xdpi);
    desc.yDpi = static_cast<int32_t>(ydpi);
    desc.extra = static_cast<uint32_t>(extra);
    // Taken after every field is set, and passed to PackInkLine as the byte count of each packed
    // line.
    const int32_t bpl = BytesPerLineOf(desc);

    // One ink value per pixel, refilled for every line and plane the writer asks for.
    std::vector<uint8_t> ink(static_cast<size_t>(width));
    // Called with line y, plane p and the buffer to fill. Picture planes 0 to 3 are cyan, magenta,
    // yellow and black; a pattern serves any plane up to 15. The dither row follows y.
    const bool ok = WritePrintFile(output, desc, [&](int y, int p, uint8_t* out) {
        for (int x = 0; x < width; ++x) {
            if (fromPicture)
                ink[static_cast<size_t>(x)] = InkAt(picture, x, y, p);
            else
                PatternInk(pattern, x, y, p, ink[static_cast<size_t>(x)]);
        }
        // PackInkLine clears all bpl bytes first, so the pad bits after the last pixel are zero.
        PackInkLine(ink, y, static_cast<int>(bits), out, bpl);
    });
    if (!ok) {
        std::fprintf(stderr, "mkprint: cannot write %s\n", output.c_str());
        return kExitFailed;
    }
    // The size is read from disk with the header included, or 0 if it cannot be read.
    std::printf("mkprint: wrote %s: %s, %lld x %lld pixels, %lld plane%s of %lld bit%s, %lld bytes\n", output.c_str(),
                format.name, width, height, planes, planes == 1 ? "" : "s", bits, bits == 1 ? "" : "s",
                static_cast<long long>(FileSizeOf(output).value_or(0)));
    return kExitOk;
}

} // namespace

// Run gets the tool table and Make, and its result is the exit status.
int main(int argc, char** argv)
{
    return Run(kMkprint, argc, argv, Make);
}
