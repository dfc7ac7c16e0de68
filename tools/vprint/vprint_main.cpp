// vprint: a print file printed on a machine profile of the simulated printer.
#include "platform/kernel/file_io.h"
#include "tools/vprint/vprint.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    VprintOptions opts;
    bool help = false;
    const int parsed = ParseVprintArguments(argc, argv, opts, help, std::cout, std::cerr);
    if (parsed != 0 || help) return parsed;
    VprintReport report;
    const int code = RunVprint(opts, report);
    const std::string text = VprintReportText(report);
    std::cout << text;
    const std::string path = (std::filesystem::path(opts.out) / "report.txt").string();
    if (std::filesystem::is_directory(opts.out) && !WriteFileAtomic(path, text.data(), text.size())) {
        std::cerr << "vprint: cannot write " << path << "\n";
        return 1;
    }
    return code;
}
