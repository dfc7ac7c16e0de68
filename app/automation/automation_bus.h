#pragma once
// The automation object on the session bus: the well-known name "Drovan.Application", the object
// "/Drovan/Application" with the interface "Drovan.Application", its fourteen methods in dispatch-id order.
//
// Calls are handled on the UI thread through its loop. Every caller must be of this program's own user (the bus
// daemon's answer for its connection); any other is refused with an access-denied error and logged. A call whose
// handling may open a modal window (StartPrint, AbortPrint) is answered when its handling ends: the handling runs
// after this adapter has returned to the loop, which goes on answering the other calls meanwhile; such handlings
// run one after another, never one inside another.
#include "app/core/bus_service_file.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CDrovanDlgAutoProxy;

namespace vbus {
class CBusServer;
class CBusCall;
} // namespace vbus

class CAutomationBus
{
  public:
    // Puts proxy on the session bus; null (the reason in reason, and logged) when the bus cannot be reached or
    // the name is had by another program.
    static std::unique_ptr<CAutomationBus> Open(CDrovanDlgAutoProxy& proxy, std::string* reason);
    ~CAutomationBus();
    CAutomationBus(const CAutomationBus&) = delete;
    CAutomationBus& operator=(const CAutomationBus&) = delete;

    // The user of a caller's connection (tests give it; an empty lookup asks the bus daemon again).
    void SetUserLookup(std::function<std::optional<uint32_t>(const std::string& sender)> lookup);

  private:
    explicit CAutomationBus(CDrovanDlgAutoProxy& proxy);
    void OnCall(std::shared_ptr<vbus::CBusCall> call);
    void Answer(vbus::CBusCall& call);
    void RunNextLong();

    CDrovanDlgAutoProxy& m_proxy;
    std::unique_ptr<vbus::CBusServer> m_server;
    // The calls that may open a modal window, waiting for their turn; m_bLongRunning while one is handled.
    std::deque<std::shared_ptr<vbus::CBusCall>> m_longCalls;
    bool m_bLongRunning = false;
    // Posted handlings look at it before they run: the adapter may have gone meanwhile.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
