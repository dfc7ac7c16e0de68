// The automation object on the session bus.
#include "app/automation/automation_bus.h"

#include "app/automation/automation.h"
#include "app/automation/internal/automation_log.h"
#include "platform/bus/bus.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

#include <unistd.h>

namespace {

using vbus::BusValues;

// The methods in dispatch-id order (the id is the index + 1).
enum AutomationMethod : int {
    kInitPrinter,
    kExitPrinter,
    kStartPrint,
    kPausePrint,
    kContinuePrint,
    kAbortPrint,
    kPopupOptUI,
    kGetPrinterState,
    kIsPrinterInited,
    kGetPrintPrgs,
    kGetMaxPrinterXDPI,
    kGetMaxPrintWidth,
    kGetMinPrinterYDPI,
    kUpdatePhConfig,
    kMethodCount
};

const vbus::BusInterface& Interface()
{
    static const vbus::BusInterface iface{automation::kInterface,
                                          {
                                              {"InitPrinter", "", "b"},
                                              {"ExitPrinter", "", "b"},
                                              {"StartPrint", "s", "b"},
                                              {"PausePrint", "", "b"},
                                              {"ContinuePrint", "", "b"},
                                              {"AbortPrint", "", "b"},
                                              {"PopupOptUI", "i", "b"},
                                              {"GetPrinterState", "", "i"},
                                              {"IsPrinterInited", "", "b"},
                                              {"GetPrintPrgs", "", "bii"},
                                              {"GetMaxPrinterXDPI", "", "i"},
                                              {"GetMaxPrintWidth", "", "i"},
                                              {"GetMinPrinterYDPI", "", "i"},
                                              {"UpdatePhConfig", "", "b"},
                                          },
                                          {}};
    return iface;
}

int MethodIndex(const std::string& member)
{
    const auto& methods = Interface().methods;
    for (size_t i = 0; i < methods.size(); ++i)
        if (methods[i].name == member) return int(i);
    return -1;
}

// The calls whose handling may open a modal window (the print start's own machine questions): answered once it
// ends, one at a time. The abort is answered before its question is put.
bool MayWaitForOperator(int method)
{
    return method == kStartPrint;
}

BusValues Bool(BOOL b)
{
    return {b != FALSE};
}

BusValues Int(int32_t i)
{
    return {i};
}

} // namespace

CAutomationBus::CAutomationBus(CDrovanDlgAutoProxy& proxy) : m_proxy(proxy) {}

CAutomationBus::~CAutomationBus()
{
    *m_alive = false;
    // Calls still waiting for their turn are answered by their own going (an error: not answered).
    m_longCalls.clear();
    m_server.reset();
}

std::unique_ptr<CAutomationBus> CAutomationBus::Open(CDrovanDlgAutoProxy& proxy, std::string* reason)
{
    std::unique_ptr<CAutomationBus> bus(new CAutomationBus(proxy));
    CAutomationBus* self = bus.get();
    // The object is on the connection before the name is taken: at a start by the bus the call that started the
    // program is handed over as soon as the name is had.
    bus->m_server = vbus::CBusServer::Open(
        automation::kBusName,
        [self](vbus::CBusServer& server) {
            return server.AddObject(automation::kObjectPath, Interface(),
                                    [self](std::shared_ptr<vbus::CBusCall> call) { self->OnCall(std::move(call)); });
        },
        reason);
    if (!bus->m_server) return nullptr;
    return bus;
}

void CAutomationBus::SetUserLookup(std::function<std::optional<uint32_t>(const std::string&)> lookup)
{
    m_server->SetUserLookup(std::move(lookup));
}

void CAutomationBus::OnCall(std::shared_ptr<vbus::CBusCall> call)
{
    // Only this user's own programs drive the printer: any other caller is refused before anything is done.
    const std::optional<uint32_t> user = m_server->SenderUser(call->Sender());
    if (!user || *user != uint32_t(getuid())) {
        Logf(LogLevel::Warning, kAppLogModule, "automation call %s from %s (user %s) refused: not this user's",
             call->Member().c_str(), call->Sender().c_str(), user ? std::to_string(*user).c_str() : "unknown");
        (void)call->ReplyError(vbus::kErrorAccessDenied, "the automation server serves its own user only");
        return;
    }
    if (!MayWaitForOperator(MethodIndex(call->Member()))) {
        Answer(*call);
        return;
    }
    m_longCalls.push_back(std::move(call));
    if (!m_bLongRunning && m_longCalls.size() == 1) {
        std::weak_ptr<bool> alive = m_alive;
        m_server->Post([this, alive] {
            if (alive.lock() && *alive.lock()) RunNextLong();
        });
    }
}

void CAutomationBus::RunNextLong()
{
    if (m_bLongRunning || m_longCalls.empty()) return;
    std::shared_ptr<vbus::CBusCall> call = std::move(m_longCalls.front());
    m_longCalls.pop_front();
    m_bLongRunning = true;
    std::weak_ptr<bool> alive = m_alive;
    Answer(*call);
    // The handling may have ended the main dialog, and this adapter with it.
    const std::shared_ptr<bool> still = alive.lock();
    if (!still || !*still) return;
    m_bLongRunning = false;
    if (!m_longCalls.empty())
        m_server->Post([this, alive] {
            if (alive.lock() && *alive.lock()) RunNextLong();
        });
}

void CAutomationBus::Answer(vbus::CBusCall& call)
{
    CDrovanDlgAutoProxy& p = m_proxy;
    const BusValues& args = call.Args();
    BusValues out;
    switch (MethodIndex(call.Member())) {
    case kInitPrinter:
        out = Bool(p.InitPrinter());
        break;
    case kExitPrinter:
        out = Bool(p.ExitPrinter());
        break;
    case kStartPrint:
        out = Bool(p.StartPrint(std::get<std::string>(args[0]).c_str()));
        break;
    case kPausePrint:
        out = Bool(p.PausePrint());
        break;
    case kContinuePrint:
        out = Bool(p.ContinuePrint());
        break;
    case kAbortPrint:
        out = Bool(p.AbortPrint());
        break;
    case kPopupOptUI:
        out = Bool(p.PopupOptUI(std::get<int32_t>(args[0])));
        break;
    case kGetPrinterState:
        out = Int(p.GetPrinterState());
        break;
    case kIsPrinterInited:
        out = Bool(p.IsPrinterInited());
        break;
    case kGetPrintPrgs: {
        // The two outputs become returned values; both 0 where nothing is written.
        int32_t done = 0, total = 0;
        const BOOL ok = p.GetPrintPrgs(&done, &total);
        out = {ok != FALSE, done, total};
        break;
    }
    case kGetMaxPrinterXDPI:
        out = Int(p.GetMaxPrinterXDPI());
        break;
    case kGetMaxPrintWidth:
        out = Int(p.GetMaxPrintWidth());
        break;
    case kGetMinPrinterYDPI:
        out = Int(p.GetMinPrinterYDPI());
        break;
    case kUpdatePhConfig:
        out = Bool(p.UpdatePhConfig());
        break;
    default:
        (void)call.ReplyError(vbus::kErrorUnknownMethod, "no such method");
        return;
    }
    (void)call.Reply(out);
}
