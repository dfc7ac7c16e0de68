// The automation object on the simulated printer: its fourteen operations over the application's states, and the
// same answers over a private session bus (dbus-send as the caller), with the caller's user checked, an abort
// nobody answers holding no call, and a second server refused.
#include "app/automation/automation.h"
#include "app/bundles/owner_bundles.h"
#include "app/core/print_road.h"
#include "app/core/testing/road_fixture.h"
#include "board/quandle/testing/waveform_test_util.h"
#include "board/quandle/waveform_file.h"
#include "common/units.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "platform/bus/bus.h"
#include "platform/bus/testing/private_bus.h"
#include "platform/kernel/log.h"
#include "platform/outside/tessik/tessik.h"
#include "platform/ui/sound.h"

#include <gtest/gtest.h>

#include <future>
#include <unistd.h>

namespace {

constexpr UINT kAskAbort = 51671;
// Generous real time for a loop that waits on the simulated printer or another process.
constexpr int kWaitMs = 60000;

// The answers of the operations that change nothing, in dispatch-id order (StartPrint, PausePrint, ContinuePrint,
// AbortPrint and PopupOptUI, which change things, are looked at by the tests on their own).
struct Answers
{
    BOOL init, exit;
    int32_t state;
    BOOL inited;
    BOOL prgs;
    int32_t xdpi, width, ydpi;
    bool operator==(const Answers&) const = default;
};

Answers Ask(CDrovanDlgAutoProxy& p, int32_t* done, int32_t* total)
{
    return {p.InitPrinter(),
            p.ExitPrinter(),
            p.GetPrinterState(),
            p.IsPrinterInited(),
            p.GetPrintPrgs(done, total),
            p.GetMaxPrinterXDPI(),
            p.GetMaxPrintWidth(),
            p.GetMinPrinterYDPI()};
}

std::ostream& operator<<(std::ostream& o, const Answers& a)
{
    return o << "{" << a.init << a.exit << " state " << a.state << " inited " << a.inited << " prgs " << a.prgs << " "
             << a.xdpi << "/" << a.width << "/" << a.ydpi << "}";
}

class AutomationSim : public RoadSimBase, public ::testing::Test
{
  public:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(BringUpWithJob(error)) << error;
        ASSERT_TRUE(
            window.CreateEx(0, "AutomationMain", "main", WS_POPUP | WS_VISIBLE, CRect(40, 30, 240, 130), nullptr, 0));
        app->Settings().MutableParam().Media.nWidth = 7087;
    }
    void TearDown() override
    {
        if (window.GetSafeHwnd()) window.DestroyWindow();
    }

    // Runs the UI thread (which serves the bus too) until done() or a minute of real time.
    bool Pump(const std::function<bool()>& done, int ms = kWaitMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return done();
            printer.ServeReconnect();
            ui_test::ProcessEvents();
            std::this_thread::yield();
        }
        return true;
    }
    bus_test::CommandResult Serve(const std::string& command)
    {
        return bus_test::RunServing(command, [this](const std::function<bool()>& d, int ms) { return Pump(d, ms); });
    }

    CWnd window;
};

// The table: each state of the application, the answers of the operations that change nothing, and what the
// operations that act do there.
TEST_F(AutomationSim, OperationsOverTheApplicationsStates)
{
    const float xdpi = app->Settings().Param().fXDpi, ydpi = app->Settings().Param().fYDpi;
    const int32_t width = DotsToWholeMm(7087, xdpi);
    int32_t done = -7, total = -7;

    // No owners: the fixed answers, nothing done.
    {
        CDrovanDlgAutoProxy none(std::nullopt, nullptr, nullptr, false);
        EXPECT_EQ(Ask(none, &done, &total), (Answers{TRUE, TRUE, 0, FALSE, FALSE, 360, 0, 0}));
        EXPECT_FALSE(none.StartPrint(""));
        EXPECT_FALSE(none.PausePrint());
        EXPECT_FALSE(none.ContinuePrint());
        EXPECT_FALSE(none.AbortPrint());
        EXPECT_FALSE(none.PopupOptUI(0));
        EXPECT_FALSE(none.PopupOptUI(3));
        EXPECT_FALSE(none.UpdatePhConfig());
    }

    CDrovanDlgAutoProxy* back = nullptr;
    auto proxy = std::make_unique<CDrovanDlgAutoProxy>(AutomationOwnersOf(*app), &window, &back, false);
    EXPECT_EQ(back, proxy.get());

    // Not initialised, then idle: the machine values; nothing to pause, continue or abort, no question asked.
    for (uint32_t inited : {0u, 1u}) {
        app->StartState().SetPrinterInited(inited);
        EXPECT_EQ(Ask(*proxy, &done, &total),
                  (Answers{TRUE, TRUE, 0, BOOL(inited), FALSE, int32_t(xdpi), width, int32_t(ydpi)}))
            << "initialised " << inited;
        EXPECT_EQ(done, -7) << "nothing written while idle";
        EXPECT_EQ(total, -7);
        EXPECT_FALSE(proxy->PausePrint());
        EXPECT_FALSE(proxy->ContinuePrint());
        EXPECT_FALSE(proxy->AbortPrint());
        EXPECT_FALSE(proxy->StartPrint("")) << "no handover section";
        EXPECT_EQ(app->Machine().Driver().GetPrintStatus(), 0) << "the driver was asked nothing";
    }
    EXPECT_TRUE(dialogs.asked.empty());

    // Printing: the state and progress; continuing is refused; pausing asks the driver to pause.
    ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
    EXPECT_EQ(Ask(*proxy, &done, &total), (Answers{TRUE, TRUE, 1, TRUE, TRUE, int32_t(xdpi), width, int32_t(ydpi)}));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(total, app->Road().TotalPasses());
    EXPECT_FALSE(proxy->ContinuePrint());
    EXPECT_TRUE(proxy->PausePrint());
    // Paused from the call on: a second pause right after is refused before the driver has said anything.
    EXPECT_FALSE(proxy->PausePrint());
    ASSERT_TRUE(Pump([&] { return app->Machine().Driver().GetPrintStatus() == 2; }));

    // Paused: pausing again is refused; the state is 2. An abort is answered at once and its question put after;
    // answered No, the job stays.
    EXPECT_FALSE(proxy->PausePrint());
    EXPECT_EQ(Ask(*proxy, &done, &total), (Answers{TRUE, TRUE, 2, TRUE, TRUE, int32_t(xdpi), width, int32_t(ydpi)}));
    EXPECT_EQ(total, app->Road().TotalPasses());
    dialogs.answers = {IDNO};
    EXPECT_TRUE(proxy->AbortPrint());
    EXPECT_TRUE(proxy->AbortPrint()) << "asked already: answered, not asked twice";
    EXPECT_TRUE(dialogs.asked.empty()) << "the caller is answered before the operator is asked";
    ASSERT_TRUE(Pump([&] { return !dialogs.asked.empty(); }));
    (void)Pump([] { return false; }, 200);
    EXPECT_EQ(dialogs.asked, (std::vector<UINT>{kAskAbort}));
    EXPECT_EQ(app->Machine().Driver().GetPrintStatus(), 2);

    // Continued, the job prints to its end.
    EXPECT_TRUE(proxy->ContinuePrint());
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(link.records.size(), 1u);
    EXPECT_EQ(print_result::Kind(link.records[0].dwResult), print_result::kFinished);

    // Aborted with Yes: the job ends there.
    dialogs.asked.clear();
    ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
    EXPECT_TRUE(proxy->PausePrint());
    ASSERT_TRUE(Pump([&] { return app->Machine().Driver().GetPrintStatus() == 2; }));
    dialogs.answers = {IDYES, IDYES};
    EXPECT_TRUE(proxy->AbortPrint());
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(dialogs.asked.front(), kAskAbort);
    ASSERT_EQ(link.records.size(), 2u);
    EXPECT_EQ(print_result::Kind(link.records[1].dwResult), print_result::kStopped);

    // Any kind but 3: the main window to the front at (0, 0), its size kept.
    EXPECT_TRUE(proxy->PopupOptUI(0));
    CRect rc;
    window.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 200, 100));
    EXPECT_EQ(GetForegroundWindow(), window.GetSafeHwnd());

    proxy.reset();
    EXPECT_EQ(back, nullptr) << "the main dialog's pointer is cleared";
}

// An abort of a printing job pauses it at the call, before the operator is asked at the question's turn; answered
// No, the job goes on to its end.
TEST_F(AutomationSim, AnAbortPausesTheJobAtTheCall)
{
    CDrovanDlgAutoProxy proxy(AutomationOwnersOf(*app), &window, nullptr, false);
    ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
    dialogs.answers = {IDNO};
    EXPECT_TRUE(proxy.AbortPrint());
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(app->Machine().Driver().PausePending()) << "the job pauses from the call on";
    ASSERT_TRUE(Pump([&] { return !dialogs.asked.empty(); }));
    EXPECT_EQ(dialogs.asked, (std::vector<UINT>{kAskAbort}));
    EXPECT_FALSE(app->Machine().Driver().PausePending()) << "answered No: continued";
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(link.records.size(), 1u);
    EXPECT_EQ(print_result::Kind(link.records[0].dwResult), print_result::kFinished);
}

// Kind 3 and the waveform update: the waveform file reloaded, with its notice on the message line.
TEST_F(AutomationSim, WaveformReloadWithItsNotice)
{
    // The cipher library of the build's program folder (the kit printer has a program folder of its own).
    wavetest::ProgramFolder folder(true, false);
    std::filesystem::create_symlink(std::string(getenv("VELKOR_HOME")) + "/libTessik.so", folder.path / "libTessik.so");
    app->ProgramFiles().SetAppDir(folder.str());
    app->ProgramFiles().SetHeadWaveformFile(folder.str() + "/ricoh_phcfg.rhdat");
    CDrovanDlgAutoProxy proxy(AutomationOwnersOf(*app), &window, nullptr, false);

    link.calls.clear();
    EXPECT_FALSE(proxy.PopupOptUI(3));
    EXPECT_FALSE(proxy.UpdatePhConfig());
    EXPECT_EQ(link.calls, (std::vector<std::string>{"LogMessage 1 1 Failed to load Ricoh PrintHead Waveform."}));

    auto table = wavetest::SampleTable();
    quandle::WaveKeyWords words;
    ASSERT_TRUE(quandle::ReadWaveKeyWords(folder.str(), words));
    std::vector<uint8_t> bytes;
    const uint32_t salt[7] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(quandle::EncodeWaveFile(*table, salt, words, SEC_BlowFishEnc, bytes));
    (void)folder.Write("ricoh_phcfg.rhdat", bytes);
    std::strcpy(app->Settings().MutableParam().szWaveName, "wave-A");
    link.calls.clear();
    EXPECT_TRUE(proxy.PopupOptUI(3));
    const std::string name(app->Settings().Param().szWaveName);
    EXPECT_EQ(link.calls, (std::vector<std::string>{"LogMessage 1 1 Ricoh PrintHead Waveform<" + name + "> Updated.",
                                                    "ShowWaveformName " + name}));
    EXPECT_TRUE(proxy.UpdatePhConfig());
}

// On the bus: the introspection, the answers through dbus-send, the caller of another user refused, and the abort
// question open while another caller's questions are answered.
class AutomationBus : public AutomationSim
{
  public:
    void SetUp() override
    {
        AutomationSim::SetUp();
        if (HasFatalFailure()) return;
        if (!bus.Available()) GTEST_SKIP() << bus.Reason();
        send = bus_test::FindProgram("dbus-send");
        if (send.empty()) GTEST_SKIP() << "dbus-send is not installed (package dbus)";
        proxy = std::make_unique<CDrovanDlgAutoProxy>(AutomationOwnersOf(*app), &window, nullptr);
        ASSERT_TRUE(proxy->IsRegistered());
    }
    void TearDown() override
    {
        proxy.reset();
        AutomationSim::TearDown();
    }
    std::string Call(const std::string& method)
    {
        return send + " --session --print-reply --dest=Drovan.Application /Drovan/Application Drovan.Application." +
               method;
    }

    kernel_test::ScratchDir busFolder;
    bus_test::CPrivateBus bus{busFolder.Path()};
    std::string send;
    std::unique_ptr<CDrovanDlgAutoProxy> proxy;
};

TEST_F(AutomationBus, IntrospectionListsTheMethodsInOrderWithTheirSignatures)
{
    const auto r = Serve(send + " --session --print-reply --dest=Drovan.Application /Drovan/Application "
                                "org.freedesktop.DBus.Introspectable.Introspect");
    ASSERT_EQ(r.status, 0) << r.out;
    const char* methods[][3] = {
        {"InitPrinter", "", "b"},       {"ExitPrinter", "", "b"},       {"StartPrint", "s", "b"},
        {"PausePrint", "", "b"},        {"ContinuePrint", "", "b"},     {"AbortPrint", "", "b"},
        {"PopupOptUI", "i", "b"},       {"GetPrinterState", "", "i"},   {"IsPrinterInited", "", "b"},
        {"GetPrintPrgs", "", "bii"},    {"GetMaxPrinterXDPI", "", "i"}, {"GetMaxPrintWidth", "", "i"},
        {"GetMinPrinterYDPI", "", "i"}, {"UpdatePhConfig", "", "b"},
    };
    size_t at = r.out.find("<interface name=\"Drovan.Application\">");
    ASSERT_NE(at, std::string::npos) << r.out;
    for (const auto& m : methods) {
        std::string xml = std::string("<method name=\"") + m[0] + "\">\n";
        for (const char* c = m[1]; *c; ++c)
            xml += std::string("      <arg name=\"a0\" type=\"") + *c + "\" direction=\"in\"/>\n";
        for (const char* c = m[2]; *c; ++c)
            xml += std::string("      <arg type=\"") + *c + "\" direction=\"out\"/>\n";
        xml += "    </method>";
        const size_t found = r.out.find(xml, at);
        ASSERT_NE(found, std::string::npos) << m[0] << " missing or out of order:\n" << r.out;
        at = found;
    }
}

TEST_F(AutomationBus, AnswersThroughTheBusAndOnlyToThisUser)
{
    app->StartState().SetPrinterInited(1);
    struct Case
    {
        const char* call;
        std::string reply;
    } cases[] = {
        {"InitPrinter", "boolean true"},
        {"IsPrinterInited", "boolean true"},
        {"GetPrinterState", "int32 0"},
        {"GetPrintPrgs", "boolean false\n   int32 0\n   int32 0"},
        {"GetMaxPrinterXDPI", "int32 " + std::to_string(int(app->Settings().Param().fXDpi))},
        {"GetMaxPrintWidth", "int32 " + std::to_string(DotsToWholeMm(7087, app->Settings().Param().fXDpi))},
        {"GetMinPrinterYDPI", "int32 " + std::to_string(int(app->Settings().Param().fYDpi))},
        {"PausePrint", "boolean false"},
        {"StartPrint string:ignored", "boolean false"},
        {"PopupOptUI int32:0", "boolean true"},
    };
    for (const Case& c : cases) {
        const auto r = Serve(Call(c.call));
        EXPECT_EQ(r.status, 0) << c.call << ": " << r.out;
        EXPECT_NE(r.out.find(c.reply), std::string::npos) << c.call << ": " << r.out;
    }

    // Another user's program: refused and logged, nothing done.
    proxy->Bus()->SetUserLookup([](const std::string&) -> std::optional<uint32_t> { return getuid() + 1; });
    CLogCapture log;
    const auto r = Serve(Call("PopupOptUI int32:0"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos) << r.out;
    EXPECT_TRUE(log.Contains("app", "refused"));
}

// An abort nobody answers: the call is answered at once, and while its question stays open the other calls are
// answered too, a print start among them within a second (dbus-send's reply time limit, a bound of the harness, not
// a measure of speed); a second pause right after the first is refused.
TEST_F(AutomationBus, AnAbortNobodyAnswersHoldsNoCall)
{
    class UnansweredQuestion : public CScriptedDialogs
    {
      public:
        std::function<void()> whileAsked;
        bool open = false;
        INT_PTR AskMsgBoxID(UINT textId, UINT type) override
        {
            if (textId != kAskAbort || !whileAsked) return CScriptedDialogs::AskMsgBoxID(textId, type);
            // The question is up and nobody answers: its own loop runs until the test lets it go.
            asked.push_back(textId);
            open = true;
            whileAsked();
            open = false;
            return IDNO;
        }
    } question;
    app->Links().SetAppDialogs(&question);
    ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
    EXPECT_TRUE(proxy->PausePrint());
    ASSERT_TRUE(Pump([&] { return app->Machine().Driver().GetPrintStatus() == 2; }));

    auto abort = std::async(std::launch::async, [&] { return bus_test::RunCommand(Call("AbortPrint")).out; });
    std::string start, state, pauseAgain;
    bool answeredWhileOpen = false;
    question.whileAsked = [&] {
        // The caller has its answer while the question is still up.
        answeredWhileOpen = Pump([&] { return abort.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        start = Serve(send + " --session --print-reply --reply-timeout=1000 --dest=Drovan.Application "
                             "/Drovan/Application Drovan.Application.StartPrint string:x")
                    .out;
        state = Serve(Call("GetPrinterState")).out;
        pauseAgain = Serve(Call("PausePrint")).out;
    };
    ASSERT_TRUE(Pump([&] { return !question.asked.empty() && !question.open; }));
    EXPECT_TRUE(answeredWhileOpen);
    const std::string abortReply = abort.get();
    EXPECT_NE(abortReply.find("boolean true"), std::string::npos) << abortReply;
    EXPECT_NE(start.find("boolean false"), std::string::npos) << "a job prints: refused, in time\n" << start;
    EXPECT_NE(state.find("int32 2"), std::string::npos) << state;
    EXPECT_NE(pauseAgain.find("boolean false"), std::string::npos) << pauseAgain;
    EXPECT_FALSE(question.open);
    // The question was answered No: the job goes on to its end.
    EXPECT_TRUE(proxy->ContinuePrint());
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(link.records.size(), 1u);
    EXPECT_EQ(print_result::Kind(link.records[0].dwResult), print_result::kFinished);
    app->Links().SetAppDialogs(&dialogs);
}

// A second automation object cannot take the name: the box says so, and the first stays on the bus.
TEST_F(AutomationBus, SecondServerShowsTheBox)
{
    (void)ui_test::TakeMessageBoxes();
    CDrovanDlgAutoProxy second(AutomationOwnersOf(*app), &window, nullptr);
    EXPECT_FALSE(second.IsRegistered());
    const auto boxes = ui_test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, CDrovanDlgAutoProxy::kFailedToCreateServer);
    EXPECT_NE(Serve(Call("InitPrinter")).out.find("boolean true"), std::string::npos);
}

} // namespace
