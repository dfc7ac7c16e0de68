// Each pattern's section file read by the pass processor's side-file reader, against the pattern's own image:
// every dotted line of a colour's plane must be given a direction and be printed in it by a head part of that
// colour, the passes must run in the directions the pattern means, and where a pattern sets the parts of a colour
// against each other each part must print dotted lines of its own, the parts in order along the feed (else the
// marks could not tell them apart).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/rip_draw_tool.h"
#include "jobdriver/adjust/testing/pattern_fixture.h"
#include "passproc/phacontroller.h"

namespace {

struct Meant
{
    const char* what;
    PatternConfig config;
    unsigned type;
    int a;
    unsigned b;
    int c;
    void (*adjust)(tag_PRINT_PARAM&);
    // The direction of the first dotted line of the image.
    int firstDirection;
    // Whether the dotted lines are printed in both directions.
    bool bothDirections;
    // Colours (bit c for colour c) whose head parts, group by group and split part by split part, each print a band
    // of the image of their own further along the feed than the part before.
    unsigned ownBands;
    // The colour that prints the planes from the colour count on (a pattern's extra scale plane), or -1 when no
    // head of the machine prints them.
    int extraPlaneColour = -1;
    // Whether plane c (below the colour count) is printed by colour c's heads alone. The banded pattern moves
    // rows between planes by band (its reference and joint marks sit in the first plane of a band), so only its
    // directions are checked here.
    bool planesAreColours = true;
};

PatternConfig SectionConfig(unsigned colours, unsigned groups, unsigned splits, unsigned jets, unsigned jetRate = 1,
                            float yDpi = 360.0f, unsigned directionSwap = 0)
{
    PatternConfig config;
    config.colours = colours;
    config.groups = groups;
    config.splits = splits;
    config.jets = jets;
    config.jetRate = jetRate;
    config.yDpi = yDpi;
    config.directionSwap = directionSwap;
    return config;
}

void TwoBands(tag_PRINT_PARAM& p)
{
    for (int c = 4; c < 8; ++c)
        p.nHeadYOffset[c][0] = 48 * 64; // one band further along the feed
}

void SecondColourOneBandOn(tag_PRINT_PARAM& p)
{
    p.nHeadYOffset[1][0] = 48 * 64;
}

const Meant kMeant[] = {
    {"vertical step, one direction", SectionConfig(2, 1, 1, 64), 1, 0, 0, 0, nullptr, 0, false, 0},
    {"vertical step, both directions, two groups, jet rate 2", SectionConfig(2, 2, 2, 64, 2, 720.0f), 1, -1, 0, 0,
     nullptr, 0, true, 0},
    {"vertical step, second direction only", SectionConfig(2, 1, 1, 64), 1, 1, 0, 0, nullptr, 1, false, 0},
    {"step line, one pass", SectionConfig(2, 1, 1, 32, 1, 300.0f), 2, 0, 0, 1, nullptr, 0, false, 0},
    {"step line, two groups", SectionConfig(2, 2, 1, 64), 2, 0, 0, 1, nullptr, 0, false, 0},
    {"bidirectional", SectionConfig(2, 1, 1, 48), 4, 0, 1, 0, nullptr, 0, true, 0},
    {"bidirectional, jet rate 2", SectionConfig(2, 1, 1, 128, 2, 720.0f), 4, 0, 1, 0, nullptr, 0, true, 0},
    {"bidirectional type 7, five splits, direction swap", SectionConfig(2, 1, 5, 64, 1, 360.0f, 1), 7, 0, 2, 0, nullptr,
     1, true, 0},
    {"head Y offset, two groups", SectionConfig(2, 2, 1, 64, 1, 60.0f), 5, 0, 0, 0, nullptr, 0, false, 0b10, 0},
    {"head Y offset, two groups, jet rate 2", SectionConfig(2, 2, 1, 64, 2), 5, 0, 0, 0, nullptr, 0, false, 0b10, 0},
    {"colour offset, two splits", SectionConfig(2, 1, 2, 64), 3, 0, 0, 0, nullptr, 0, false, 0b10},
    {"colour offset, two groups, reverse", SectionConfig(2, 2, 1, 64), 3, 1, 0, 0, nullptr, 1, false, 0b10},
    {"colour offset, two groups of two splits, jet rate 2", SectionConfig(2, 2, 2, 64, 2), 3, 0, 0, 0, nullptr, 0,
     false, 0b10},
    {"colour offset type 6, two splits", SectionConfig(2, 1, 2, 64), 6, 0, 0, 0, nullptr, 0, false, 0},
    {"banded colour offset", SectionConfig(2, 1, 1, 64), 8, 0, 0, 0, SecondColourOneBandOn, 0, false, 0, -1, false},
    {"banded colour offset, eight colours in two bands", SectionConfig(8, 1, 1, 64), 8, 0, 0, 0, TwoBands, 0, false, 0,
     -1, false},
    {"banded colour offset, two groups of two splits, reverse", SectionConfig(2, 2, 2, 64), 8, 1, 0, 0, nullptr, 1,
     false, 0, -1, false},
};

bool Dotted(const AdjImage& image, int line, int plane)
{
    const uint8_t* p = image.Plane(line, plane);
    for (int i = 0; i < image.planeBytes; ++i)
        if (p[i]) return true;
    return false;
}

TEST(AdjustSectionReadBackTest, EachDottedLineIsPrintedByItsColourInTheMeantDirection)
{
    for (const Meant& m : kMeant) {
        SCOPED_TRACE(m.what);
        CPatternFolder folder;
        auto param = MakeParam(m.config);
        if (m.adjust) m.adjust(*param);
        auto opt = MakeHeadOpt();
        CStubTextRaster stub;
        CRipDrawTool tool(&stub);
        CAdjPatternGen gen(&tool);
        gen.SetParam(param.get());
        gen.Init(720.0f, opt.get(), folder.Home().c_str());
        const std::string path = gen.Generate(m.type, m.a, m.b, m.c);
        ASSERT_FALSE(path.empty());
        const AdjImage image = AdjImage::Read(path);
        ASSERT_TRUE(image.SizeMatches());
        const int C = int(m.config.colours), G = int(m.config.groups), S = int(m.config.splits);
        ASSERT_GE(image.planes, C);

        CPHAController reader;
        reader.SetHeadCmb(C, G, S);
        ASSERT_EQ(reader.LoadCtlFile((path + ".ini").c_str(), 1.0f), 1);
        EXPECT_EQ(reader.CombinationIndex(), 0);
        // No rule names a head part the machine does not have.
        for (const auto& [key, ranges] : reader.FilledLineMasks()) {
            EXPECT_EQ(key[0], 0);
            EXPECT_LT(key[1], C);
            EXPECT_LT(key[2], G);
            EXPECT_LT(key[3], S);
        }

        // Per colour and part (group-major), the first dotted line that part alone prints.
        std::vector<std::vector<int>> ownFirst(size_t(C), std::vector<int>(size_t(G * S), INT_MAX));
        int first = -1;
        std::set<int> directions;
        for (int n = 0; n < image.lines; ++n) {
            for (int plane = 0; plane < image.planes; ++plane) {
                const int c = plane < C ? plane : m.extraPlaneColour;
                if (c < 0 || !Dotted(image, n, plane)) continue;
                const int d = reader.GetPassDir(n);
                ASSERT_TRUE(d == 0 || d == 1) << "line " << n << " plane " << plane << " has no direction";
                if (first < 0) first = d;
                directions.insert(d);
                if (!m.planesAreColours) continue;
                int parts = 0, part = -1;
                for (int g = 0; g < G; ++g)
                    for (int s = 0; s < S; ++s)
                        if (reader.CheckLineMask(n, c, g, s, d)) {
                            ++parts;
                            part = g * S + s;
                        }
                ASSERT_GE(parts, 1) << "line " << n << " plane " << plane << " is printed by no head part";
                if (parts == 1) {
                    int& own = ownFirst[size_t(c)][size_t(part)];
                    own = std::min(own, n);
                }
            }
        }
        for (int c = 0; c < C; ++c) {
            if (!(m.ownBands & (1u << c))) continue;
            for (int part = 0; part < G * S; ++part) {
                EXPECT_NE(ownFirst[size_t(c)][size_t(part)], INT_MAX) << "colour " << c << " part " << part;
                if (part > 0) {
                    EXPECT_GT(ownFirst[size_t(c)][size_t(part)], ownFirst[size_t(c)][size_t(part - 1)]);
                }
            }
        }
        EXPECT_EQ(first, m.firstDirection);
        EXPECT_EQ(directions.size(), m.bothDirections ? 2u : 1u);
    }
}

// A generator killed at any moment leaves the image of one generation and the section file of another only in a
// form the reader refuses: each file is whole, and the pair is taken only when both are of one generation.
TEST(AdjustSectionReadBackTest, AGeneratorKilledAtAnyMomentLeavesNoMismatchedPairTheReaderTakes)
{
    CPatternFolder folder;
    auto opt = MakeHeadOpt();
    CStubTextRaster stub;
    CRipDrawTool tool(&stub);
    CAdjPatternGen gen(&tool);
    // Two generations of the head Y offset pattern that differ in both files (the image height and the ranges).
    const std::unique_ptr<tag_PRINT_PARAM> params[2] = {MakeParam(SectionConfig(2, 2, 1, 64, 1, 60.0f)),
                                                        MakeParam(SectionConfig(2, 2, 1, 64, 1, 90.0f))};
    const auto generate = [&](int g) {
        gen.SetParam(params[g].get());
        gen.Init(720.0f, opt.get(), folder.Home().c_str());
        return gen.Generate(5, 0, 0, 0);
    };
    std::string path;
    std::vector<uint8_t> images[2], sections[2];
    const auto start = std::chrono::steady_clock::now();
    for (int g = 0; g < 2; ++g) {
        path = generate(g);
        ASSERT_FALSE(path.empty());
        images[g] = ReadBytes(path);
        sections[g] = ReadBytes(path + ".ini");
    }
    // The kills land anywhere within about two generations' time (not a measure of speed: only where they land).
    const auto window = std::max<long long>(
        1, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    ASSERT_NE(images[0], images[1]);
    ASSERT_NE(sections[0], sections[1]);

    std::mt19937_64 random(20261215);
    int mixed = 0;
    const int kills = 32;
    for (int kill = 0; kill < kills; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int g = kill % 2;; g ^= 1)
                if (generate(g).empty()) ::_exit(1);
        }
        ::usleep(useconds_t(random() % uint64_t(window)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the generator stopped on its own";

        const std::vector<uint8_t> image = ReadBytes(path), section = ReadBytes(path + ".ini");
        const int imageOf = image == images[0] ? 0 : image == images[1] ? 1 : -1;
        const int sectionOf = section == sections[0] ? 0 : section == sections[1] ? 1 : -1;
        ASSERT_GE(imageOf, 0) << "kill " << kill << ": the image is of no generation";
        ASSERT_GE(sectionOf, 0) << "kill " << kill << ": the section file is of no generation";
        CPHAController reader;
        reader.SetHeadCmb(2, 2, 1);
        const int taken = reader.LoadCtlFile((path + ".ini").c_str(), 1.0f);
        EXPECT_EQ(taken, imageOf == sectionOf ? 1 : 0) << "kill " << kill;
        mixed += imageOf != sectionOf;
    }
    std::printf("%d of %d kills left files of two generations, each pair refused\n", mixed, kills);
}

} // namespace
