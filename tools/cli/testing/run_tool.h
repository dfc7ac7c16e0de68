#pragma once
// Runs a built tool as a user would and keeps what it said, for the tools' command-line tests.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace toolcli::testing {

struct ToolRun
{
    int exit = -1;      // the tool's exit status; -1 when it did not end normally
    std::string output; // standard output and standard error together
};

// Runs "exe args" through the shell (args are written as on a command line).
inline ToolRun RunTool(const std::string& exe, const std::string& args)
{
    ToolRun run;
    std::FILE* pipe = ::popen((exe + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        run.output.append(buf.data(), n);
    const int status = ::pclose(pipe);
    if (status != -1 && WIFEXITED(status)) run.exit = WEXITSTATUS(status);
    return run;
}

// True when text starts with prefix: the tests pin the first words of a message, not the whole of it.
inline bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace toolcli::testing
