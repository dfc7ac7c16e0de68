/*
 * Tests the picture code directly and mkprint run as its own process. The unit tests feed
 * hand-made Netpbm bytes and check the ink and packed bits that come out. The process tests write
 * descriptions and print files, open them again through CImgDataSrc, and check that each refused
 * command leaves one line of text and no file. They also compare the shipped RIP descriptions with
 * DefaultRipDescriptions.
 */
#include "tools/mkprint/internal/picture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/pellow/writers/rdv_writer.h"
#include "tools/cli/testing/run_tool.h"

#include <sys/stat.h>

namespace {

// No terminating zero is copied, so the vector holds exactly the file's bytes.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// std::system returns a wait status rather than the exit code, so callers test only for zero or
// non-zero.
int RunMkprint(const std::string& args)
{
    return std::system((std::string(MKPRINT_EXE) + " " + args).c_str());
}

} // namespace

TEST(Picture, InkFromGreyAndColour)
{
    Picture p;
    std::string error;
    // 3 x 1 RGB: white, pure cyan, black; with a comment in the header.
    std::vector<uint8_t> ppm = Bytes("P6\n# made by hand\n3 1\n255\n");
    const uint8_t px[] = {255, 255, 255, 0, 255, 255, 0, 0, 0};
    ppm.insert(ppm.end(), px, px + 9);
    ASSERT_TRUE(ParseNetpbm(ppm, p, error)) << error;
    ASSERT_EQ(InkPlaneCount(p), 4);
    // With max the largest of R, G and B: white has no ink, cyan (0,255,255) gives cyan 255 alone,
    // and black gives black 255 alone.
    const uint8_t expected[3][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}};
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(InkAt(p, x, 0, c), expected[x][c]) << x << "/" << c;

    // maxval 65535 means two big-endian bytes a sample: 0xFFFF scales to 255 and inverts to no
    // ink, while 0x0000 gives full ink.
    std::vector<uint8_t> pgm = Bytes("P5 2 1 65535 ");
    const uint8_t grey[] = {0xFF, 0xFF, 0x00, 0x00};
    pgm.insert(pgm.end(), grey, grey + 4);
    ASSERT_TRUE(ParseNetpbm(pgm, p, error)) << error;
    ASSERT_EQ(InkPlaneCount(p), 1);
    EXPECT_EQ(InkAt(p, 0, 0, 0), 0);
    EXPECT_EQ(InkAt(p, 1, 0, 0), 255);

    // Samples above the header's maximum are full scale (white, no ink), 8-bit and 16-bit alike.
    pgm = Bytes("P5 2 1 100 ");
    // With maxval 100, 200 is held at 100 and gives ink 0; 50 scales to 127 by whole-number
    // division, giving ink 128.
    pgm.insert(pgm.end(), {200, 50});
    ASSERT_TRUE(ParseNetpbm(pgm, p, error)) << error;
    EXPECT_EQ(InkAt(p, 0, 0, 0), 0);
    EXPECT_EQ(InkAt(p, 1, 0, 0), 128);
    // maxval 300 takes two-byte samples, so 0xFFFF is 65535, held at 300, and gives ink 0.
    pgm = Bytes("P5 1 1 300 ");
    pgm.insert(pgm.end(), {0xFF, 0xFF});
    ASSERT_TRUE(ParseNetpbm(pgm, p, error)) << error;
    EXPECT_EQ(InkAt(p, 0, 0, 0), 0);
}

TEST(Picture, DamagedPicturesAreRefused)
{
    Picture p;
    std::string error;
    // In order: too short for the magic, plain P3, zero width, 2 of 4 samples, maxval over 65535,
    // and a sign where a digit must be.
    for (const char* text : {"", "P3 1 1 255 x", "P5 0 1 255 ", "P5 2 2 255 ab", "P6 1 1 70000 abc", "P5 -1 1 255 "})
        EXPECT_FALSE(ParseNetpbm(Bytes(text), p, error)) << text;
}

TEST(Picture, PackingKeepsFullAndEmptyInkAndSplitsLevels)
{
    std::vector<uint8_t> out(2);
    // Full ink at one bit scales to exactly level 1 with no remainder, so every bit is set on any
    // dither row.
    PackInkLine(std::vector<uint8_t>(16, 255), 0, 1, out.data(), 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0xFF}));
    PackInkLine(std::vector<uint8_t>(16, 0), 3, 1, out.data(), 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0}));
    // With 3 levels, 85 * 3 * 16 / 255 = 16 gives level 1 with remainder 0, 170 gives level 2 and
    // 255 level 3, packed leftmost first as 00 01 10 11.
    PackInkLine({0, 85, 170, 255}, 0, 2, out.data(), 1);
    EXPECT_EQ(out[0], 0b00011011);
    PackInkLine({7, 200}, 0, 8, out.data(), 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{7, 200}));
    // Half ink at one bit: half of a 4 x 4 dither cell is set.
    int set = 0;
    for (int y = 0; y < 4; ++y) {
        PackInkLine(std::vector<uint8_t>(8, 128), y, 1, out.data(), 1);
        set += __builtin_popcount(out[0] & 0xF0);
    }
    EXPECT_EQ(set, 8);
}

// Installs the shipped descriptions plus two made by the tool, then writes one file of each kind
// and opens it back through the image source.
TEST(Mkprint, EveryKindOpensThroughTheImageSource)
{
    CTestFolder folder;
    ASSERT_EQ(RunMkprint("--rip-defaults " + folder.RipFolder()), 0);
    ASSERT_EQ(RunMkprint("--rdv " + folder.RipFolder() +
                         "gen.rdv --signature 0x47454E31 --header-size 48 --ext gen "
                         "--name Generic"),
              0);
    ASSERT_EQ(RunMkprint("--rdv " + folder.RipFolder() +
                         "gpf.rdv --signature 0x47454E32 --header-size 100 --ext gpf "
                         "--name General --tables40"),
              0);
    CImgDataSrc probe;
    probe.Init(folder.Home().c_str());
    ASSERT_EQ(CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str()), 1);

    // The first 16 pixels are (0,255,255), pure cyan; the next 16 are black.
    std::vector<uint8_t> ppm = Bytes("P6 16 2 255\n");
    for (int i = 0; i < 32; ++i) { // line 0 pure cyan, line 1 pure black
        const uint8_t px[3] = {0, static_cast<uint8_t>(i < 16 ? 255 : 0), static_cast<uint8_t>(i < 16 ? 255 : 0)};
        ppm.insert(ppm.end(), px, px + 3);
    }
    folder.AddBytes("pic.ppm", ppm);
    struct Case
    {
        const char* args;
        const char* file;
        uint32_t signature;
        int width, height, planes, bpl;
    };
    // 16 pixels take 2 bytes at 1 bit, 4 at 2 bits and 16 at 8 bits; 1500 pixels at 1 bit take
    // 188.
    const Case cases[] = {
        {"--kind own --input PIC", "o.prt", kSigOwnHeader, 16, 2, 4, 2},
        {"--kind generic --input PIC --bits 2", "g.gen", 0x47454E31, 16, 2, 4, 4},
        {"--kind 280 --input PIC --xdpi 720", "t.prn", kSigHeader280, 16, 2, 4, 2},
        {"--kind 152 --pattern checker --width 1500 --height 3 --planes 2", "f.prc", kSigHeader152, 1500, 3, 2, 188},
        {"--kind general --signature 0x47454E32 --header-size 100 --input PIC --bits 8", "l.gpf", 0x47454E32, 16, 2, 4,
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string args = c.args;
        const size_t at = args.find("PIC");
        if (at != std::string::npos) args.replace(at, 3, folder.Path("pic.ppm"));
        ASSERT_EQ(RunMkprint(args + " " + folder.Path(c.file)), 0);
        CImgDataSrc src;
        src.Init(folder.Home().c_str());
        // A fresh source for each file, so nothing carries over from the kind opened before.
        ASSERT_EQ(src.OpenImg(folder.Path(c.file).c_str(), 1), 1) << ImageOpenErrorText(src.GetOpenError());
        const tag_PRT_IMAGE_INFO& info = *src.GetImageInfo();
        EXPECT_EQ(info.dwSignature, c.signature);
        EXPECT_EQ(info.nWidth, c.width);
        EXPECT_EQ(info.nHeight, c.height);
        EXPECT_EQ(info.nPlanes, c.planes);
        EXPECT_EQ(info.nBytesPerLine, c.bpl);
        std::vector<uint8_t> line(static_cast<size_t>(c.bpl));
        // Full ink packs to all ones at 1, 2 and 8 bits alike (level 1, 3 or 255), so a full line
        // reads 0xFF whichever --bits the case uses.
        if (c.planes == 4) {
            // Line 0 is all cyan (plane 0 full, black empty); line 1 all black.
            ASSERT_EQ(src.GetLineData(line.data(), 0, 0, 0), 1);
            EXPECT_EQ(line, std::vector<uint8_t>(line.size(), 0xFF));
            ASSERT_EQ(src.GetLineData(line.data(), 0, 3, 0), 1);
            EXPECT_EQ(line, std::vector<uint8_t>(line.size(), 0));
            ASSERT_EQ(src.GetLineData(line.data(), 1, 3, 0), 1);
            EXPECT_EQ(line, std::vector<uint8_t>(line.size(), 0xFF));
        } else {
            // Checker of 8-pixel squares: one byte of ink, one without; the second plane is the opposite.
            ASSERT_EQ(src.GetLineData(line.data(), 0, 0, 0), 1);
            EXPECT_EQ(line[0], 0x00);
            EXPECT_EQ(line[1], 0xFF);
            ASSERT_EQ(src.GetLineData(line.data(), 0, 1, 0), 1);
            EXPECT_EQ(line[0], 0xFF);
        }
    }
    EXPECT_NE(RunMkprint("--kind own --input " + folder.Path("missing.ppm") + " " + folder.Path("x.prt")), 0);
    EXPECT_NE(RunMkprint("--kind general --header-size 152 " + folder.Path("x.gpf")), 0);
}

TEST(Mkprint, CommandLineIsCheckedBeforeAnythingIsWritten)
{
    using toolcli::testing::RunTool;
    using toolcli::testing::StartsWith;
    CTestFolder folder;
    folder.AddBytes("pic.pgm", Bytes("P5 2 1 255 ab"));
    const std::string out = folder.Path("o.prt");
    struct Case
    {
        std::string args;
        int exit;
        const char* says; // the first words of what the tool says
    };
    const Case cases[] = {
        {"--help", 0, "usage: mkprint [OPTION]... OUTPUT"},
        {"--widht 10 " + out, 2, "mkprint: unknown option --widht (see mkprint --help)"},
        {"-w 10 " + out, 2, "mkprint: unknown option -w "},
        {"--width", 2, "mkprint: option --width needs a value"},
        {"--tables40=1 " + out, 2, "mkprint: option --tables40 takes no value"},
        {"", 2, "mkprint: no OUTPUT named"},
        {out + " " + out + ".2", 2, "mkprint: one OUTPUT only"},
        {"--width 1000001 " + out, 2, "mkprint: --width wants a whole number from 1 to 1000000, not \"1000001\""},
        {"--height 0 " + out, 2, "mkprint: --height wants a whole number from 1 to 1000000"},
        {"--width 12x " + out, 2, "mkprint: --width wants a whole number"},
        {"--planes 16 " + out, 2, "mkprint: --planes wants a whole number from 1 to 15"},
        {"--bits 3 " + out, 2, "mkprint: --bits wants 1, 2, 4 or 8, not 3"},
        {"--signature 0x100000000 " + out, 2, "mkprint: --signature wants a whole number from 0 to 4294967295"},
        {"--width 1000000 --height 1000000 " + out, 2, "mkprint: a raster of 500000000000 bytes is more than"},
        {"--kind 281 " + out, 2, "mkprint: unknown --kind 281"},
        {"--pattern stripes " + out, 2, "mkprint: unknown --pattern stripes"},
        {"--kind general --header-size 152 " + out, 2, "mkprint: header sizes 48, 152 and 280"},
        {"--rdv " + folder.Path("x.rdv"), 2, "mkprint: a description needs --ext"},
        {"--rdv " + folder.Path("x.rdv") + " --ext x " + out, 2, "mkprint: no operand goes with --rdv"},
        {"--input " + folder.Path("missing.pgm") + " " + out, 1, "mkprint: picture "},
        {"--input " + folder.Home() + " " + out, 1, "mkprint: picture "},
    };
    for (const Case& c : cases) {
        const auto run = RunTool(MKPRINT_EXE, c.args);
        EXPECT_EQ(run.exit, c.exit) << c.args << "\n" << run.output;
        EXPECT_TRUE(StartsWith(run.output, c.says)) << c.args << "\n" << run.output;
        if (c.exit != 0) {
            EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line: " << run.output;
        }
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
    }

    // The help names every option with its default.
    const std::string help = RunTool(MKPRINT_EXE, "--help").output;
    // Each option must start a help line, indented two spaces and followed by a space.
    for (const char* option :
         {"--kind KIND", "--signature N", "--header-size N", "--input PICTURE", "--pattern NAME", "--width N",
          "--height N", "--planes N", "--bits N", "--xdpi N", "--ydpi N", "--extra N", "--rdv OUTPUT.rdv", "--ext EXT",
          "--name NAME", "--driver FILE", "--tables40", "--rip-defaults FOLDER"})
        EXPECT_NE(help.find("\n  " + std::string(option) + " "), std::string::npos) << option;

    // Done: one line says what was written.
    const auto made = RunTool(MKPRINT_EXE, "--kind 152 --pattern ramp --width 1500 --height 2 --planes 1 " + out);
    // The line names the output, format, pixel size, plane and bit counts in the singular for 1,
    // and the size on disk.
    EXPECT_EQ(made.exit, 0) << made.output;
    EXPECT_EQ(made.output, "mkprint: wrote " + out + ": 152-byte header, 1500 x 2 pixels, 1 plane of 1 bit, " +
                               std::to_string(std::filesystem::file_size(out)) + " bytes\n");
    // With only --ext and --name, a description takes signature 0 and a 48-byte header.
    const auto described = RunTool(MKPRINT_EXE, "--rdv " + folder.Path("n.rdv") + " --ext nnn --name New");
    EXPECT_EQ(described.exit, 0) << described.output;
    EXPECT_EQ(described.output, "mkprint: wrote " + folder.Path("n.rdv") +
                                    ": RIP description \"New\" for .nnn files, signature "
                                    "0x00000000, 48-byte header\n");
}

TEST(Mkprint, PictureFromANamedPipeIsRefusedNotWaitedOn)
{
    CTestFolder folder;
    const std::string fifo = folder.Path("pipe.pgm");
    if (::mkfifo(fifo.c_str(), 0600) != 0) GTEST_SKIP() << "cannot make a named pipe here: " << std::strerror(errno);
    // Without the refusal the tool would wait for a writer that never comes; the time limit turns that into a
    // failure (exit 124) instead of a test that never ends.
    const auto run = toolcli::testing::RunTool("timeout 60 " + std::string(MKPRINT_EXE),
                                               "--input " + fifo + " " + folder.Path("o.prt"));
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.output, "mkprint: picture " + fifo + ": not a regular file\n");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("o.prt")));
}

// Every shipped file must equal the generated bytes exactly, read up to 4096 bytes, and parse as a
// RIP item.
TEST(RipDefaults, ShippedDescriptionsAreWhatTheGeneratorWrites)
{
    for (const auto& [name, bytes] : DefaultRipDescriptions()) {
        SCOPED_TRACE(name);
        const std::string path = std::string(PELLOW_RESOURCES_RIP) + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> shipped(4096);
        shipped.resize(std::fread(shipped.data(), 1, shipped.size(), f));
        std::fclose(f);
        EXPECT_EQ(shipped, bytes);
        tag_RIPITEM* item = CRipManager::ParseRsp(shipped.data(), shipped.size());
        ASSERT_NE(item, nullptr);
        FreeRipItem(item);
    }
}
