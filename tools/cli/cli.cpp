#include "tools/cli/cli.h"

#include "platform/kernel/log.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>

namespace toolcli {

namespace {

void WriteHelp(const Tool& tool, std::ostream& out)
{
    out << "usage: " << tool.usage << "\n\n" << tool.about << "\n\nOptions:\n";
    std::vector<std::pair<std::string, const char*>> rows;
    size_t wide = 0;
    for (const Option& o : tool.options) {
        std::string left = std::string("--") + o.name + (o.value ? std::string(" ") + o.value : "");
        wide = std::max(wide, left.size());
        rows.emplace_back(std::move(left), o.help);
    }
    rows.emplace_back("-h, --help", "show this help and exit");
    wide = std::max(wide, rows.back().first.size());
    for (const auto& [left, help] : rows) {
        out << "  " << left << std::string(wide + 2 - left.size(), ' ');
        // Continuation lines of a long help line up under its first line.
        for (const char* p = help; *p; ++p) {
            out << *p;
            if (*p == '\n') out << std::string(wide + 4, ' ');
        }
        out << '\n';
    }
    out << "\nExit status: 0 done, 1 the work failed, 2 the command line was refused.\n";
}

// The reason getopt_long refused the word at argv[index].
std::string Reason(const Tool& tool, const std::string& word, bool missingValue)
{
    const size_t eq = word.find('=');
    const std::string given = word.substr(0, eq);
    if (missingValue) return "option " + given + " needs a value";
    if (given.rfind("--", 0) == 0) {
        const std::string name = given.substr(2);
        if (name == "help") return "option --help takes no value";
        int prefixOf = 0;
        for (const Option& o : tool.options) {
            if (name == o.name) return "option " + given + " takes no value";
            if (!name.empty() && std::strncmp(o.name, name.c_str(), name.size()) == 0) ++prefixOf;
        }
        if (prefixOf > 1) return "option " + given + " is ambiguous";
    }
    return "unknown option " + given;
}

} // namespace

std::string Arguments::Get(const std::string& option, const std::string& otherwise) const
{
    const auto it = values.find(option);
    return it == values.end() ? otherwise : it->second;
}

int Refuse(const Tool& tool, std::ostream& err, const std::string& reason)
{
    err << tool.name << ": " << reason << " (see " << tool.name << " --help)\n";
    return kExitUsage;
}

Outcome Parse(const Tool& tool, int argc, char** argv, Arguments& args, std::ostream& out, std::ostream& err)
{
    // A tool says in its own words why a file it was given cannot be used; the libraries' warnings about the same
    // file would only repeat it. Their errors (a library that does not load, a write that fails) still show.
    SetLogThreshold(LogLevel::Error);
    // Each option returns a code of its own, so that getopt_long calls a shortened name that fits two options
    // ambiguous even when both take a value.
    constexpr int kFirstCode = 1000;
    std::vector<option> table;
    for (const Option& o : tool.options)
        table.push_back(
            {o.name, o.value ? required_argument : no_argument, nullptr, kFirstCode + static_cast<int>(table.size())});
    table.push_back({"help", no_argument, nullptr, 'h'});
    table.push_back({nullptr, 0, nullptr, 0});

    // getopt keeps its place in globals: start afresh (0 also resets its internal state), report nothing itself.
    optind = 0;
    opterr = 0;
    for (;;) {
        // "-" first: operands come back in order as code 1, wherever they stand and whatever POSIXLY_CORRECT
        // says; ":" next: a missing value is told apart from an unknown option.
        const int c = getopt_long(argc, argv, "-:h", table.data(), nullptr);
        if (c == -1) break;
        if (c == 1) {
            args.operands.emplace_back(optarg);
            continue;
        }
        if (c == 'h') {
            WriteHelp(tool, out);
            return Outcome::Help;
        }
        if (c == '?' || c == ':') {
            const int at = optind - 1 < argc && optind > 0 ? optind - 1 : argc - 1;
            std::string word = at > 0 ? argv[at] : "";
            // A refused short option sits inside a cluster such as "-xy": name the letter itself.
            if (optopt > 0 && optopt < 128 && (word.size() < 2 || word[1] != '-'))
                word = std::string("-") + char(optopt);
            Refuse(tool, err, Reason(tool, word, c == ':'));
            return Outcome::Refused;
        }
        args.values[table[static_cast<size_t>(c - kFirstCode)].name] = optarg ? optarg : "";
    }
    for (int i = optind; i < argc; ++i)
        args.operands.emplace_back(argv[i]);
    return Outcome::Run;
}

int Run(const Tool& tool, int argc, char** argv, const Work& work, std::ostream& out, std::ostream& err)
{
    Arguments args;
    switch (Parse(tool, argc, argv, args, out, err)) {
    case Outcome::Help:
        return kExitOk;
    case Outcome::Refused:
        return kExitUsage;
    case Outcome::Run:
        break;
    }
    return work(args);
}

int Run(const Tool& tool, int argc, char** argv, const Work& work)
{
    return Run(tool, argc, argv, work, std::cout, std::cerr);
}

bool ParseNumber(const std::string& text, long long min, long long max, long long& value)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || !end || *end != '\0' || v < min || v > max) return false;
    // strtoll takes "010" as octal; a leading zero is read as decimal here, as a user means it.
    if (text.size() > 1 && text[0] == '0' && text[1] != 'x' && text[1] != 'X') {
        errno = 0;
        const long long d = std::strtoll(text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || d < min || d > max) return false;
        value = d;
        return true;
    }
    value = v;
    return true;
}

bool NumberOption(const Tool& tool, const Arguments& args, const char* option, long long min, long long max,
                  long long otherwise, long long& value, std::ostream& err)
{
    if (!args.Has(option)) {
        value = otherwise;
        return true;
    }
    const std::string text = args.Get(option);
    if (ParseNumber(text, min, max, value)) return true;
    Refuse(tool, err,
           "--" + std::string(option) + " wants a whole number from " + std::to_string(min) + " to " +
               std::to_string(max) + ", not \"" + text + "\"");
    return false;
}

} // namespace toolcli
