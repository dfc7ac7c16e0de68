// A program that prints one file on the process's own simulated printer and exits, for the tests of what the
// simulator leaves behind when a process ends:
//   kit_print_child PROFILE FILE PASSES LIVE.png    prints FILE, writes the live sheet's picture to LIVE.png and
//                                                   prints one line with the sheet held against the file
//   kit_print_child PROFILE -                       brings the printer up and prints nothing
// The scenario is the one VELKOR_SIM_CONFIG names (it must be the profile's).
#include "jobdriver/testing/kit_job.h"
#include "jobdriver/testing/machine_profile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s PROFILE FILE PASSES LIVE.png | %s PROFILE -\n", argv[0], argv[0]);
        return 2;
    }
    const std::optional<MachineProfile> profile = FindMachineProfile(argv[1]);
    if (!profile) {
        std::fprintf(stderr, "no profile %s\n", argv[1]);
        return 2;
    }
    std::string error;
    CKitPrinter printer(*profile);
    printer.UseProcessSimulator();
    if (!printer.BringUp(error)) {
        std::fprintf(stderr, "the printer did not come up: %s\n", error.c_str());
        return 1;
    }
    if (argc == 3) return 0;
    const std::string file = argv[2];
    KitFileJob job;
    job.passes = std::atoi(argv[3]);
    KitPrintRun run;
    SheetComparison live;
    if (!StartFileJob(printer, file, job, run, error) || !CompareWithFile(printer, file, run, live, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!printer.Sheet().WritePng(argv[4])) return 1;
    std::printf("live: equal %d dots %lld hit %lld origin %.17g y0 %.17g\n", int(live.Equal()),
                (long long)live.sheetDots, (long long)live.hitOnce, live.origin, live.y0);
    return 0;
}
