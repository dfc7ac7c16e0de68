// mkprint: writes print files of each header kind from a picture or a pattern, and RIP descriptions.
//
//   mkprint [--kind own|generic|280|152|general] [--signature N] [--header-size N]
//           [--input PICTURE.pgm|.ppm | --pattern bars|ramp|checker] [--width N] [--height N] [--planes N]
//           [--bits 1|2|4|8] [--xdpi N] [--ydpi N] [--extra N] OUTPUT
//   mkprint --rdv OUTPUT.rdv --signature N --header-size N --ext EXT --name NAME [--driver FILE] [--tables40]
//   mkprint --rip-defaults FOLDER      (the descriptions the program folder ships in Driver/RIP)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "imagesrc/pellow/writers/print_writer.h"
#include "imagesrc/pellow/writers/rdv_writer.h"
#include "tools/mkprint/picture.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: mkprint [--kind own|generic|280|152|general] [--signature N] [--header-size N]\n"
                 "               [--input PICTURE.pgm|.ppm | --pattern bars|ramp|checker] [--width N] [--height N]\n"
                 "               [--planes N] [--bits 1|2|4|8] [--xdpi N] [--ydpi N] [--extra N] OUTPUT\n"
                 "       mkprint --rdv OUTPUT.rdv --signature N --header-size N --ext EXT --name NAME\n"
                 "               [--driver FILE] [--tables40]\n"
                 "       mkprint --rip-defaults FOLDER\n");
    return 2;
}

bool Number(const std::map<std::string, std::string>& opts, const char* key, long& value)
{
    const auto it = opts.find(key);
    if (it == opts.end()) return true;
    char* end = nullptr;
    value = std::strtol(it->second.c_str(), &end, 0);
    if (!end || *end != '\0') {
        std::fprintf(stderr, "mkprint: %s wants a number, not \"%s\"\n", key, it->second.c_str());
        return false;
    }
    return true;
}

int RipDefaults(const std::string& folder)
{
    for (const auto& [name, bytes] : DefaultRipDescriptions()) {
        if (!WriteFileAtomic(folder + "/" + name, bytes)) {
            std::fprintf(stderr, "mkprint: cannot write %s/%s\n", folder.c_str(), name.c_str());
            return 1;
        }
    }
    return 0;
}

int Description(const std::string& out, const std::map<std::string, std::string>& opts, bool tables40)
{
    long sig = 0, header = 48;
    if (!Number(opts, "--signature", sig) || !Number(opts, "--header-size", header)) return 2;
    RdvLayout desc;
    desc.signature = static_cast<uint32_t>(sig);
    desc.headerSize = static_cast<uint32_t>(header);
    desc.name = opts.count("--name") ? opts.at("--name") : out;
    desc.ext = opts.count("--ext") ? opts.at("--ext") : "";
    desc.driver = opts.count("--driver") ? opts.at("--driver") : "";
    desc.magic = tables40 ? kRdvMagic40 : kRdvMagic72;
    desc.tables = IdentityTables(1, tables40 ? kRipTableEntries40 : kRipTableEntries);
    if (desc.ext.empty() || header < 4 || header > 280) {
        std::fprintf(stderr, "mkprint: a description needs --ext and a header size of 4 to 280\n");
        return 2;
    }
    return WriteFileAtomic(out, BuildRdv(desc)) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> opts;
    std::string output, rdv, ripDefaults;
    bool tables40 = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tables40") {
            tables40 = true;
        } else if (a == "--help" || a == "-h") {
            return Usage();
        } else if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc) return Usage();
            if (a == "--rdv")
                rdv = argv[++i];
            else if (a == "--rip-defaults")
                ripDefaults = argv[++i];
            else
                opts[a] = argv[++i];
        } else if (output.empty()) {
            output = a;
        } else {
            return Usage();
        }
    }
    if (!ripDefaults.empty()) return RipDefaults(ripDefaults);
    if (!rdv.empty()) return Description(rdv, opts, tables40);
    if (output.empty()) return Usage();

    PrintFileLayout desc;
    const std::string kind = opts.count("--kind") ? opts.at("--kind") : "own";
    const std::map<std::string, PrintHeaderKind> kinds = {{"own", PrintHeaderKind::Own48},
                                                          {"generic", PrintHeaderKind::Generic48},
                                                          {"280", PrintHeaderKind::Header280},
                                                          {"152", PrintHeaderKind::Header152},
                                                          {"general", PrintHeaderKind::General}};
    if (!kinds.count(kind)) return Usage();
    desc.kind = kinds.at(kind);
    long sig = 0x47454E31, header = 64, width = 0, height = 0, planes = 4, bits = 1, xdpi = 360, ydpi = 360, extra = 0;
    if (!Number(opts, "--signature", sig) || !Number(opts, "--header-size", header) ||
        !Number(opts, "--width", width) || !Number(opts, "--height", height) || !Number(opts, "--planes", planes) ||
        !Number(opts, "--bits", bits) || !Number(opts, "--xdpi", xdpi) || !Number(opts, "--ydpi", ydpi) ||
        !Number(opts, "--extra", extra))
        return 2;

    Picture picture;
    const bool fromPicture = opts.count("--input") != 0;
    const std::string pattern = opts.count("--pattern") ? opts.at("--pattern") : "bars";
    if (fromPicture) {
        std::string error;
        if (!ReadNetpbm(opts.at("--input"), picture, error)) {
            std::fprintf(stderr, "mkprint: %s\n", error.c_str());
            return 1;
        }
        width = picture.width;
        height = picture.height;
        planes = InkPlaneCount(picture);
    } else {
        uint8_t probe;
        if (!PatternInk(pattern, 0, 0, 0, probe)) {
            std::fprintf(stderr, "mkprint: unknown pattern \"%s\"\n", pattern.c_str());
            return 2;
        }
        if (width == 0) width = 1024;
        if (height == 0) height = 256;
    }
    if (width < 1 || height < 1 || planes < 1 || planes > 15 || (bits != 1 && bits != 2 && bits != 4 && bits != 8) ||
        xdpi < 1 || ydpi < 1 || header < 4 || header > 280) {
        std::fprintf(stderr, "mkprint: width, height, planes (1-15), bits (1, 2, 4, 8), resolutions or header size "
                             "out of range\n");
        return 2;
    }
    if (desc.kind == PrintHeaderKind::Header280 && (xdpi < 101 || xdpi > 1440))
        std::fprintf(stderr, "mkprint: note: 280-byte files are recognised by an X resolution of 101 to 1440\n");
    if (desc.kind == PrintHeaderKind::Header152 && (width < 1441 || width > 149999))
        std::fprintf(stderr, "mkprint: note: 152-byte files are recognised by a width of 1441 to 149999\n");
    if (desc.kind == PrintHeaderKind::General && (header == 48 || header == 152 || header == 280)) {
        std::fprintf(stderr, "mkprint: header sizes 48, 152 and 280 have layouts of their own\n");
        return 2;
    }
    desc.signature = static_cast<uint32_t>(sig);
    desc.headerSize = static_cast<uint32_t>(header);
    desc.width = static_cast<int32_t>(width);
    desc.height = static_cast<int32_t>(height);
    desc.planes = static_cast<int32_t>(planes);
    desc.bitsPerPixel = static_cast<int32_t>(bits);
    desc.xDpi = static_cast<int32_t>(xdpi);
    desc.yDpi = static_cast<int32_t>(ydpi);
    desc.extra = static_cast<uint32_t>(extra);
    const int32_t bpl = BytesPerLineOf(desc);

    std::vector<uint8_t> ink(static_cast<size_t>(width));
    const bool ok = WritePrintFile(output, desc, [&](int y, int p, uint8_t* out) {
        for (int x = 0; x < width; ++x) {
            if (fromPicture)
                ink[static_cast<size_t>(x)] = InkAt(picture, x, y, p);
            else
                PatternInk(pattern, x, y, p, ink[static_cast<size_t>(x)]);
        }
        PackInkLine(ink, y, static_cast<int>(bits), out, bpl);
    });
    if (!ok) {
        std::fprintf(stderr, "mkprint: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
