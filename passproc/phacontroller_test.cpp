/*
 * Checks how CPHAController reads side-file text and answers queries. A table of texts is loaded
 * in turn into one controller, and every readable value is compared with the case. Further tests
 * scale print lines into image lines and load real files, some of which must be refused. They also
 * feed random text built from the grammar's characters and hold a stamped file against the image
 * beside it.
 */
#include "passproc/phacontroller.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <map>
#include <tuple>

#include "passproc/testing/scratch_folder.h"

namespace {

using Range = CPHAController::Range;
using Key = std::tuple<int, int, int, int, int>; // combination, row, stacked, line, direction

// Every line-mask list that holds ranges, and a check that the lookup agrees with the list of them.
std::map<Key, std::vector<Range>> FilledMasks(const CPHAController& c)
{
    // Keyed by tuple, so one EXPECT_EQ compares every filled list with a case's map.
    std::map<Key, std::vector<Range>> out;
    for (const auto& [k, list] : c.FilledLineMasks()) {
        EXPECT_EQ(*c.LineMaskList(k[0], k[1], k[2], k[3], k[4]), list);
        out[{k[0], k[1], k[2], k[3], k[4]}] = list;
    }
    return out;
}

// The defaults match what a load resets to (rate 1, everything else 0), so a case lists only the
// values its text changes.
struct Case
{
    const char* name;
    std::string text;
    std::vector<Range> dir0, dir1;
    std::map<Key, std::vector<Range>> masks;
    int combination = 0;
    float rate = 1.0f;
    int control = 0;
    int reLines = 0;
};

TEST(PHAController, SideFileLinesGiveTheirRules)
{
    // In the first case, the pieces "0", " 1" and " 0" are trimmed before their commas, but the
    // last, " 2", is not and fails as an integer. The three keys leave the nozzle line at 0 and
    // fill both directions. In the key-piece case, "{,1}" skips its empty first piece and reads 1,
    // and "{-}" is read as 0.
    const Case cases[] = {
        {"blanks after the commas: the last piece is no integer, three keys",
         "[PHLMASK]\n{0, 1, 0, 2}=<0~99>",
         {},
         {},
         {{{0, 1, 0, 0, 0}, {{0, 99}}}, {{0, 1, 0, 0, 1}, {{0, 99}}}}},
        {"a reversed range and a list, in order", "[PDIR]\n{1}=<200~100><5,7>", {}, {{100, 200}, {5, 5}, {7, 7}}},
        {"five keys name one direction",
         "[PHLMASK]\n{1,2,3,4,1}=<10~20>\n{7,15,7,15,0}=<3>",
         {},
         {},
         {{{1, 2, 3, 4, 1}, {{10, 20}}}, {{7, 15, 7, 15, 0}, {{3, 3}}}}},
        {"six keys, nine keys, key 2 at 16, a negative key, direction 2: ignored",
         "[PHLMASK]\n{0,1,0,2,1,0}=<1~2>\n{0,0,0,0,0,0,0,0,0}=<1>\n{0,16}=<1~2>\n{-1}=<1>\n{0,0,0,0,2}=<1>"},
        {"lines with one key add up", "[PDIR]\n{0}=<1>\n{1}=<4>\n{0}=<2~3>", {{1, 1}, {2, 3}}, {{4, 4}}},
        {"direction keys other than 0 and 1, or more than one", "[PDIR]\n{2}=<1>\n{0,1}=<2>\n{-1}=<3>\n{}=<4>", {}, {}},
        {"key pieces: trailing comma, empty first piece, lone minus",
         "[PDIR]\n{0,}=<1>\n{,1}=<2>\n{-}=<3>",
         {{1, 1}, {3, 3}},
         {{2, 2}}},
        {"the last key piece is not trimmed; no closing brace", "[PDIR]\n{ 0}=<1>\n{0 }=<2>\n{0=<3>", {}, {}},
        {"range groups: empty pieces end a group, junk between groups",
         "[PDIR]\n{0}=<1,,2><3>x<x,4>\n{1}=<>< 5><5~><-3~-7><1~2~3>",
         {{1, 1}, {3, 3}, {4, 4}},
         {{-7, -3}}},
        {"a '>' before the next '<' or a missing '>' ends the groups; no '=' no ranges",
         "[PDIR]\n{0}=>x<5>\n{0}=<6\n{0}<7>\n{1}=<8>>x<9>",
         {},
         {{8, 8}}},
        {"integers beyond int are not integers",
         "[PDIR]\n{0}=<99999999999><2147483648><-2147483649><2147483647><-2147483648><000000000012>",
         {{2147483647, 2147483647}, {INT_MIN, INT_MIN}},
         {}},
        {"head combination of this machine, the last one standing",
         "[PHCMB]\n{6,1,2}=3\n{4,1,2}=5\n{6,1,2}= 6 \n{6,1,2}=x\n{6,1}=7",
         {},
         {},
         {},
         6},
        {"combination values out of 0 to 7 give 0", "[PHCMB]\n{6,1,2}=3\n{6,1,2}=9", {}, {}, {}, 0},
        {"a negative combination value gives 0", "[PHCMB]\n{6,1,2}=3\n{6,1,2}=-2", {}, {}, {}, 0},
        {"an empty combination value is 0", "[PHCMB]\n{6,1,2}=4\n{6,1,2}=", {}, {}, {}, 0},
        {"step rate: small letters and a blank", "[PSTPRATE]\n{rate}= 0.5", {}, {}, {}, 0, 0.5f},
        {"step rate 0 with a trailing blank", "[pstprate]\n{RATE}=0 ", {}, {}, {}, 0, 0.0f},
        {"step rate: a key with a blank, no '=', no number",
         "[PSTPRATE]\n{ RATE}=0.5\n{RATE}\n{RATE}=nan\n{RATE}=1e999",
         {},
         {},
         {},
         0,
         1.0f},
        {"control value and repeat lines read as far as they are digits",
         "[PCTL]\n{ctlval}=  12abc\n[PIMGUNIT]\n{Re_Lines}=150\n{RE_LINE}=7",
         {},
         {},
         {},
         0,
         1.0f,
         12,
         150},
        {"a control value beyond int is held at its limit",
         "[PCTL]\n{CTLVAL}=99999999999",
         {},
         {},
         {},
         0,
         1.0f,
         INT_MAX},
        {"headers with blanks or without their bracket select nothing, names without regard to case",
         "[ PDIR ]\n{0}=<1>\n[PDIR\n{0}=<2>\n[pDir]\n{0}=<3>\n[OTHER]\n{0}=<4>\n[]\n{0}=<5>",
         {{3, 3}},
         {}},
        {"comments, blanks, carriage returns and data before any header",
         "{0}=<1>\r\n; [PDIR]\r\n[PDIR] ; the directions\r\n   {0}=<2~3> ; <5~6>\r\n\t\r\n{1}=<9>\r",
         {{2, 3}},
         {{9, 9}}},
        {"a zero byte ends the line", std::string("[PDIR]\n{0}=<1>\0<2>\n{1}=<3>", 26), {{1, 1}}, {{3, 3}}},
    };
    CPHAController c;
    // The [PHCMB] cases name 6,1,2 to match this machine: 3 and then 6 (trimmed) are taken, while
    // {4,1,2}, the value x and the two-key line change nothing.
    c.SetHeadCmb(6, 1, 2);
    // The zero-byte case gives the length 26 because the pointer constructor of std::string would
    // stop at the zero.
    for (const Case& k : cases) {
        // Each load resets first, so no case sees the rules of the one before.
        c.LoadCtlText(k.text, 1.0f);
        // In the range-group case, "<1,,2>" stops at its empty piece after 1, and "< 5>" fails on
        // its blank. "<5~>" has an empty bound, and "<1~2~3>" reads "2~3" as a bound; only
        // "<-3~-7>" reaches direction 1, as {-7, -3}.
        EXPECT_EQ(c.DirectionList(0), k.dir0) << k.name;
        EXPECT_EQ(c.DirectionList(1), k.dir1) << k.name;
        EXPECT_EQ(FilledMasks(c), k.masks) << k.name;
        // A value outside 0 to 7 sets 0 rather than keeping the 3 read before it, and an empty
        // value trims to the empty text, read as 0.
        EXPECT_EQ(c.CombinationIndex(), k.combination) << k.name;
        // "{ RATE}" keeps its blank and names no key, while nan and 1e999 (infinite once read) are
        // refused, so the rate stays 1.
        EXPECT_EQ(c.GetStepRate(), k.rate) << k.name;
        // strtol reads 12 from "  12abc", stopping at the letter, and 99999999999 is clamped to
        // INT_MAX.
        EXPECT_EQ(c.GetCtlVal(), k.control) << k.name;
        EXPECT_EQ(c.GetReLines(), k.reLines) << k.name;
    }
}

TEST(PHAController, QueriesScaleThePrintLine)
{
    CPHAController c;
    c.SetHeadCmb(2, 1, 2);
    c.LoadCtlText("[PDIR]\n{1}=<3>\n{0}=<10~20>\n{1}=<15~30>\n[PHCMB]\n{2,1,2}=1\n"
                  "[PHLMASK]\n{1,1,0,1,1}=<3~4>\n{0,0,0,0}=<0~100>",
                  0.5f);
    struct Query
    {
        int printLine;
        int dir;
        int mask; // CheckLineMask(printLine, 1, 0, 1, 1) of combination 1
    } queries[] = {
        {7, 1, 1},  {6, 1, 1},  {8, -1, 1}, {9, -1, 1}, {10, -1, 0}, {5, -1, 0},
        {30, 0, 0}, {41, 0, 0}, {42, 1, 0}, {61, 1, 0}, {62, -1, 0}, {-1, -1, 0},
    };
    for (const Query& q : queries) {
        EXPECT_EQ(c.GetPassDir(q.printLine), q.dir) << "print line " << q.printLine;
        EXPECT_EQ(c.CheckLineMask(q.printLine, 1, 0, 1, 1), q.mask) << "print line " << q.printLine;
        EXPECT_EQ(c.CheckLineMask(q.printLine, 1, 0, 1, 0), 0) << "the other direction has no rule";
    }
    // Combination 0's rules do not count once the machine selects combination 1.
    EXPECT_EQ(c.CheckLineMask(10, 0, 0, 0, 0), 0);
    // Out of the tables: no line printed.
    EXPECT_EQ(c.CheckLineMask(7, 16, 0, 1, 1), 0);
    // Direction 2 and row -1 also fall outside the tables: LineMaskList returns null and the check
    // answers 0.
    EXPECT_EQ(c.CheckLineMask(7, 1, 0, 1, 2), 0);
    EXPECT_EQ(c.CheckLineMask(7, -1, 0, 1, 1), 0);
}

TEST(PHAController, WithoutLineMaskRulesNothingPrints)
{
    CPHAController c;
    c.LoadCtlText("[PDIR]\n{0}=<0~1000>\n[PSTPRATE]\n{RATE}=0.8\n", 1.0f);
    // All 4,096 queries answer 0: without a [PHLMASK] line each lookup finds the shared empty
    // list, whatever the direction rules say.
    for (int row = 0; row < CPHAController::kHeadRows; ++row)
        for (int stacked = 0; stacked < CPHAController::kStacked; ++stacked)
            for (int line = 0; line < CPHAController::kLines; ++line)
                for (int d = 0; d < 2; ++d)
                    ASSERT_EQ(c.CheckLineMask(500, row, stacked, line, d), 0);
}

TEST(PHAController, FilesLoadAndEveryLoadReplacesTheRules)
{
    CScratchFolder folder;
    const std::string side = folder / "job.prn.ini";
    folder.Write("job.prn.ini", std::vector<uint8_t>{'[', 'P', 'D', 'I',  'R', ']', '\n', '{', '1', '}', '=',
                                                     '<', '4', '>', '\n', '[', 'P', 'C',  'T', 'L', ']', '\n',
                                                     '{', 'C', 'T', 'L',  'V', 'A', 'L',  '}', '=', '3'});
    CPHAController& c = ThePHAController();
    EXPECT_EQ(&c, &ThePHAController()) << "one controller for the library";
    ASSERT_EQ(c.LoadCtlFile(side.c_str(), 1.0f), 1);
    EXPECT_EQ(c.GetPassDir(4), 1);
    EXPECT_EQ(c.GetCtlVal(), 3);
    ASSERT_EQ(c.LoadCtlFile(side.c_str(), 2.0f), 1);
    EXPECT_EQ(c.DirectionList(1).size(), 1u) << "a second load does not add to the first";
    EXPECT_EQ(c.GetPassDir(2), 1);

    // Nothing that is not a regular file of a side file's size is read: a pipe nobody writes to would hold the
    // job start, a link to /dev/zero would be read until memory runs out.
    ASSERT_EQ(::mkfifo((folder / "pipe.ini").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder / "zero.ini");
    folder.Write("large.ini", std::vector<uint8_t>{'[', 'P', 'C', 'T', 'L', ']', '\n', '{', 'C', 'T', 'L', 'V', 'A',
                                                   'L', '}', '=', '3', '\n'});
    std::filesystem::resize_file(folder / "large.ini", (size_t{16} << 20) + 1);
    // A good load precedes each refused path, so the reset seen afterwards comes from the refusal,
    // not from the case before.
    for (const std::string& refused :
         {folder / "missing.ini", folder.Path(), folder / "pipe.ini", folder / "zero.ini", folder / "large.ini"}) {
        ASSERT_EQ(c.LoadCtlFile(side.c_str(), 1.0f), 1);
        EXPECT_EQ(c.LoadCtlFile(refused.c_str(), 1.0f), 0) << refused;
        EXPECT_TRUE(c.DirectionList(1).empty()) << "a failed load leaves the rules reset";
        EXPECT_EQ(c.GetCtlVal(), 0);
        EXPECT_EQ(c.GetStepRate(), 1.0f);
    }
    EXPECT_EQ(c.LoadCtlFile(nullptr, 1.0f), 0);
    // At the limit the file is still a side file (the zero bytes of its tail end its last line).
    std::filesystem::resize_file(folder / "large.ini", size_t{16} << 20);
    // The zeros after its last newline form one more line, which ReadLine cuts to nothing at the
    // first zero byte.
    ASSERT_EQ(c.LoadCtlFile((folder / "large.ini").c_str(), 1.0f), 1);
    EXPECT_EQ(c.GetCtlVal(), 3);
}

TEST(PHAController, HostileTextLeavesSoundRules)
{
    CPHAController c;
    c.SetHeadCmb(1, 1, 1);
    std::string junk;
    // A fixed seed makes the same junk on every run, so a failure repeats.
    uint32_t s = 12345;
    for (int i = 0; i < 200000; ++i) {
        s = s * 1103515245u + 12345u;
        // Mostly the grammar's own characters, so that the junk reaches deep into the reader.
        static const char kAlphabet[] = "[]{}<>~,=;-0123456789 \r\n\tPDIRHLMASKCBTEGU\x01\xff";
        junk += kAlphabet[(s >> 16) % (sizeof kAlphabet - 1)];
    }
    // Every section now and then, so that the junk is read as data of each.
    static const char* const kSections[] = {"PDIR", "PHLMASK", "PHCMB", "PSTPRATE", "PCTL", "PIMGUNIT"};
    // Each insertion lengthens the string, so headers land about every 4,000 characters, cycling
    // through six sections without [PIMAGE].
    for (size_t at = 0, n = 0; at < junk.size(); at += 4000, ++n)
        junk.insert(at, std::string("\n[") + kSections[n % 6] + "]\n");
    c.LoadCtlText(junk, 1.0f);
    // ReadRanges orders the bounds of every range, and the combination value is held to 0 to 7,
    // whatever the junk.
    for (int d = 0; d < 2; ++d)
        for (const Range& r : c.DirectionList(d))
            ASSERT_LE(r.low, r.high);
    for (const auto& [key, list] : FilledMasks(c))
        for (const Range& r : list)
            ASSERT_LE(r.low, r.high);
    EXPECT_GE(c.CombinationIndex(), 0);
    EXPECT_LT(c.CombinationIndex(), 8);
    (void)c.GetPassDir(INT_MAX);
    (void)c.CheckLineMask(INT_MIN, 0, 0, 0, 0);
    // At scale 1e30, INT_MAX times the scale overflows float to infinity, so ImageLine refuses the
    // line and no direction is found.
    c.LoadCtlText("[PDIR]\n{0}=<1~2>", 1e30f);
    EXPECT_EQ(c.GetPassDir(INT_MAX), -1) << "a print line beyond every image line";
}

} // namespace

TEST(PHAController, AStampedSideFileHoldsOnlyBesideItsOwnImage)
{
    CScratchFolder folder;
    // "123456789" is the usual check string of CRC-32: CBF43926.
    folder.Write("job.prn", std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9'});
    const std::string rules = "[PDIR]\n{1}=<4>\n[PCTL]\n{CTLVAL}=3\n";
    struct Case
    {
        const char* what;
        std::string stamp;
        std::string sideName;
        int loaded;
    };
    // Section and key names are read without regard to case, and the two stamp values in either
    // order. A stamp missing its CRC, or with a non-hex digit, stays partial and is refused like a
    // mismatch. A name without ".ini" gives no image path to check.
    const Case cases[] = {
        {"no stamp", "", "job.prn.ini", 1},
        {"its image", "[PIMAGE]\n{SIZE}=9\n{CRC}=CBF43926\n", "job.prn.ini", 1},
        {"its image, lower-case hex", "[pimage]\n{crc}=cbf43926\n{size}=9\n", "job.prn.ini", 1},
        {"another image of that size", "[PIMAGE]\n{SIZE}=9\n{CRC}=CBF43927\n", "job.prn.ini", 0},
        {"another size", "[PIMAGE]\n{SIZE}=10\n{CRC}=CBF43926\n", "job.prn.ini", 0},
        {"a stamp without its CRC", "[PIMAGE]\n{SIZE}=9\n", "job.prn.ini", 0},
        {"a CRC that is no number", "[PIMAGE]\n{SIZE}=9\n{CRC}=CBF4392G\n", "job.prn.ini", 0},
        {"no image beside it", "[PIMAGE]\n{SIZE}=9\n{CRC}=CBF43926\n", "other.prn.ini", 0},
        {"a name without .ini", "[PIMAGE]\n{SIZE}=9\n{CRC}=CBF43926\n", "job.prn.side", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = rules + c.stamp;
        folder.Write(c.sideName, std::vector<uint8_t>(text.begin(), text.end()));
        CPHAController reader;
        EXPECT_EQ(reader.LoadCtlFile((folder / c.sideName).c_str(), 1.0f), c.loaded);
        EXPECT_EQ(reader.GetCtlVal(), c.loaded ? 3 : 0) << "a refused file leaves no rule";
        EXPECT_EQ(reader.GetPassDir(4), c.loaded ? 1 : -1);
    }
}
