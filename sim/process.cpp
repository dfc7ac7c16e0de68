#include "sim/process.h"

#include "sim/headdriver.h"
#include "sim/machine_scenario.h"
#include "sim/scenario.h"
#include "sim/usb_backend.h"

#include "platform/kernel/log.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <type_traits>

namespace {

// The process's sheet, written into the scenario's folder when the process ends normally: made on the first use,
// after the process's own objects, it goes first at exit (or when the module is unloaded). The sheet is written
// as the machine last brought it up to date (every register access does), without asking the clock, which may be
// gone by then.
class CSheetAtExit
{
  public:
    void Arm(std::shared_ptr<const CSimSheet> sheet, std::string folder)
    {
        std::lock_guard lock(m_mutex);
        m_sheet = std::move(sheet);
        m_folder = std::move(folder);
    }
    ~CSheetAtExit()
    {
        if (m_sheet) (void)WriteSimSheetFiles(*m_sheet, m_folder); // a failure is logged; the exit goes on
    }

  private:
    std::mutex m_mutex;
    std::shared_ptr<const CSimSheet> m_sheet;
    std::string m_folder;
};

void ArmSheetAtExit(const SimScenario& scenario, const std::shared_ptr<CSimSheet>& sheet)
{
    if (scenario.sheetAtExit.empty()) return;
    if (!sheet) {
        Log(LogLevel::Warning, "sim", "sheet_at_exit without heads.* keys: there is no sheet to write");
        return;
    }
    // A relative folder counts from the working folder the process started in.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(scenario.sheetAtExit, ec);
    if (ec) folder = scenario.sheetAtExit;
    const std::string where = folder.lexically_normal().string();
    // The columns go to a file in the folder as they fire, so that the process's memory stays the same however
    // long it prints; the files are drawn and written from it at exit. Where no file can be made (logged), they
    // are kept in memory.
    (void)sheet->KeepColumnsInFile(where);
    static CSheetAtExit writer;
    writer.Arm(sheet, where);
}

} // namespace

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
        // Nothing in a program reads the fired columns back, and a long print's would fill the memory: the
        // sheet keeps what they printed. A test that reads them asks for them.
        made->machine->KeepFiredColumns(false);
        made->board->KeepLogs(false); // nor the transfers and register writes, for the same reason
        if (scenario->heads) {        // the heads it names print on a sheet
            made->sheet = std::make_shared<CSimSheet>(*scenario->heads);
            made->machine->AttachSheet(made->sheet);
        }
        ArmSheetAtExit(*scenario, made->sheet);
        process = std::move(made);
    }
    return process;
}

extern "C" CUsbBackend* VelkorCreateUsbBackend()
{
    const std::shared_ptr<const SimProcess> process = GetSimProcess();
    return process ? new CSimUsbBackend(process->board) : nullptr;
}
static_assert(std::is_same_v<decltype(&VelkorCreateUsbBackend), UsbBackendModuleEntry>);
