#pragma once
// One way of reading a command line for every tool: long options through getopt_long, operands anywhere, a
// --help that explains every option with its default, and refusals that name the offending word in one line
// and point to --help. Exit codes: 0 done, 1 the work failed, 2 the command line was refused.
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace toolcli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct Option
{
    const char* name;  // without the leading "--"
    const char* value; // what the value is called in the help ("N", "FILE"); nullptr for a switch
    const char* help;  // what it does, with its default
};

struct Tool
{
    const char* name;
    const char* usage; // the lines after "usage: ", each starting with the tool's name
    const char* about; // what the tool does, shown after the usage
    std::vector<Option> options;
};

struct Arguments
{
    std::map<std::string, std::string> values; // option -> value ("" for a switch); the last one given wins
    std::vector<std::string> operands;

    bool Has(const std::string& option) const { return values.count(option) != 0; }
    std::string Get(const std::string& option, const std::string& otherwise = "") const;
};

enum class Outcome { Run, Help, Refused };

// Reads argv. Help: the help went to out. Refused: one line went to err.
Outcome Parse(const Tool& tool, int argc, char** argv, Arguments& args, std::ostream& out, std::ostream& err);

// What a tool does with a command line that asks for work; returns the exit status.
using Work = std::function<int(const Arguments& args)>;

// Reads argv as Parse does and, when the command line asks for work, does it. Returns the exit status: kExitOk after
// the help, kExitUsage after a refusal (work is not called for either), else what work returns.
int Run(const Tool& tool, int argc, char** argv, const Work& work, std::ostream& out, std::ostream& err);
// The same on standard output and standard error: a tool's main.
int Run(const Tool& tool, int argc, char** argv, const Work& work);

// Writes "NAME: REASON (see NAME --help)" to err and returns kExitUsage.
int Refuse(const Tool& tool, std::ostream& err, const std::string& reason);

// A whole number from min to max, decimal or hexadecimal with 0x; nothing else in text.
bool ParseNumber(const std::string& text, long long min, long long max, long long& value);

// The value of a number option, or otherwise when it was not given. False (after refusing on err) when the value
// is not a number within min..max.
bool NumberOption(const Tool& tool, const Arguments& args, const char* option, long long min, long long max,
                  long long otherwise, long long& value, std::ostream& err);

} // namespace toolcli
