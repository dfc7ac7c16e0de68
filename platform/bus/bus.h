#pragma once
// The session bus: a server that owns a well-known name and answers method calls on objects of its own, and a
// client that calls methods of other programs and receives their signals. Only the session bus: the address is
// the session's (DBUS_SESSION_BUS_ADDRESS), and no call here reaches the system bus.
//
// Calls and signals are delivered on the thread that made the server or client, through that thread's loop: the
// UI thread's in the main program (its message loop serves the bus too), RunBusLoop's in a program without
// windows. A handler may answer at once or keep the call and answer later (a delayed reply); the loop goes on
// serving other calls meanwhile.
#include "platform/bus/velkor_bus_export.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

VELKOR_BUS_INTERFACE_BEGIN

namespace vbus {

// One argument: a boolean ('b'), a 32-bit integer ('i') or a text ('s').
using BusValue = std::variant<bool, int32_t, std::string>;
using BusValues = std::vector<BusValue>;

// The type code of a value ('b', 'i', 's') and the signature of a list.
char TypeCode(const BusValue& value);
std::string Signature(const BusValues& values);

// A method: its name, the signature of its arguments and of its results (one type code each: "", "b", "si").
struct BusMethod
{
    std::string name;
    std::string in;
    std::string out;
};

// A signal: its name and the signature of its arguments.
struct BusSignalDecl
{
    std::string name;
    std::string args;
};

// An interface: its methods in the order the introspection lists them, and its signals.
struct BusInterface
{
    std::string name;
    std::vector<BusMethod> methods;
    std::vector<BusSignalDecl> signalDecls;
};

// Standard error names.
constexpr const char* kErrorAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* kErrorFailed = "org.freedesktop.DBus.Error.Failed";
constexpr const char* kErrorUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* kErrorInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// One method call that arrived: answered once, by Reply or ReplyError. A call whose last holder lets it go
// unanswered is answered with kErrorFailed, so that no caller waits for its time-out.
class CBusCall
{
  public:
    virtual ~CBusCall() = default;
    virtual const std::string& Member() const = 0;
    virtual const BusValues& Args() const = 0;
    // The unique connection name of the caller (":1.42").
    virtual const std::string& Sender() const = 0;
    // Sends the results; they must match the method's result signature. False when already answered.
    virtual bool Reply(const BusValues& results) = 0;
    virtual bool ReplyError(const std::string& name, const std::string& text) = 0;
    virtual bool Answered() const = 0;
};
using BusCallHandler = std::function<void(std::shared_ptr<CBusCall> call)>;

// The user id of a connection as the bus daemon answers for it; nothing when it does not know the connection.
using BusUserLookup = std::function<std::optional<uint32_t>(const std::string& sender)>;

class CBusServer
{
  public:
    virtual ~CBusServer() = default;
    // Connects to the session bus and takes the well-known name (never queued, never taking it from its owner).
    // Null, the reason in reason, when the bus cannot be reached or the name is another connection's.
    static std::unique_ptr<CBusServer> Open(const std::string& wellKnownName, std::string* reason);
    // The same, with the objects that addObjects registers there before the name is taken, so that a caller the
    // bus held for the name (a program the bus started for it) finds them at once. Null also when addObjects
    // returned false.
    static std::unique_ptr<CBusServer> Open(const std::string& wellKnownName,
                                            const std::function<bool(CBusServer&)>& addObjects, std::string* reason);

    // Registers an object at path with one interface; calls of its methods go to handler (on this thread, through
    // its loop); a call of a method the interface does not have is answered kErrorUnknownMethod, one whose
    // arguments do not match the method's signature kErrorInvalidArgs. False when path is taken or invalid.
    [[nodiscard]] virtual bool AddObject(const std::string& path, const BusInterface& iface,
                                         BusCallHandler handler) = 0;
    // Emits a signal of the object at path. False when it could not be sent.
    [[nodiscard]] virtual bool Emit(const std::string& path, const std::string& iface, const std::string& name,
                                    const BusValues& args) = 0;
    // Runs fn on this server's thread from its loop, after the handler now running (if any) has returned: a
    // handling that may wait (a modal question) runs there, and the loop serves other calls meanwhile.
    virtual void Post(std::function<void()> fn) = 0;
    // The user of the sender's connection: the lookup in force (SetUserLookup), else the bus daemon's answer.
    virtual std::optional<uint32_t> SenderUser(const std::string& sender) = 0;
    // Replaces the lookup (tests give the user of a sender); an empty one asks the bus daemon again.
    virtual void SetUserLookup(BusUserLookup lookup) = 0;
    virtual std::string UniqueName() const = 0;
    virtual const std::string& WellKnownName() const = 0;
};

// A signal received by a client.
struct BusSignal
{
    std::string sender;
    std::string path;
    std::string iface;
    std::string name;
    BusValues args;
};

class CBusClient
{
  public:
    virtual ~CBusClient() = default;
    // Connects to the session bus. Null, the reason in reason, when it cannot be reached.
    static std::unique_ptr<CBusClient> Open(std::string* reason);

    // Calls a method and waits at most timeoutMs for its answer (without serving this thread's loop meanwhile).
    // True with the results; false with the error's name and text in error (a time-out gives
    // "org.freedesktop.DBus.Error.NoReply").
    [[nodiscard]] virtual bool Call(const std::string& destination, const std::string& path, const std::string& iface,
                                    const std::string& member, const BusValues& args, int timeoutMs, BusValues* results,
                                    std::string* error) = 0;
    // Receives the signals of that name (empty: every name) of the interface at path from sender (a well-known
    // or unique name; empty: any). False when the match could not be added.
    [[nodiscard]] virtual bool Subscribe(const std::string& sender, const std::string& path, const std::string& iface,
                                         const std::string& name) = 0;
    // Runs this thread's loop until a received signal is there or timeoutMs passed; takes the oldest.
    [[nodiscard]] virtual bool WaitSignal(int timeoutMs, BusSignal* signal) = 0;
    virtual std::string UniqueName() const = 0;
};

// Runs this thread's loop until done() holds or timeoutMs passed (a program without windows, and tests); the
// result of done() at the end. The main program's UI loop serves the bus by itself.
bool RunBusLoop(const std::function<bool()>& done, int timeoutMs);

} // namespace vbus

VELKOR_BUS_INTERFACE_END
