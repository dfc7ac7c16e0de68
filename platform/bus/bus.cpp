/*
 * Implements the session-bus layer over Qt D-Bus. ConnectSession gives each server and client a
 * connection of its own. A server registers CObjectNode objects before it takes its well-known
 * name. Each node introspects its interface, checks an incoming call's interface, member and
 * signature, and hands a CCallImpl to the handler. A client calls methods with a blocking wait and
 * collects the signals it subscribed to in a CSignalSink, which WaitSignal drains while RunBusLoop
 * pumps the thread's events. Values cross the bus only as bool, int32 or string.
 */
#include "platform/bus/bus.h"

#include "platform/bus/internal/signal_sink.h"
#include "platform/kernel/log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QTimer>

#include <atomic>
#include <map>
#include <mutex>

namespace vbus {

namespace {

constexpr const char* kModule = "bus";

// A program without windows has no application object of its own; the bus needs one for its loop. The window
// layer makes its own before any bus object, so this one is made only where there is none.
void EnsureApplication()
{
    // The argc and argv handed to QCoreApplication are static, because Qt keeps referring to them
    // for the life of the application object.
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "velkor";
    static char* argv[] = {name, nullptr};
    // Lives as long as the process, as the application object of a program does.
    new QCoreApplication(argc, argv);
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

QVariant ToVariant(const BusValue& v)
{
    if (const bool* b = std::get_if<bool>(&v)) return QVariant(*b);
    if (const int32_t* i = std::get_if<int32_t>(&v)) return QVariant(int(*i));
    // Anything that is neither bool nor int32_t is the string alternative, the only one left in
    // BusValue.
    return QVariant(Q(std::get<std::string>(v)));
}

QVariantList ToVariants(const BusValues& values)
{
    QVariantList list;
    for (const BusValue& v : values)
        list << ToVariant(v);
    return list;
}

bool ToBusValues(const QVariantList& list, BusValues* out)
{
    // out is cleared first; on failure it keeps the values converted before the first value that
    // could not be converted.
    out->clear();
    for (const QVariant& v : list) {
        BusValue value;
        if (!ToBusValue(v, &value)) return false;
        out->push_back(std::move(value));
    }
    return true;
}

// Connects to the session bus under a connection name of its own, so that every server and client has its own
// connection (and a second server in one process meets the first's name as another program would).
void SetReason(std::string* reason, const std::string& text)
{
    Log(LogLevel::Warning, kModule, text);
    // reason may be null; the text is logged either way.
    if (reason) *reason = text;
}

// The reason of a failure is logged and given back in reason.
bool ConnectSession(QDBusConnection* connection, QString* connName, std::string* reason)
{
    EnsureApplication();
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // Without an address nothing is tried.
    if (address.isEmpty()) {
        SetReason(reason, "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
        return false;
    }
    // The atomic counter keeps connection names distinct across threads: the first is
    // "velkor-bus-1", the next "velkor-bus-2".
    static std::atomic<int> counter{0};
    *connName = QStringLiteral("velkor-bus-%1").arg(++counter);
    *connection = QDBusConnection::connectToBus(address, *connName);
    if (!connection->isConnected()) {
        SetReason(reason, "cannot reach the session bus: " + connection->lastError().message().toStdString());
        // A named connection stays registered in Qt until it is disconnected, so a failed one is
        // removed here.
        QDBusConnection::disconnectFromBus(*connName);
        return false;
    }
    return true;
}

class CCallImpl : public CBusCall
{
  public:
    CCallImpl(QDBusConnection connection, QDBusMessage message, std::string outSignature, BusValues args)
        : m_connection(std::move(connection)), m_message(std::move(message)), m_out(std::move(outSignature)),
          m_args(std::move(args)), m_member(m_message.member().toStdString()),
          m_sender(m_message.service().toStdString())
    {
    }
    ~CCallImpl() override
    {
        // The call is held in a shared_ptr, so this runs when the last holder lets go; an
        // unanswered call then gets kErrorFailed.
        if (!m_answered) (void)ReplyError(kErrorFailed, "the call was not answered");
    }
    const std::string& Member() const override { return m_member; }
    const BusValues& Args() const override { return m_args; }
    const std::string& Sender() const override { return m_sender; }
    bool Reply(const BusValues& results) override
    {
        // The check comes before the answered flag, so a mismatch still uses up the one answer, as
        // an error: out "si" with results {true} gives "b" and fails.
        if (Signature(results) != m_out) {
            Log(LogLevel::Error, kModule, "results of " + m_member + " do not match its signature " + m_out);
            return ReplyError(kErrorFailed, "the results do not match the method's signature");
        }
        // exchange lets only the first of Reply and ReplyError send, even when they race on two
        // threads.
        if (m_answered.exchange(true)) return false;
        return m_connection.send(m_message.createReply(ToVariants(results)));
    }
    bool ReplyError(const std::string& name, const std::string& text) override
    {
        if (m_answered.exchange(true)) return false;
        return m_connection.send(m_message.createErrorReply(Q(name), Q(text)));
    }
    bool Answered() const override { return m_answered; }

  private:
    QDBusConnection m_connection;
    QDBusMessage m_message;
    std::string m_out;
    BusValues m_args;
    std::string m_member;
    std::string m_sender;
    std::atomic<bool> m_answered{false};
};

// One registered object: its introspection and its calls. The bus connection hands it each call on the thread
// it was made on, through that thread's loop.
class CObjectNode : public QDBusVirtualObject
{
  public:
    CObjectNode(BusInterface iface, BusCallHandler handler) : m_iface(std::move(iface)), m_handler(std::move(handler))
    {
    }

    QString introspect(const QString&) const override
    {
        // Each type code is one character, so every character of a signature becomes one arg;
        // in-args are named a0, a1 and so on.
        QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(Q(m_iface.name));
        for (const BusMethod& m : m_iface.methods) {
            xml += QStringLiteral("    <method name=\"%1\">\n").arg(Q(m.name));
            for (size_t i = 0; i < m.in.size(); ++i)
                xml += QStringLiteral("      <arg name=\"a%1\" type=\"%2\" direction=\"in\"/>\n")
                           .arg(int(i))
                           .arg(QChar(m.in[i]));
            for (char c : m.out)
                xml += QStringLiteral("      <arg type=\"%1\" direction=\"out\"/>\n").arg(QChar(c));
            xml += QStringLiteral("    </method>\n");
        }
        for (const BusSignalDecl& s : m_iface.signalDecls) {
            xml += QStringLiteral("    <signal name=\"%1\">\n").arg(Q(s.name));
            for (char c : s.args)
                xml += QStringLiteral("      <arg type=\"%1\"/>\n").arg(QChar(c));
            xml += QStringLiteral("    </signal>\n");
        }
        xml += QStringLiteral("  </interface>\n");
        return xml;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        const std::string member = message.member().toStdString();
        const BusMethod* method = nullptr;
        // If two methods share a name, the last one in the list is used.
        for (const BusMethod& m : m_iface.methods)
            if (m.name == member) method = &m;
        const QString iface = message.interface();
        // The standard interfaces (introspection, peer, properties) are the connection's business.
        if (iface.isEmpty() ? method == nullptr : iface != Q(m_iface.name)) return false;
        if (!method) {
            connection.send(message.createErrorReply(
                Q(kErrorUnknownMethod), QStringLiteral("no method %1 in %2").arg(message.member(), Q(m_iface.name))));
            return true;
        }
        BusValues args;
        // The signature is compared as a whole string: a method taking "si" called with "s" is
        // answered kErrorInvalidArgs.
        if (message.signature().toStdString() != method->in || !ToBusValues(message.arguments(), &args)) {
            connection.send(message.createErrorReply(
                Q(kErrorInvalidArgs), QStringLiteral("%1 takes (%2)").arg(message.member(), Q(method->in))));
            return true;
        }
        // The handler gets shared ownership, so it may keep the call and answer later.
        m_handler(std::make_shared<CCallImpl>(connection, message, method->out, std::move(args)));
        return true;
    }

  private:
    BusInterface m_iface;
    BusCallHandler m_handler;
};

class CServerImpl : public CBusServer
{
  public:
    CServerImpl(QDBusConnection connection, QString connName, std::string name)
        : m_connection(std::move(connection)), m_connName(std::move(connName)), m_name(std::move(name))
    {
    }
    ~CServerImpl() override
    {
        // Objects are unregistered before the nodes are destroyed by clear(), so the connection
        // never hands a call to a freed node; then the name is released and the connection closed.
        for (auto& [path, node] : m_objects)
            m_connection.unregisterObject(Q(path));
        if (QDBusConnectionInterface* bus = m_connection.interface()) bus->unregisterService(Q(m_name));
        m_objects.clear();
        QDBusConnection::disconnectFromBus(m_connName);
    }

    bool AddObject(const std::string& path, const BusInterface& iface, BusCallHandler handler) override
    {
        // A path already registered here is refused.
        if (m_objects.count(path)) return false;
        auto node = std::make_unique<CObjectNode>(iface, std::move(handler));
        if (!m_connection.registerVirtualObject(Q(path), node.get(), QDBusConnection::SingleNode)) {
            Log(LogLevel::Warning, kModule, "cannot register an object at " + path);
            return false;
        }
        // The node is kept only after registration succeeds; the map owns it, while the connection
        // holds only its raw pointer.
        m_objects[path] = std::move(node);
        return true;
    }
    bool Emit(const std::string& path, const std::string& iface, const std::string& name,
              const BusValues& args) override
    {
        QDBusMessage signal = QDBusMessage::createSignal(Q(path), Q(iface), Q(name));
        signal.setArguments(ToVariants(args));
        return m_connection.send(signal);
    }
    // fn runs from the event loop of the thread that owns m_context; work still queued when the
    // server is destroyed is dropped along with m_context.
    void Post(std::function<void()> fn) override { QTimer::singleShot(0, &m_context, std::move(fn)); }
    std::optional<uint32_t> SenderUser(const std::string& sender) override
    {
        {
            std::lock_guard lock(m_lookupLock);
            // The lookup is called while the lock is held, so SetUserLookup cannot replace it in
            // the middle of a call.
            if (m_lookup) return m_lookup(sender);
        }
        QDBusConnectionInterface* bus = m_connection.interface();
        if (!bus) return std::nullopt;
        const QDBusReply<uint> uid = bus->serviceUid(Q(sender));
        // An invalid reply, for a sender the daemon does not know, gives nothing.
        if (!uid.isValid()) return std::nullopt;
        return uint32_t(uid.value());
    }
    void SetUserLookup(BusUserLookup lookup) override
    {
        std::lock_guard lock(m_lookupLock);
        m_lookup = std::move(lookup);
    }
    std::string UniqueName() const override { return m_connection.baseService().toStdString(); }
    const std::string& WellKnownName() const override { return m_name; }

  private:
    QDBusConnection m_connection;
    QString m_connName;
    std::string m_name;
    std::map<std::string, std::unique_ptr<CObjectNode>> m_objects;
    // Posted work runs in its name on this thread; what is still posted goes with it.
    QObject m_context;
    std::mutex m_lookupLock;
    BusUserLookup m_lookup;
};

class CClientImpl : public CBusClient
{
  public:
    CClientImpl(QDBusConnection connection, QString connName)
        : m_connection(std::move(connection)), m_connName(std::move(connName))
    {
    }
    ~CClientImpl() override
    {
        // The sink goes before the connection, so no signal is delivered to it during teardown.
        m_sink.reset();
        QDBusConnection::disconnectFromBus(m_connName);
    }

    bool Call(const std::string& destination, const std::string& path, const std::string& iface,
              const std::string& member, const BusValues& args, int timeoutMs, BusValues* results,
              std::string* error) override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(Q(destination), Q(path), Q(iface), Q(member));
        call.setArguments(ToVariants(args));
        // QDBus::Block waits for the reply without processing this thread's events.
        const QDBusMessage reply = m_connection.call(call, QDBus::Block, timeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            BusValues values;
            if (ToBusValues(reply.arguments(), &values)) {
                if (results) *results = std::move(values);
                return true;
            }
            // A reply holding a type other than bool, int or string counts as a failure.
            if (error) *error = std::string(kErrorFailed) + ": the answer carries a kind of value not handled here";
            return false;
        }
        if (error) *error = reply.errorName().toStdString() + ": " + reply.errorMessage().toStdString();
        return false;
    }
    bool Subscribe(const std::string& sender, const std::string& path, const std::string& iface,
                   const std::string& name) override
    {
        // Qt treats an empty sender or name as matching any; matching signals arrive at the sink's
        // onSignal slot.
        return m_connection.connect(Q(sender), Q(path), Q(iface), Q(name), m_sink.get(), SLOT(onSignal(QDBusMessage)));
    }
    bool WaitSignal(int timeoutMs, BusSignal* signal) override
    {
        // False when the time runs out with nothing received; otherwise the oldest signal is taken
        // off the front.
        if (!RunBusLoop([this] { return !m_sink->received.empty(); }, timeoutMs)) return false;
        if (signal) *signal = std::move(m_sink->received.front());
        m_sink->received.pop_front();
        return true;
    }
    std::string UniqueName() const override { return m_connection.baseService().toStdString(); }

  private:
    QDBusConnection m_connection;
    QString m_connName;
    std::unique_ptr<CSignalSink> m_sink = std::make_unique<CSignalSink>();
};

} // namespace

bool ToBusValue(const QVariant& v, BusValue* out)
{
    // Only Bool, Int and QString are accepted; any other type, an unsigned int for example, is
    // refused.
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        *out = v.toBool();
        return true;
    case QMetaType::Int:
        *out = int32_t(v.toInt());
        return true;
    case QMetaType::QString:
        *out = v.toString().toStdString();
        return true;
    default:
        return false;
    }
}

void CSignalSink::onSignal(const QDBusMessage& message)
{
    BusSignal s;
    s.sender = message.service().toStdString();
    s.path = message.path().toStdString();
    s.iface = message.interface().toStdString();
    s.name = message.member().toStdString();
    // A signal with any unconvertible argument is dropped whole, so WaitSignal never sees it.
    if (!ToBusValues(message.arguments(), &s.args)) {
        Log(LogLevel::Warning, kModule, "signal " + s.name + " carries a kind of value not handled here; dropped");
        return;
    }
    received.push_back(std::move(s));
}

char TypeCode(const BusValue& value)
{
    if (std::holds_alternative<bool>(value)) return 'b';
    if (std::holds_alternative<int32_t>(value)) return 'i';
    // A value that is neither bool nor int32_t can only be a string.
    return 's';
}

std::string Signature(const BusValues& values)
{
    std::string s;
    for (const BusValue& v : values)
        s += TypeCode(v);
    return s;
}

std::unique_ptr<CBusServer> CBusServer::Open(const std::string& wellKnownName, std::string* reason)
{
    // The same as the other Open with no objects to register.
    return Open(wellKnownName, nullptr, reason);
}

std::unique_ptr<CBusServer> CBusServer::Open(const std::string& wellKnownName,
                                             const std::function<bool(CBusServer&)>& addObjects, std::string* reason)
{
    // An unnamed placeholder, replaced by ConnectSession.
    QDBusConnection connection(QString{});
    QString connName;
    if (!ConnectSession(&connection, &connName, reason)) return nullptr;
    auto server = std::make_unique<CServerImpl>(connection, connName, wellKnownName);
    // The objects are there before the name: the bus hands a caller waiting for the name over at once, and the
    // connection answers a call of an object it does not have by itself.
    if (addObjects && !addObjects(*server)) {
        SetReason(reason, "the objects of " + wellKnownName + " cannot be registered");
        // Returning here destroys the server, which unregisters whatever was added and
        // disconnects.
        return nullptr;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> r = connection.interface()->registerService(
        Q(wellKnownName), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!r.isValid() || r.value() != QDBusConnectionInterface::ServiceRegistered) {
        // A valid reply other than ServiceRegistered means another connection owns the name; an
        // invalid one carries the bus's error text.
        SetReason(reason, "the name " + wellKnownName + " cannot be had" +
                              (r.isValid() ? std::string(" (another connection owns it)")
                                           : ": " + r.error().message().toStdString()));
        return nullptr;
    }
    return server;
}

std::unique_ptr<CBusClient> CBusClient::Open(std::string* reason)
{
    QDBusConnection connection(QString{});
    QString connName;
    if (!ConnectSession(&connection, &connName, reason)) return nullptr;
    return std::make_unique<CClientImpl>(connection, connName);
}

bool RunBusLoop(const std::function<bool()>& done, int timeoutMs)
{
    EnsureApplication();
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the wait below now and then, so that the deadline and done() are looked at without an event.
    QTimer wake;
    wake.start(5);
    while (!done()) {
        // After the deadline, done() is asked once more, so a condition met at the last moment
        // still counts.
        if (deadline.hasExpired()) return done();
        // This blocks until an event arrives; the 5 ms wake timer bounds each wait, so the
        // deadline is checked at least that often.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace vbus
