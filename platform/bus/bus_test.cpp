#include "platform/bus/bus.h"
#include "platform/bus/testing/private_bus.h"
#include "platform/kernel/testing/test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

using vbus::BusValue;
using vbus::BusValues;

constexpr const char* kName = "Velkor.Test";
constexpr const char* kPath = "/Velkor/Test";
constexpr const char* kIface = "Velkor.Test";

// Generous: a call crosses two processes and a loop that serves it every few milliseconds.
constexpr int kCallTimeoutMs = 20000;

vbus::BusInterface TestInterface()
{
    return {kIface,
            {{"Now", "i", "bi"}, {"Later", "", "s"}, {"Fail", "", "b"}, {"Who", "", "i"}, {"Never", "", "b"}},
            {{"Changed", "si"}}};
}

class BusTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!bus.Available()) GTEST_SKIP() << bus.Reason();
        std::string reason;
        server = vbus::CBusServer::Open(kName, &reason);
        ASSERT_TRUE(server) << reason;
        const std::thread::id loopThread = std::this_thread::get_id();
        ASSERT_TRUE(server->AddObject(kPath, TestInterface(), [this, loopThread](std::shared_ptr<vbus::CBusCall> c) {
            handledOnLoopThread = handledOnLoopThread && std::this_thread::get_id() == loopThread;
            const std::string& m = c->Member();
            if (m == "Now") {
                (void)c->Reply({true, std::get<int32_t>(c->Args()[0]) * 2});
            } else if (m == "Later") {
                kept = c; // answered by the test, once it chooses
            } else if (m == "Fail") {
                (void)c->ReplyError(vbus::kErrorAccessDenied, "not yours");
            } else if (m == "Who") {
                const auto uid = server->SenderUser(c->Sender());
                (void)c->Reply({int32_t(uid ? int64_t(*uid) : -1)});
            }
            // Never: dropped unanswered.
        }));
    }

    kernel_test::ScratchDir scratch;
    bus_test::CPrivateBus bus{scratch.Path()};
    std::unique_ptr<vbus::CBusServer> server;
    std::shared_ptr<vbus::CBusCall> kept;
    bool handledOnLoopThread = true;
};

// Calls from another thread while this one runs the loop: the call answered later stays open while another is
// answered at once, and each caller gets its own answer; every call was handled on the loop's thread.
TEST_F(BusTest, AnswersAtOnceAndLaterWhileTheLoopServesOthers)
{
    std::string reason;
    auto client = vbus::CBusClient::Open(&reason);
    ASSERT_TRUE(client) << reason;

    BusValues laterResult;
    std::string laterError;
    bool laterOk = false;
    std::thread later(
        [&] { laterOk = client->Call(kName, kPath, kIface, "Later", {}, kCallTimeoutMs, &laterResult, &laterError); });
    ASSERT_TRUE(vbus::RunBusLoop([&] { return kept != nullptr; }, kCallTimeoutMs));

    BusValues nowResult;
    bool nowOk = false;
    std::atomic<bool> nowDone{false};
    std::thread now([&] {
        nowOk = client->Call(kName, kPath, kIface, "Now", {int32_t(21)}, kCallTimeoutMs, &nowResult, nullptr);
        nowDone = true;
    });
    ASSERT_TRUE(vbus::RunBusLoop([&] { return nowDone.load(); }, kCallTimeoutMs));
    now.join();
    EXPECT_TRUE(nowOk);
    EXPECT_EQ(nowResult, (BusValues{true, int32_t(42)}));
    EXPECT_FALSE(kept->Answered());

    EXPECT_TRUE(kept->Reply({std::string("done")}));
    EXPECT_FALSE(kept->Reply({std::string("twice")}));
    later.join();
    EXPECT_TRUE(laterOk) << laterError;
    EXPECT_EQ(laterResult, (BusValues{std::string("done")}));
    EXPECT_TRUE(handledOnLoopThread);
}

// Error replies: the handler's own, a call dropped unanswered, an unknown method, wrong arguments; and the
// introspection lists the methods in their order with their signatures.
TEST_F(BusTest, ErrorRepliesAndIntrospection)
{
    struct Case
    {
        const char* args;
        const char* error;
    } cases[] = {
        {"Velkor.Test.Fail", "org.freedesktop.DBus.Error.AccessDenied"},
        {"Velkor.Test.Never", "org.freedesktop.DBus.Error.Failed"},
        {"Velkor.Test.Missing", "org.freedesktop.DBus.Error.UnknownMethod"},
        {"Velkor.Test.Now string:x", "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    const std::string send = bus_test::FindProgram("dbus-send");
    if (send.empty()) GTEST_SKIP() << "dbus-send is not installed (package dbus)";
    for (const Case& c : cases) {
        const auto r =
            bus_test::RunServing(send + " --session --print-reply --dest=" + kName + " " + kPath + " " + c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.out.find(c.error), std::string::npos) << c.args << ": " << r.out;
    }
    const auto r = bus_test::RunServing(send + " --session --print-reply --dest=" + kName + " " + kPath +
                                        " org.freedesktop.DBus.Introspectable.Introspect");
    ASSERT_EQ(r.status, 0) << r.out;
    size_t at = 0;
    for (const char* m : {"\"Now\"", "\"Later\"", "\"Fail\"", "\"Who\"", "\"Never\""}) {
        const size_t found = r.out.find(m, at);
        ASSERT_NE(found, std::string::npos) << m << " missing or out of order:\n" << r.out;
        at = found;
    }
    EXPECT_NE(r.out.find("<method name=\"Now\">\n      <arg name=\"a0\" type=\"i\" direction=\"in\"/>\n      <arg "
                         "type=\"b\" direction=\"out\"/>\n      <arg type=\"i\" direction=\"out\"/>"),
              std::string::npos)
        << r.out;
}

// The caller's user: the bus daemon's answer (this process's user), or the lookup a test sets.
TEST_F(BusTest, CallersUserFromTheDaemonOrTheSeam)
{
    const std::string send = bus_test::FindProgram("dbus-send");
    if (send.empty()) GTEST_SKIP() << "dbus-send is not installed (package dbus)";
    const std::string who = send + " --session --print-reply --dest=" + kName + " " + kPath + " Velkor.Test.Who";
    auto r = bus_test::RunServing(who);
    EXPECT_NE(r.out.find("int32 " + std::to_string(getuid())), std::string::npos) << r.out;

    std::string asked;
    server->SetUserLookup([&](const std::string& sender) -> std::optional<uint32_t> {
        asked = sender;
        return 4242;
    });
    r = bus_test::RunServing(who);
    EXPECT_NE(r.out.find("int32 4242"), std::string::npos) << r.out;
    EXPECT_EQ(asked.rfind(":", 0), 0u) << "the sender is a unique connection name: " << asked;
}

// A signal the server emits reaches a client that subscribed to it, with its arguments.
TEST_F(BusTest, ClientReceivesSignal)
{
    std::string reason;
    auto client = vbus::CBusClient::Open(&reason);
    ASSERT_TRUE(client) << reason;
    ASSERT_TRUE(client->Subscribe(kName, kPath, kIface, "Changed"));
    ASSERT_TRUE(server->Emit(kPath, kIface, "Changed", {std::string("state"), int32_t(2)}));
    vbus::BusSignal s;
    ASSERT_TRUE(client->WaitSignal(kCallTimeoutMs, &s));
    EXPECT_EQ(s.name, "Changed");
    EXPECT_EQ(s.path, kPath);
    EXPECT_EQ(s.sender, server->UniqueName());
    EXPECT_EQ(s.args, (BusValues{std::string("state"), int32_t(2)}));
}

// A call whose answer does not come in time fails with the no-reply error: here the server is on the caller's
// own thread, whose loop does not run while the call waits.
TEST_F(BusTest, ClientCallTimesOut)
{
    std::string reason;
    auto client = vbus::CBusClient::Open(&reason);
    ASSERT_TRUE(client) << reason;
    std::string error;
    // 50 ms of real time: the bus library's own timer, which no virtual clock drives; short, as nothing answers.
    EXPECT_FALSE(client->Call(kName, kPath, kIface, "Now", {int32_t(1)}, 50, nullptr, &error));
    EXPECT_EQ(error.rfind("org.freedesktop.DBus.Error.NoReply", 0), 0u) << error;
}

// The well-known name is had by one connection only; a second server is refused with the reason.
TEST_F(BusTest, SecondServerCannotTakeTheName)
{
    std::string reason;
    EXPECT_FALSE(vbus::CBusServer::Open(kName, &reason));
    EXPECT_NE(reason.find("cannot be had"), std::string::npos) << reason;
    server.reset();
    EXPECT_TRUE(vbus::CBusServer::Open(kName, &reason)) << reason;
}

// Without a session bus nothing connects, and the reason says so.
TEST(BusNoSession, RefusedWithReason)
{
    kernel_test::EnvScope none("DBUS_SESSION_BUS_ADDRESS", nullptr);
    std::string reason;
    EXPECT_FALSE(vbus::CBusServer::Open(kName, &reason));
    EXPECT_NE(reason.find("DBUS_SESSION_BUS_ADDRESS"), std::string::npos) << reason;
    EXPECT_FALSE(vbus::CBusClient::Open(&reason));
}

} // namespace
