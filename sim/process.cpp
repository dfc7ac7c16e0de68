#include "sim/process.h"

#include "sim/headdriver.h"
#include "sim/machine_scenario.h"
#include "sim/scenario.h"
#include "sim/usb_backend.h"

#include <mutex>
#include <type_traits>

std::shared_ptr<const SimProcess> GetSimProcess()
{
    static std::mutex mutex;
    static std::shared_ptr<const SimProcess> process;
    std::lock_guard lock(mutex);
    if (!process) {
        const std::optional<SimScenario> scenario = LoadSimScenarioFromEnvironment();
        if (!scenario) return nullptr; // the scenario file was refused and says why; asked again, it is read again
        auto made = std::make_shared<SimProcess>();
        made->board = std::make_shared<CSimBoard>(*scenario);
        AttachHeadDriverModels(*made->board); // head-driver boards that keep waveforms and answer their CRCs
        // Microcontrollers that apply voltages and temperatures and load waveforms.
        made->mcus = AttachMcuModels(*made->board);
        // Axes, engines, outputs, the serial peer: the machine the scenario sets up.
        made->machine = std::make_shared<CSimMachine>(made->board, SimMachineConfigOf(*scenario));
        if (scenario->heads) { // the heads it names print on a sheet
            made->sheet = std::make_shared<CSimSheet>(*scenario->heads);
            made->machine->AttachSheet(made->sheet);
        }
        process = std::move(made);
    }
    return process;
}

// The entry the USB layer looks for by name when it loads this library for VELKOR_BOARD=sim: shown, though no
// header declares it.
extern "C" __attribute__((visibility("default"))) CUsbBackend* VelkorCreateUsbBackend()
{
    const std::shared_ptr<const SimProcess> process = GetSimProcess();
    return process ? new CSimUsbBackend(process->board) : nullptr;
}
static_assert(std::is_same_v<decltype(&VelkorCreateUsbBackend), UsbBackendModuleEntry>);
