#include "jobdriver/testing/kit_printer.h"

#include "board/brindle/api_table.h"
#include "board/brindle/state.h"
#include "common/pcs_records.h"
#include "jobdriver/kestrin_context.h"
#include "jobdriver/testing/kit_calibration.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/usb/usb.h"
#include "sim/headdriver.h"
#include "sim/machine_scenario.h"
#include "sim/process.h"
#include "sim/scenario.h"
#include "sim/usb_backend.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

// The image data transfers as the bus saw them.
struct KitBusLog
{
    std::mutex lock;
    std::vector<CKitPrinter::BulkSpan> spans; // one an image write, its pieces merged
    int write = 0;                            // image writes begun (each begins with its block's address)
    int spanWrite = -1;                       // the write the last span belongs to
};

namespace {

// The simulated board behind the kit's bus: it counts the image writes, keeps the spans of their data and can
// leave the bus at the next image write.
class CKitDeviceList final : public CUsbDeviceList
{
  public:
    CKitDeviceList(std::unique_ptr<CUsbDeviceList> inner, std::shared_ptr<CSimBoard> board,
                   std::shared_ptr<std::atomic<bool>> unplugAtWrite, std::shared_ptr<KitBusLog> log, CKitHost& host)
        : m_inner(std::move(inner)), m_board(std::move(board)), m_unplugAtWrite(std::move(unplugAtWrite)),
          m_log(std::move(log)), m_host(host)
    {
    }
    int DeviceCount() override { return m_inner->DeviceCount(); }
    bool Open(int index) override { return m_inner->Open(index); }
    bool IsOpen() const override { return m_inner->IsOpen(); }
    void Close() override { m_inner->Close(); }
    uint16_t VendorId() const override { return m_inner->VendorId(); }
    uint16_t ProductId() const override { return m_inner->ProductId(); }
    bool IsSuperSpeed() const override { return m_inner->IsSuperSpeed(); }
    bool IsBootloaderRunning() override { return m_inner->IsBootloaderRunning(); }
    bool DownloadFirmware(const std::string& path) override { return m_inner->DownloadFirmware(path); }

  protected:
    bool DoControlTransfer(UsbDirection dir, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                           int32_t& length) override
    {
        constexpr uint8_t kRegisterWrite = 0xB5;
        constexpr uint16_t kImageAddress = 3;
        // An image write begins with the address of its block.
        if (dir == UsbDirection::Out && request == kRegisterWrite && index == kImageAddress) {
            {
                std::lock_guard lock(m_log->lock);
                ++m_log->write;
            }
            if (m_unplugAtWrite->exchange(false)) {
                m_board->Unplug();
                m_host.Wake();
            }
        }
        return m_inner->ControlTransfer(dir, request, value, index, data, length);
    }
    bool DoBulkOut(const uint8_t* data, int32_t& length) override
    {
        m_inner->SetBulkTransferSize(uint32_t(std::max<int32_t>(length, 1)));
        m_inner->SetBulkTimeout(BulkTimeout());
        const uint64_t start = GetTickCount64();
        const bool ok = m_inner->BulkOut(data, length);
        const uint64_t end = GetTickCount64();
        std::lock_guard lock(m_log->lock);
        if (m_log->spanWrite != m_log->write || m_log->spans.empty()) {
            m_log->spans.push_back({start, end, 0});
            m_log->spanWrite = m_log->write;
        }
        m_log->spans.back().endMs = end;
        m_log->spans.back().bytes += length;
        return ok;
    }

  private:
    std::unique_ptr<CUsbDeviceList> m_inner;
    std::shared_ptr<CSimBoard> m_board;
    std::shared_ptr<std::atomic<bool>> m_unplugAtWrite;
    std::shared_ptr<KitBusLog> m_log;
    CKitHost& m_host;
};

class CKitUsbBackend final : public CUsbBackend
{
  public:
    CKitUsbBackend(std::shared_ptr<CSimBoard> board, std::shared_ptr<std::atomic<bool>> unplugAtWrite,
                   std::shared_ptr<KitBusLog> log, CKitHost& host)
        : m_sim(board), m_board(std::move(board)), m_unplugAtWrite(std::move(unplugAtWrite)), m_log(std::move(log)),
          m_host(host)
    {
    }
    std::unique_ptr<CUsbDeviceList> CreateDeviceList(void* window) override
    {
        return std::make_unique<CKitDeviceList>(m_sim.CreateDeviceList(window), m_board, m_unplugAtWrite, m_log,
                                                m_host);
    }

  private:
    CSimUsbBackend m_sim;
    std::shared_ptr<CSimBoard> m_board;
    std::shared_ptr<std::atomic<bool>> m_unplugAtWrite;
    std::shared_ptr<KitBusLog> m_log;
    CKitHost& m_host;
};

} // namespace

KeBoxAnswer CKitHost::ShowMessageBox(const std::string& text, const std::string&, KeBoxButtons buttons)
{
    {
        std::lock_guard lock(m_lock);
        m_boxes.push_back(text);
    }
    switch (buttons) {
    case KeBoxButtons::Ok:
        return KeBoxAnswer::Ok;
    case KeBoxButtons::YesNo:
        return yesNoAnswer;
    default:
        return KeBoxAnswer::Cancel;
    }
}

bool CKitHost::PostThreadMessage(unsigned long, unsigned message, int wParam, int lParam)
{
    if (message != kJobEventMessage) return true;
    const KitEvent event{wParam, lParam, GetTickCount64()};
    if (onEvent) onEvent(event);
    {
        std::lock_guard lock(m_lock);
        m_events.push_back(event);
    }
    m_changed.notify_all();
    return true;
}

void CKitHost::WaitForEvent(size_t seen, uint32_t realMs)
{
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, std::chrono::milliseconds(realMs), [&] { return m_events.size() > seen || m_woken; });
    m_woken = false;
}

void CKitHost::Wake()
{
    {
        std::lock_guard lock(m_lock);
        m_woken = true;
    }
    m_changed.notify_all();
}

void CKitHost::ShowStringMessage(int stringId)
{
    std::lock_guard lock(m_lock);
    m_strings.push_back(stringId);
}

void CKitHost::WriteProfileInt(const std::string& section, const std::string& key, int value)
{
    WriteProfileInts(section, {{key, value}});
}

void CKitHost::WriteProfileInts(const std::string& section, const std::vector<std::pair<std::string, int>>& values)
{
    std::lock_guard lock(m_lock);
    std::vector<std::string>& keys = m_profileWrites.emplace_back();
    for (const auto& [key, value] : values) {
        m_profile[section + "/" + key] = value;
        keys.push_back(section + "/" + key);
    }
}

std::vector<std::vector<std::string>> CKitHost::ProfileWrites() const
{
    std::lock_guard lock(m_lock);
    return m_profileWrites;
}

std::vector<KitEvent> CKitHost::Events() const
{
    std::lock_guard lock(m_lock);
    return m_events;
}

std::vector<std::string> CKitHost::Boxes() const
{
    std::lock_guard lock(m_lock);
    return m_boxes;
}

std::vector<int> CKitHost::Strings() const
{
    std::lock_guard lock(m_lock);
    return m_strings;
}

int CKitHost::ProfileInt(const std::string& section, const std::string& key, int fallback) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_profile.find(section + "/" + key);
    return it == m_profile.end() ? fallback : it->second;
}

void CKitHost::ClearEvents()
{
    std::lock_guard lock(m_lock);
    m_events.clear();
    m_boxes.clear();
    m_strings.clear();
}

CKitPrinter::CKitPrinter(const MachineProfile& profile, bool realClock, bool calibrated)
    : m_profile(profile), m_param(std::make_unique<tag_PRINT_PARAM>()), m_headOpt(std::make_unique<tag_PrintHeadOpt>()),
      m_busLog(std::make_shared<KitBusLog>())
{
    // The calibration prints on a printer of its own, before this one installs anything.
    const KitBidirCalibration* calibration = nullptr;
    if (calibrated && !realClock) {
        calibration = &CalibrateBidirectional(profile);
        if (!calibration->ok)
            Logf(LogLevel::Error, "kit", "bidirectional calibration of %s: %s", profile.name.c_str(),
                 calibration->error.c_str());
    }
    if (!realClock) m_clockScope.emplace(m_clock);
    FillProfileParam(profile, *m_param);
    if (calibration && calibration->ok) StoreBidirectionalOffset(*m_param, calibration->stored);
    std::vector<std::string> problems;
    if (!ParseSimScenario(ProfileScenarioText(profile), m_scenario, problems))
        for (const std::string& p : problems)
            Logf(LogLevel::Error, "kit", "profile scenario: %s", p.c_str());
    m_machineConfig = SimMachineConfigOf(m_scenario);
    // Every control transfer moves the virtual clock, so the driver's polls see time pass as on the wire.
    m_scenario.transferCostUs = 100;

    // The halftone template library sits beside the main program; the printer's program folder gets a copy
    // from the folder of the running program or, for a test, the build's product folder.
    for (const std::string& from : {GetProgramFolder(), std::string(KIT_MODULE_FOLDER)}) {
        std::error_code ec;
        const std::filesystem::path module = std::filesystem::path(from) / "libqvtemp.so";
        if (!std::filesystem::is_regular_file(module, ec)) continue;
        std::filesystem::copy_file(module, std::filesystem::path(m_folder.Home()) / "libqvtemp.so",
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) break;
    }
    SetProgramFolder(m_folder.Home());
    // The device layer's trace file goes to the user's state folder: one of the printer's own.
    m_hadState = getenv("XDG_STATE_HOME") != nullptr;
    if (m_hadState) m_savedState = getenv("XDG_STATE_HOME");
    setenv("XDG_STATE_HOME", JoinPath(m_folder.Home(), "state").c_str(), 1);
    brindle::ResetState();
    m_context = std::make_unique<CKeContext>(nullptr, &m_host);
}

CKitPrinter::~CKitPrinter()
{
    m_driver.reset();
    GetBrindleApi().SYS_DestoryDevice();
    SetUsbBackend(nullptr);
    SetProgramFolder("");
    if (m_hadState)
        setenv("XDG_STATE_HOME", m_savedState.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

void CKitPrinter::DecodeSheet(int bitsPerDot, int xUnit, size_t firstColumn)
{
    m_machine->Update();
    m_sheet->SetGeometry(SimSheetGeometryFromParam(*m_param, bitsPerDot, xUnit));
    m_sheet->Clear();
    m_sheet->AddColumns(m_machine->FiredColumns(-1, firstColumn));
}

bool CKitPrinter::BringUp(std::string& error)
{
    if (m_processSimulator) {
        const std::shared_ptr<const SimProcess> process = GetSimProcess();
        if (!process || !process->sheet) {
            error = process ? "the process's scenario names no heads" : "the process's simulator did not start";
            return false;
        }
        m_board = process->board;
        m_mcus = process->mcus;
        m_machine = process->machine;
        m_sheet = process->sheet;
    } else {
        m_board = std::make_shared<CSimBoard>(m_scenario);
        AttachHeadDriverModels(*m_board);
        m_mcus = AttachMcuModels(*m_board);
        m_machine = std::make_shared<CSimMachine>(m_board, m_machineConfig);
        m_sheet = std::make_shared<CSimSheet>();
    }
    // The columns are kept as they fired and decoded once the job has said how it prints (bits a dot, X unit); the
    // board logs its transfers and register writes for the tests (the process's board of a program does not).
    m_machine->KeepFiredColumns(true);
    m_board->KeepLogs(true);
    m_sheet->SetGeometry(SimSheetGeometryFromParam(*m_param, m_profile.bitsPerDot, 1));
    SetUsbBackend(std::make_shared<CKitUsbBackend>(m_board, m_unplugAtWrite, m_busLog, m_host));

    if (m_external)
        m_external->Context().SetHost(&m_host);
    else
        m_driver = std::make_unique<CKestrin>(*m_context);
    Driver().SetMsgHandle(nullptr, 1, nullptr);
    if (!Driver().ConnectDevice(nullptr, 0, m_folder.Home().c_str())) {
        error = "the driver found no control board";
        return false;
    }
    (void)Driver().SetPrintParameter(m_param.get(), 0);
    const int init = Driver().Initialize(m_folder.Home().c_str(), 0, 0, m_headOpt.get());
    if (init < 0) {
        error = "the driver's initialisation gave " + std::to_string(init);
        return false;
    }
    const int homed = Driver().Homing().ResetCarriage();
    if (homed <= 0) {
        error = "homing the carriage gave " + std::to_string(homed);
        return false;
    }
    Driver().Context().Dev().MOV_WaitUntilXStop();
    return true;
}

std::vector<CKitPrinter::BulkSpan> CKitPrinter::BulkSpans() const
{
    std::lock_guard lock(m_busLog->lock);
    return m_busLog->spans;
}

void CKitPrinter::UnplugAtNextImageWrite()
{
    m_unplugAtWrite->store(true);
}

std::string CKitPrinter::DeviceTrace() const
{
    std::string text;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(m_folder.Home()) / "state";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (!entry.is_regular_file()) continue;
        std::vector<uint8_t> bytes;
        if (ReadWholeFile(entry.path().string(), 1 << 24, bytes) == ReadResult::Ok)
            text.append(bytes.begin(), bytes.end());
    }
    return text;
}

bool CKitPrinter::BuildTask(const std::string& file, int passCount, tag_PRINT_TASKITEM& task, std::string& error)
{
    return BuildFileTask(m_folder.Home(), file, passCount, *m_param, task, error);
}

void CKitPrinter::ServeReconnect()
{
    tag_Printer_Info& info = *Driver().GetCurPrinterInfo();
    std::atomic_ref<int32_t> request(info.nReconnectRequest);
    if (!request.load()) return;
    const uint64_t now = GetTickCount64();
    if (m_lostSinceMs == 0) m_lostSinceMs = now;
    if (m_boardStaysLost) {
        // The main program gives up on the board: the handshake ends, the board is still not there.
        request.store(0);
        std::atomic_ref<int32_t>(info.nReconnectDone).store(1);
        m_lostSinceMs = 0;
        return;
    }
    if (now - m_lostSinceMs < m_reconnectDelayMs) return;
    m_board->Replug();
    (void)Driver().ConnectDevice(nullptr, 0, m_folder.Home().c_str());
    ++m_reconnects;
    request.store(0);
    std::atomic_ref<int32_t>(info.nReconnectDone).store(1);
    m_lostSinceMs = 0;
}

KitJobResult CKitPrinter::Run(tag_PRINT_TASKITEM& task)
{
    KitJobResult result;
    const size_t before = m_host.Events().size();
    const uint64_t asked = GetTickCount64();
    result.started = Driver().PrintTask(&task);
    result.startMs = GetTickCount64() - asked;
    if (result.started > 0) {
        // The job has ended once its status is idle and its last event (0/0 or a failure) was delivered; a
        // follow-up layer's thread keeps the status busy.
        for (;;) {
            ServeReconnect();
            const std::vector<KitEvent> events = m_host.Events();
            bool last = false;
            for (size_t k = before; k < events.size(); ++k)
                if ((events[k].wParam == 0 && events[k].lParam == 0) || events[k].wParam == 3) last = true;
            if (last && Driver().GetPrintStatus() == 0) break;
            // While the board is off the bus the reconnect handshake runs on the driver's virtual time, which
            // its polls move on quickly: the request is watched without a pause.
            // Otherwise the loop sleeps until the next event (a board lost in a test's hand on an event or at an
            // image write wakes it); the short real bound catches the status going idle after the last event.
            if (!m_board->Plugged() || std::atomic_ref<int32_t>(Driver().GetCurPrinterInfo()->nReconnectRequest).load())
                std::this_thread::yield();
            else
                m_host.WaitForEvent(events.size(), 1);
        }
        result.ended = true;
    }
    m_machine->Update();
    result.lastError = Driver().GetLastError();
    result.passesPrinted = Driver().PassesPrinted();
    result.lastPassReached = Driver().LastPassReached();
    const std::vector<KitEvent> events = m_host.Events();
    result.events.assign(events.begin() + long(before), events.end());
    return result;
}
