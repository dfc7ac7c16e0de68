// pcsdump: prints the named fields of the system's record files as text, for looking into a machine's
// configuration or a file a test wrote.
//
//   pcsdump [--all] [--as pcs|param|cbk|task|pmc] FILE...
//   pcsdump --print-header N FILE...
//
// pcsdump --help explains every option with its default.
#include "tools/cli/cli.h"
#include "tools/pcsdump/internal/record_dump.h"

#include "common/image_records.h"

#include <iostream>

using namespace toolcli;

namespace {

// The tool's name, usage text and option table. DumpFiles queries options by the names given here
// ("all", "as", "print-header"). The entry for "all" has no value placeholder, so it is a flag;
// the other two take a value. The command-line test shows "--al" is taken as "--all", because it
// fits only that name.
const Tool kPcsdump{
    "pcsdump",
    "pcsdump [--all] [--as KIND] FILE...\n"
    "       pcsdump --print-header N FILE...",
    "Prints configuration sets (.pcm), parameter blocks (sysparam.cfg), parameter backups (.cbk), task\n"
    "records and side files, and print modes (.pmc) as one \"name = value\" line per named field, followed\n"
    "by the verdict of the file's checks. Files of up to 1 GiB are read. Exit status 1 means a file was\n"
    "dumped but a check (checksum, record count) failed; 2 that a file could not be read or recognised.\n"
    "With --print-header, prints the fields of a print file's header as the image source reads them.",
    {
        {"all", nullptr,
         "also list array elements that are zero and strings that are empty\n"
         "(default: left out)"},
        {"as", "KIND",
         "read every FILE as this kind: pcs, param, cbk, task or pmc; the file's\n"
         "size must fit the kind (default: the kind is told from the content)"},
        {"print-header", "N",
         "read every FILE as a print file whose RIP description gives an N-byte\n"
         "header (4 to 280) and print the header's fields (default: a record file)"},
    }};

// Reads and checks the options, then dumps every operand in turn without stopping at a failing
// one. The exit status is the highest code any file returned, so one unreadable file (2) outweighs
// a failed checksum (1).
int DumpFiles(const Arguments& args)
{
    DumpOptions options;
    options.all = args.Has("all");
    options.as = args.Get("as");
    long long header = 0;
    // The range is 4 to kRipMaxHeaderSize, with 0 as the default. The 0 means "not a print file",
    // which DumpFile tests for before anything else. A value out of range, such as 3, is refused
    // here, before the check below for both options being given.
    if (!NumberOption(kPcsdump, args, "print-header", 4, kRipMaxHeaderSize, 0, header, std::cerr)) return kExitUsage;
    options.printHeader = static_cast<uint32_t>(header);
    if (args.Has("as") && args.Has("print-header"))
        return Refuse(kPcsdump, std::cerr, "--as and --print-header each name what FILE is: give one");
    if (args.Has("as") && !IsRecordKind(options.as))
        return Refuse(kPcsdump, std::cerr, "unknown --as " + options.as + " (pcs, param, cbk, task or pmc)");
    // Having no operands is only refused after the options are checked, so a bad option is
    // reported first.
    if (args.operands.empty()) return Refuse(kPcsdump, std::cerr, "no FILE named");
    int worst = kExitOk;
    for (const std::string& file : args.operands) {
        const int rc = DumpFile(file, options, std::cout, std::cerr);
        if (rc > worst) worst = rc;
    }
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    // Run parses argv against kPcsdump and handles --help, then calls DumpFiles with the parsed
    // arguments.
    return Run(kPcsdump, argc, argv, DumpFiles);
}
