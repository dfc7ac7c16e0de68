// velkor_simdata: writes the program folder data of the simulated printer (simdata.h) into a folder, by default
// for the printer ./run.sh prints on; every profile on a table wide enough for the calibration patterns. The files
// committed under resources/simprinter/ are its output:
//   build/tests/velkor_simdata resources/simprinter
#include "app/testing/simdata.h"
#include "jobdriver/testing/machine_profile.h"
#include "platform/kernel/file_io.h"
#include "tools/cli/cli.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    const toolcli::Tool tool{
        "velkor_simdata",
        "velkor_simdata [--profile NAME] FOLDER",
        "Writes the configuration set PCS.pcm, the parameter file sysparam.cfg with its mirror "
        "and the simulator's scenario simprinter.cfg of a machine profile into FOLDER.",
        {{"profile", "NAME",
          "machine profile: S, M, L, S-small, M-small or L-small, on the calibration table (default: the\n"
          "printer ./run.sh prints on, S-small with the head type of its head-driver boards)"}}};
    return toolcli::Run(tool, argc, argv, [&](const toolcli::Arguments& args) {
        if (args.operands.size() != 1) return toolcli::Refuse(tool, std::cerr, "name one folder");
        const std::string asked = args.Get("profile", "");
        const std::optional<MachineProfile> profile =
            asked.empty() ? std::optional<MachineProfile>(SimPrinterProfile()) : FindMachineProfile(asked);
        if (!profile) return toolcli::Refuse(tool, std::cerr, "unknown profile " + asked);
        const std::filesystem::path folder = args.operands[0];
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        for (const auto& [name, bytes] : SimPrinterFiles(WithCalibrationTable(*profile))) {
            const std::string path = (folder / name).string();
            if (!WriteFileAtomic(path, bytes.data(), bytes.size())) {
                std::cerr << "velkor_simdata: cannot write " << path << "\n";
                return toolcli::kExitFailed;
            }
        }
        return toolcli::kExitOk;
    });
}
