/*
 * Tests for the command-line reader: ParseLine builds an argv the way main receives it (the tool's
 * name first, a null pointer after the last word) and records what Parse returned and wrote to
 * each stream. The tests then check the order of options and operands, the one-line refusals, the
 * help layout, the number ranges, and that Run calls the work only when no help was asked for and
 * nothing was refused.
 */
#include "tools/cli/cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace toolcli;

namespace {

// "colour" and "colours" share the prefix "colo", which makes "--colo" ambiguous, and the newline
// in colour's help checks how continuation lines are indented.
const Tool kTool{"demo",
                 "demo [--count N] [--all] FILE...",
                 "Does nothing, for the test.",
                 {{"count", "N", "how many (default 3)"},
                  {"all", nullptr, "everything"},
                  {"colour", "NAME", "a colour\nwith a second line"},
                  {"colours", "N", "how many colours"}}};

struct ParsedLine
{
    Outcome outcome;
    Arguments args;
    std::string out, err;
};

// The pointers in argv point into words, so words must not change between building argv and the
// call to Parse.
ParsedLine ParseLine(std::vector<std::string> words)
{
    words.insert(words.begin(), "demo");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ParsedLine run;
    std::ostringstream out, err;
    run.outcome = Parse(kTool, static_cast<int>(words.size()), argv.data(), run.args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

} // namespace

TEST(ToolCli, OptionsAndOperandsInAnyOrder)
{
    // After "--" every word is an operand, so "--c" is kept as it is, even though it is a prefix
    // of three options.
    const ParsedLine r =
        ParseLine({"a.bin", "--count", "5", "--all", "b.bin", "--colour=red", "--count=7", "--", "--c"});
    ASSERT_EQ(r.outcome, Outcome::Run) << r.err;
    EXPECT_EQ(r.args.Get("count"), "7"); // the last one given wins
    EXPECT_TRUE(r.args.Has("all"));
    EXPECT_EQ(r.args.Get("colour"), "red");
    EXPECT_FALSE(r.args.Has("colours"));
    EXPECT_EQ(r.args.operands, (std::vector<std::string>{"a.bin", "b.bin", "--c"}));
    EXPECT_TRUE(r.err.empty());
}

TEST(ToolCli, RefusalsNameTheWordAndPointToHelp)
{
    // One case for each message Reason can give, including a short option that is not in the
    // table.
    const struct
    {
        std::vector<std::string> line;
        const char* message;
    } cases[] = {
        {{"--cuont", "3", "f"}, "demo: unknown option --cuont (see demo --help)\n"},
        {{"f", "--count"}, "demo: option --count needs a value (see demo --help)\n"},
        {{"--all=yes", "f"}, "demo: option --all takes no value (see demo --help)\n"},
        {{"--help=1"}, "demo: option --help takes no value (see demo --help)\n"},
        {{"--colo", "x"}, "demo: option --colo is ambiguous (see demo --help)\n"},
        {{"-x", "f"}, "demo: unknown option -x (see demo --help)\n"},
    };
    for (const auto& c : cases) {
        const ParsedLine r = ParseLine(c.line);
        EXPECT_EQ(r.outcome, Outcome::Refused) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_TRUE(r.out.empty()) << c.message;
    }
}

TEST(ToolCli, HelpExplainsEveryOption)
{
    // "--he" is an unambiguous prefix of help, and "--nonsense" comes after it, which shows that
    // parsing stops at help before it reaches that word.
    for (const char* word : {"--help", "-h", "--he"}) {
        const ParsedLine r = ParseLine({"--all", word, "--nonsense"});
        ASSERT_EQ(r.outcome, Outcome::Help) << word;
        EXPECT_TRUE(r.err.empty());
        EXPECT_EQ(r.out.rfind("usage: demo [--count N] [--all] FILE...\n", 0), 0u) << r.out;
        // The widest left column is "--colour NAME" at 13 characters, so each help starts after
        // 2+13+2 = 17 columns, and a continuation line gets 13+4 = 17 spaces of its own.
        for (const char* line : {"  --count N      how many (default 3)\n", "  --all          everything\n",
                                 "  --colour NAME  a colour\n                 with a second line\n",
                                 "  -h, --help     show this help and exit\n"})
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
}

TEST(ToolCli, NumbersWithinTheirRange)
{
    const struct
    {
        const char* text;
        bool ok;
        long long value;
    } cases[] = {
        {"12", true, 12},   {"0x1F", true, 31},
        {"010", true, 10},  {"0", true, 0},
        {"100", true, 100}, {"101", false, 0},
        {"-1", false, 0},   {"", false, 0},
        {" 5", false, 0},   {"5 ", false, 0},
        {"5x", false, 0},   {"0x", false, 0},
        {"1e3", false, 0},  {"99999999999999999999", false, 0},
    };
    // The range is 0..100. "010" gives 10 and not octal 8. "0x" and "1e3" leave characters that
    // strtoll does not read, the 20-digit number overflows, and " 5" is refused before strtoll
    // could skip the space.
    for (const auto& c : cases) {
        long long v = -7;
        EXPECT_EQ(ParseNumber(c.text, 0, 100, v), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }

    // Parse keeps "1000" as text, and only NumberOption checks it against 1..100.
    const ParsedLine r = ParseLine({"--count", "1000", "f"});
    ASSERT_EQ(r.outcome, Outcome::Run);
    long long v = 0;
    std::ostringstream err;
    EXPECT_FALSE(NumberOption(kTool, r.args, "count", 1, 100, 3, v, err));
    EXPECT_EQ(err.str(), "demo: --count wants a whole number from 1 to 100, not \"1000\" (see demo --help)\n");
    // "colours" was not given, so the value is the default 4.
    EXPECT_TRUE(NumberOption(kTool, r.args, "colours", 1, 16, 4, v, err));
    EXPECT_EQ(v, 4); // not given: the default
}

TEST(ToolCli, RunDoesTheWorkOnlyForACommandLineThatAsksForIt)
{
    const struct
    {
        std::vector<std::string> line;
        int exit;
        bool worked;
        const char* out; // the start of what went to out
        const char* err;
    } cases[] = {
        {{"--count", "5", "a.bin"}, 7, true, "", ""},
        {{"a.bin", "--help"}, kExitOk, false, "usage: demo [--count N] [--all] FILE...\n", ""},
        {{"--cuont", "5", "a.bin"}, kExitUsage, false, "", "demo: unknown option --cuont (see demo --help)\n"},
    };
    // The work returns 7, so an exit of 7 shows that Run passes back what the work returns,
    // unchanged.
    for (const auto& c : cases) {
        std::vector<std::string> words = c.line;
        words.insert(words.begin(), "demo");
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::ostringstream out, err;
        Arguments given;
        bool worked = false;
        const int exit = toolcli::Run(
            kTool, static_cast<int>(words.size()), argv.data(),
            [&](const Arguments& args) {
                worked = true;
                given = args;
                return 7;
            },
            out, err);
        SCOPED_TRACE(words[1]);
        EXPECT_EQ(exit, c.exit);
        EXPECT_EQ(worked, c.worked);
        // An empty expected start matches any output, so the cases that do work leave out
        // unchecked.
        EXPECT_EQ(out.str().rfind(c.out, 0), 0u) << out.str();
        EXPECT_EQ(err.str(), c.err);
        if (c.worked) {
            EXPECT_EQ(given.Get("count"), "5");
            EXPECT_EQ(given.operands, std::vector<std::string>{"a.bin"});
        }
    }
}
