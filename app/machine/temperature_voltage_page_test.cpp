// The head temperature and voltage page on the simulated printer (head-driver boards 0 and 1 of sub-board 0, 1 a
// voltage board, board 16 of sub-board 1, a microcontroller on each, as the print-job library's tests set them
// up), with the application object of the test's own and the language pack as it ships: the grid of the heads
// in use and the state grid of their boards, editing with and without a level, apply reaching the boards, the
// ink configurations, the waveform reload, and configurations beyond the tables' slots.
#include "app/bundles/owner_bundles.h"
#include "app/core/print_road.h"
#include "app/machine/temperature_voltage_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>

#include "app/controls/rip_info_wnd.h"
#include "app/core/testing/app_fixture.h"
#include "app/formats/ink_files.h"
#include "app/machine/testing/head_test_util.h"
#include "board/quandle/testing/waveform_test_util.h"
#include "common/pcs_file.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "platform/ui/testing/uitest.h"

namespace {

constexpr uint32_t kChannelLimit = 128;

// The configuration of the tests: colour k on channel kChannels[k], one split part, one group. Heads of 4
// channels: colour 2 on head 0, colours 0 and 4 on head 1, colour 1 on head 16 (one band higher), colour 3 on
// channel 200, above the channel limit. X positions put board 0 left, then 1, then 16.
constexpr uint32_t kChannels[5] = {4, 64, 0, 200, 5};
constexpr int32_t kXum[5] = {5000, 9000, 1000, 3000, 5200};

tag_PrintHeadOpt MakeRecord()
{
    tag_PrintHeadOpt r;
    PcsInitRecord(r, "heads");
    r.nColours = 5;
    r.nGroups = 1;
    r.nSplitCount = 1;
    r.nJetsPerGroup = 128;
    r.nJetRate = 1;
    std::fill(std::begin(r.dwChannel), std::end(r.dwChannel), 0xFFFFu);
    const COLORREF colours[5] = {RGB(0, 173, 239), RGB(236, 0, 140), RGB(255, 242, 0), RGB(0, 0, 0), RGB(0, 0, 255)};
    for (int k = 0; k < 5; ++k) {
        r.dwChannel[k * 8 * 16] = kChannels[k];
        r.nPosA[k * 8 * 16][0] = r.nPosA[k * 8 * 16][1] = kXum[k];
        r.dwColourRGB[k] = colours[k];
        std::snprintf(r.szColourName[k], sizeof r.szColourName[k], "C%d", k);
    }
    r.nHeadYOffset[1 * 8] = 48 * 128; // colour 1 one head length further along the feed
    return r;
}

class HeadPageSim : public KestrinSim
{
  public:
    void SetUp() override
    {
        KestrinSim::SetUp();
        // The build's cipher library by its path in the build, not through the program folder that the test
        // runner's environment names.
        std::filesystem::create_symlink(TESSIK_LIBRARY, wave.path / "libTessik.so");
        AfxUiInit();
        (void)ui_test::TakeMessageBoxes();
        fixture = std::make_unique<AppFixtureBase>(&context);
        CVelkorApp& a = App();
        a.SetRegistryKey(CVelkorApp::kRegistryKey);
        a.ProgramFiles().SetAppDir(wave.str());
        a.ProgramFiles().SetHeadWaveformFile(JoinPath(wave.str(), "ricoh_phcfg.rhdat"));
        a.InkCurves().ScanFolder(InkCfgFolder(a.ProgramFiles().AppDir()));
        a.Links().SetMainDlgLink(&link);
        // The board brought up through the application's driver, which keeps which boards take voltages.
        ASSERT_GT(a.Machine().Driver().ConnectDevice(nullptr, 0, folder.c_str()), 0);
        UseTwoGroupLayout(context.Param());
        a.Machine().Driver().SetMachineParameter(0);
        ASSERT_EQ(a.Machine().Driver().InitKestrin(), 0);
        // The configuration set, its first record current.
        PcsSet set;
        PcsInitHeader(set.header);
        set.header.fEncoderDpi = 720;
        set.records.push_back(MakeRecord());
        const std::string pcs = JoinPath(wave.str(), "PCS.pcm");
        ASSERT_EQ(PcsWriteFile(pcs, set, PcsSumRule::PerPart), kPcsOk);
        ASSERT_TRUE(a.ConfigSet().LoadFromFile(pcs.c_str()));
        ASSERT_TRUE(parent.CreateEx(0, "HeadPageTest", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1000, 700), nullptr, 0));
    }
    void TearDown() override
    {
        page.reset();
        parent.DestroyWindow();
        ui_test::ProcessEvents();
        App().Links().SetMainDlgLink(nullptr);
        fixture.reset();
        KestrinSim::TearDown();
    }
    CVelkorApp& App() { return *fixture->app; }

    // The parameter block of the machine with head kind (type) kind, a head table with distinct values, handed to
    // the driver; then the page made with or without a level.
    void MakePage(uint32_t kind, bool level)
    {
        tag_PRINT_PARAM& p = context.Param();
        p.nHeadType = kind;
        p.nChannelCount = kChannelLimit;
        for (int c = 0; c < 256; ++c) {
            p.fVoltage[c] = 10.0f + float(c) / 10;
            p.fVoltage2[c] = 0.5f;
            p.fTempSetPoint[c] = 30.0f + float(c % 8);
            p.nPulseWidthNs[c] = 2000u + uint32_t(c);
        }
        App().Settings().MutableParam() = p;
        page = std::make_unique<CTemperatureVoltagePage>(MachinePagesOwnersOf(App()));
        ReadHeadTable(App().Settings().Param(), page->m_HeadTable);
        page->SetAccessFlags(level, level);
        ASSERT_TRUE(page->Create(kTemperatureVoltagePageTemplate, &parent));
        ui_test::ProcessEvents();
        ClearLogs();
    }
    CTemperatureVoltageGrid& Grid() { return page->m_Grid; }
    CHeadStateGrid& States() { return page->m_StateGrid; }
    // Frames every microcontroller saw since the logs were cleared.
    size_t AllFrames()
    {
        size_t n = Frames(-1).size() + Frames(-2).size();
        for (int g : {0, 1, 16})
            n += Frames(g).size();
        return n;
    }
    void Click(CWnd& w, const CRect& rc, UINT msg = WM_LBUTTONDOWN)
    {
        ui_test::Mouse(w, msg, rc.CenterPoint().x, rc.CenterPoint().y);
        ui_test::ProcessEvents();
    }
    // The page's apply button as it shows: enabled or greyed.
    bool ApplyShown() const { return page->GetDlgItem(int(tvpage::kApply))->IsWindowEnabled() != FALSE; }
    void Apply()
    {
        page->SendMessage(WM_COMMAND, MAKEWPARAM(tvpage::kApply, BN_CLICKED), 0);
        ui_test::ProcessEvents();
    }
    std::string Text(UINT id)
    {
        CString s;
        s.LoadString(id);
        return s.GetString();
    }

    ShippedPackScope pack{"HeadPageTest"};
    // The application's folder with the key setting; SetUp adds the cipher library.
    wavetest::ProgramFolder wave{true, false};
    std::unique_ptr<AppFixtureBase> fixture;
    CRecordingMainLink link;
    CWnd parent;
    std::unique_ptr<CTemperatureVoltagePage> page;
    std::vector<std::string> boxes;
};

// Per kind: the heads in use ascending (the head whose only channel lies above the limit absent), the kind's
// row labels, the head table's values at each row's channel; without a level no cell opens and apply stays
// disabled.
TEST_F(HeadPageSim, GridShowsTheHeadsInUseWithTheKindsRows)
{
    struct Case
    {
        uint32_t kind;
        std::vector<std::string> labels;
        int vRows, tRows, pwRows;
        float max;
    } cases[] = {
        {10, {"A", "B", "C", "D", "Temp"}, 4, 1, 0, 23.0f},
        {21, {"VH1", "VH2", "VH3", "PW1", "GAP1", "PW2", "GAP2", "PW3"}, 3, 0, 5, 20.0f},
        {16, {"VH"}, 1, 0, 0, 32.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        MakePage(c.kind, false);
        const int perHead = 4; // channels a head of each of these kinds
        EXPECT_EQ(Grid().Heads(), (std::vector<int>{0, 1, 16}));
        ASSERT_EQ(Grid().Rows(), int(c.labels.size()));
        for (int r = 0; r < Grid().Rows(); ++r)
            EXPECT_EQ(std::string(Grid().RowLabel(r)), c.labels[size_t(r)]) << r;
        EXPECT_EQ(Grid().MaxVoltage(), c.max);
        EXPECT_EQ(page->m_HeadTable.fMaxVoltage, c.max);
        const tag_PRINT_PARAM& p = App().Settings().Param();
        for (int i = 0; i < 3; ++i) {
            const int h = Grid().Heads()[size_t(i)];
            const TVHeadValues& v = Grid().Values(i);
            for (int r = 0; r < c.vRows; ++r) {
                const int ch = h * perHead + r * (perHead / c.vRows);
                EXPECT_EQ(v.volt[0][r], p.fVoltage[ch]) << h << " row " << r;
                EXPECT_EQ(v.volt[1][r], p.fVoltage2[ch]);
            }
            for (int r = 0; r < c.tRows; ++r)
                EXPECT_EQ(v.temp[r], p.fTempSetPoint[h * perHead]);
            for (int r = 0; r < c.pwRows; ++r)
                EXPECT_EQ(v.pulseUs[r], float(p.nPulseWidthNs[h * perHead]) / 1000);
        }
        // The first head's voltage cell (an even position of the list) and the second's (odd).
        CBitmap pic;
        pic.Attach(ui_test::GrabWindow(Grid()));
        EXPECT_EQ(pic.GetPixel(Grid().CellRect(0, 0).left + 3, Grid().CellRect(0, 0).top + 3), RGB(250, 250, 150));
        EXPECT_EQ(pic.GetPixel(Grid().CellRect(0, 1).left + 3, Grid().CellRect(0, 1).top + 3), RGB(250, 250, 100));
        Click(Grid(), Grid().CellRect(0, 1));
        EXPECT_TRUE(!Grid().Editor() || !Grid().Editor()->IsWindowVisible()) << "no cell opens without a level";
        EXPECT_FALSE(ApplyShown());
        page.reset();
    }
}

// With a level: a cell typed above the kind's maximum is stored as the maximum, a row filled through its label
// likewise; apply puts the head table into both blocks, the voltages on the voltage board (the table plus the
// offsets) with its output in its write state meanwhile, the set points on every board, and disables apply; an
// apply with nothing changed sends nothing.
TEST_F(HeadPageSim, EditsLimitedAndApplyReachesTheBoards)
{
    MakePage(10, true);
    EXPECT_TRUE(ApplyShown());
    Apply();
    EXPECT_EQ(AllFrames(), 0u) << "nothing changed, nothing sent";
    EXPECT_FALSE(ApplyShown());

    // Head 1, row A (channel 4): typed 99 V, stored as 23 V.
    Click(Grid(), Grid().CellRect(0, 1));
    ASSERT_TRUE(Grid().Editor() && Grid().Editor()->IsWindowVisible());
    EXPECT_EQ(Grid().SelectedHead(), 1);
    Grid().Editor()->SetWindowText("99");
    page->UpdateValues(TRUE);
    EXPECT_EQ(Grid().Values(1).volt[0][0], 23.0f);
    EXPECT_TRUE(ApplyShown());
    // Row B (channel 4h + 1) through its label: 50 V for every head, stored as 23 V; the Temp row 41.5.
    const struct
    {
        int row;
        const char* typed;
    } rows[] = {{1, "50"}, {4, "41.5"}};
    for (const auto& r : rows) {
        ui_test::AnswerNextDialog([&](CDialog& d) {
            d.SetDlgItemText(1204, r.typed);
            d.SendMessage(WM_COMMAND, IDOK);
        });
        Click(Grid(), CRect(0, (r.row + 1) * kTVCellHeight, kTVCellWidth, (r.row + 2) * kTVCellHeight));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Grid().Values(i).volt[0][1], 23.0f);
        EXPECT_EQ(Grid().Values(i).temp[0], 41.5f);
    }

    Apply();
    const tag_PRINT_PARAM& ours = App().Settings().Param();
    const tag_PRINT_PARAM& driver = context.Param();
    EXPECT_EQ(ours.fVoltage[4], 23.0f);
    EXPECT_EQ(ours.fVoltage[5], 23.0f);
    EXPECT_EQ(ours.fVoltage[1], 23.0f);
    EXPECT_EQ(ours.fTempSetPoint[64], 41.5f);
    const size_t at = offsetof(tag_PRINT_PARAM, fVoltage);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&ours) + at, &page->m_HeadTable, sizeof(tag_TVHeadTable)),
              0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&driver) + at, &page->m_HeadTable, sizeof(tag_TVHeadTable)),
              0);
    // The voltage board (1) drives channels 4..7; the driver's map names 4 and 5 on it.
    EXPECT_EQ(DriverMcu(1)->appliedVoltages[0], 23.0f + 0.5f);
    EXPECT_EQ(DriverMcu(1)->appliedVoltages[1], 23.0f + 0.5f);
    // The voltage board's output: its write state (0x..81) before the voltages, driven again (0x..85) after.
    const std::vector<uint32_t> words = board->WithSubBoard(0, [](CSimSubBoard& s) { return s.drivers[1].words; });
    std::vector<uint32_t> vcom;
    for (const uint32_t w : words)
        if ((w & 0xFFFFFF00u) == 0x1A7E8100u) vcom.push_back(w);
    ASSERT_GE(vcom.size(), 2u);
    EXPECT_EQ(vcom.front(), 0x1A7E8181u);
    EXPECT_EQ(vcom.back(), 0x1A7E8185u);
    for (int g : {0, 1, 16})
        EXPECT_EQ(DriverMcu(g)->appliedTemperature, 41.5f) << "board " << g;
    EXPECT_FALSE(ApplyShown());
    EXPECT_FALSE(Grid().Changed(CTemperatureVoltageGrid::kVolt));
    EXPECT_FALSE(Grid().Changed(CTemperatureVoltageGrid::kTemp));
}

// Pulse widths alone: the table lands in both blocks, the driver's empty pulse-width update sends nothing, and
// neither voltages nor set points go out. Kind 21 has more pulse-width rows (5) than channels a head (4), so
// every row reads and writes the head's first channel and the last row is the one stored.
TEST_F(HeadPageSim, PulseWidthsAloneSendNothingToTheBoards)
{
    MakePage(21, true);
    ui_test::AnswerNextDialog([](CDialog& d) {
        d.SetDlgItemText(1204, "3.25");
        d.SendMessage(WM_COMMAND, IDOK);
    });
    Click(Grid(), CRect(0, 8 * kTVCellHeight, kTVCellWidth, 9 * kTVCellHeight)); // row 7: PW3, the last
    EXPECT_TRUE(Grid().Changed(CTemperatureVoltageGrid::kPulse));
    EXPECT_FALSE(Grid().Changed(CTemperatureVoltageGrid::kVolt));
    const int voltageCommands = DriverMcu(1)->voltageCommands, tempCommands = DriverMcu(0)->temperatureCommands;
    Apply();
    EXPECT_EQ(App().Settings().Param().nPulseWidthNs[16 * 4], 3250u);
    EXPECT_EQ(context.Param().nPulseWidthNs[4], 3250u);
    EXPECT_EQ(AllFrames(), 0u);
    EXPECT_EQ(DriverMcu(1)->voltageCommands, voltageCommands);
    EXPECT_EQ(DriverMcu(0)->temperatureCommands, tempCommands);
    EXPECT_FALSE(Grid().Changed(CTemperatureVoltageGrid::kPulse));
}

// The ink configuration chosen in the list is read into both blocks at apply (the driver's ink-curve update sends
// nothing here); import refuses a bad file and an existing name, export refuses the configuration's own file.
TEST_F(HeadPageSim, InkConfigurationsAppliedImportedAndExported)
{
    const std::string folder = InkCfgFolder(App().ProgramFiles().AppDir());
    std::filesystem::create_directories(folder);
    auto cfg = [](uint8_t mark) {
        tag_InkCurveCfg c{};
        for (auto& block : c.Curve)
            std::fill(std::begin(block), std::end(block), mark);
        return c;
    };
    ASSERT_TRUE(CInkCurveFileMan::WriteInkFile(folder + "Default.ifg", cfg(1)));
    ASSERT_TRUE(CInkCurveFileMan::WriteInkFile(folder + "Matte.ifg", cfg(2)));
    App().InkCurves().ScanFolder(folder);
    MakePage(10, true);
    auto* list = static_cast<CComboBox*>(page->GetDlgItem(int(tvpage::kInkList)));
    EXPECT_EQ(list->GetCurSel(), list->FindStringExact(-1, "Default"));
    list->SetCurSel(list->FindStringExact(-1, "Matte"));
    page->SendMessage(WM_COMMAND, MAKEWPARAM(tvpage::kInkList, CBN_SELCHANGE), LPARAM(list->GetSafeHwnd()));
    EXPECT_TRUE(ApplyShown());
    Apply();
    tag_InkCurveCfg want{};
    ASSERT_TRUE(App().InkCurves().ReadInkFile("Matte", &want, FALSE));
    EXPECT_EQ(std::memcmp(App().Settings().Param().InkCurve, &want, sizeof want), 0);
    EXPECT_EQ(std::memcmp(context.Param().InkCurve, &want, sizeof want), 0);
    EXPECT_EQ(std::string(App().GetProfileString("PRINTER", "InkCfg", "").GetString()), "Matte");
    EXPECT_EQ(AllFrames(), 0u) << "the ink-curve update sends nothing on this machine";

    const std::string outside = wave.str() + "/import";
    std::filesystem::create_directories(outside);
    fixture->WriteBytes(outside + "/Broken.ifg", "x", 1);
    ASSERT_TRUE(CInkCurveFileMan::WriteInkFile(outside + "/Matte.ifg", cfg(3)));
    ASSERT_TRUE(CInkCurveFileMan::WriteInkFile(outside + "/Gloss.ifg", cfg(4)));
    const struct
    {
        std::string file;
        UINT message; // 0: imported
    } imports[] = {{"Broken.ifg", tvpage::kStrInkBad}, {"Matte.ifg", tvpage::kStrInkExists}, {"Gloss.ifg", 0}};
    for (const auto& i : imports) {
        SCOPED_TRACE(i.file);
        boxes.clear();
        if (i.message) NoteNextBox(boxes);
        ui_test::AnswerNextFileDialog({outside + "/" + i.file});
        page->SendMessage(WM_COMMAND, MAKEWPARAM(tvpage::kImport, BN_CLICKED), 0);
        if (i.message) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], Text(i.message));
        }
    }
    EXPECT_GE(list->FindStringExact(-1, "Gloss"), 0);
    EXPECT_EQ(fixture->ReadBytes(folder + "Gloss.ifg"), fixture->ReadBytes(outside + "/Gloss.ifg"));
    EXPECT_NE(fixture->ReadBytes(folder + "Matte.ifg"), fixture->ReadBytes(outside + "/Matte.ifg"));

    list->SetCurSel(list->FindStringExact(-1, "Matte"));
    boxes.clear();
    NoteNextBox(boxes);
    ui_test::AnswerNextFileDialog({folder + "MATTE.ifg"});
    page->SendMessage(WM_COMMAND, MAKEWPARAM(tvpage::kExport, BN_CLICKED), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Text(tvpage::kStrExportOwn));
    ui_test::AnswerNextFileDialog({outside + "/Out.ifg"});
    page->SendMessage(WM_COMMAND, MAKEWPARAM(tvpage::kExport, BN_CLICKED), 0);
    EXPECT_EQ(fixture->ReadBytes(outside + "/Out.ifg"), fixture->ReadBytes(folder + "Matte.ifg"));
}

// The waveform reloaded from a file the tool wrote shows its name ("Unname Configuration" without one); a file
// that does not load shows 51760 and the name stays.
TEST_F(HeadPageSim, WaveformReloadShowsItsName)
{
    MakePage(10, true);
    CString shown;
    page->GetDlgItemText(int(tvpage::kWaveName), shown);
    EXPECT_EQ(std::string(shown.GetString()), "System Default");
    auto writeWave = [&](const char* name) {
        auto table = wavetest::SampleTable();
        std::strcpy(reinterpret_cast<char*>(table.get()) + 51580, name);
        quandle::SetWaveTableSum(*table);
        const auto* b = reinterpret_cast<const uint8_t*>(table.get());
        const std::string in = wave.Write("table", std::vector<uint8_t>(b, b + sizeof *table));
        const std::string command = std::string(WAVEFILE_EXE) + " --folder " + wave.str() + " " + in + " " +
                                    App().ProgramFiles().HeadWaveformFile() + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    };
    for (const char* name : {"Fine 7pl", ""}) {
        // A waveform file that cannot be made ends the test here: the reload would show a message box nobody
        // answers.
        ASSERT_NO_FATAL_FAILURE(writeWave(name));
        page->SendMessage(WM_COMMAND, MAKEWPARAM(tvpage::kReloadWave, BN_CLICKED), 0);
        page->GetDlgItemText(int(tvpage::kWaveName), shown);
        EXPECT_EQ(std::string(shown.GetString()), *name ? name : "Unname Configuration");
    }
    fixture->WriteBytes(App().ProgramFiles().HeadWaveformFile(), "garbage", 7);
    NoteNextBox(boxes);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(tvpage::kReloadWave, BN_CLICKED), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Text(tvpage::kStrWaveBad));
    page->GetDlgItemText(int(tvpage::kWaveName), shown);
    EXPECT_EQ(std::string(shown.GetString()), "Unname Configuration");
}

// The state grid: the boards of the heads in use placed left to right by X and higher for a head further along
// the feed, the colour names ("*" on the first of several), values from the boards' readings after the head
// refresh, selection kept in step with the grid, the pop-up of a right click, nothing outside every board.
TEST_F(HeadPageSim, StateGridPlacesBoardsAndShowsTheirReadings)
{
    board->WithSubBoard(0, [&](CSimSubBoard&) {
        for (int g : {0, 1, 16}) {
            DriverMcu(g)->status = uint32_t(FloatBits(35.5f + float(g)));
            for (int i = 0; i < 4; ++i)
                DriverMcu(g)->readings[i] = FloatBits(20.0f + float(g) + float(i) / 4);
        }
        return 0;
    });
    MakePage(10, true);
    for (int b = 0; b < kVTBoardSlots; ++b)
        EXPECT_EQ(States().Board(b).present, b == 0 || b == 1 || b == 16) << b;
    EXPECT_EQ(States().BandCount(), 2);
    const CRect r0 = States().BoardRect(0), r1 = States().BoardRect(1), r16 = States().BoardRect(16);
    EXPECT_LT(r0.left, r1.left);
    EXPECT_LT(r1.left, r16.left);
    EXPECT_LT(r16.bottom, r1.bottom) << "further along the feed, higher up";
    EXPECT_EQ(r0.bottom, r1.bottom);
    EXPECT_STREQ(States().Board(1).names[0].name, "C0");
    EXPECT_STREQ(States().Board(1).names[1].name, "C4");
    EXPECT_GE(States().NamesPerBoard(), 2) << "several names: the first carries the mark";

    (void)App().Road().RefreshHeadState();
    States().RefreshValues();
    for (int g : {0, 1, 16}) {
        EXPECT_EQ(States().Board(g).temps[0], 35.5f + float(g)) << g;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(States().Board(g).volts[i], 20.0f + float(g) + float(i) / 4) << g << " " << i;
    }
    EXPECT_EQ(AsFloat(context.Info().nHeadStatus[64]), 51.5f);
    const std::string text = States().BoardText(16).GetString();
    EXPECT_NE(text.find("Temp:51.5C"), std::string::npos) << text;
    EXPECT_NE(text.find("A:36.0V"), std::string::npos) << text;

    // A click on board 16 selects head 16 in the grid, and a head of the grid selects its board.
    Click(States(), r16);
    EXPECT_TRUE(States().Board(16).selected);
    EXPECT_EQ(Grid().SelectedHead(), 16);
    Click(Grid(), Grid().CellRect(0, 0));
    EXPECT_TRUE(States().Board(0).selected);
    EXPECT_FALSE(States().Board(16).selected);

    // Right click: the board's versions and state in the pop-up, on the screen; outside every board nothing.
    Click(States(), r1, WM_RBUTTONDOWN);
    ASSERT_NE(States().Popup(), nullptr);
    const tag_Printer_Info& info = context.Info();
    CString want;
    want.Format("DRV Ver:%08X\r\nMCU:%04X\r\nState:%05X\r\n", info.dwDrvInfo[1], info.dwDrvMcuVer[1],
                info.dwDrvVcom[1]);
    EXPECT_EQ(std::string(States().Popup()->GetText().GetString()), want.GetString());
    CRect pop;
    States().Popup()->GetWindowRect(&pop);
    EXPECT_LE(pop.right, GetSystemMetrics(SM_CXFULLSCREEN) + pop.Width());
    States().ClosePopup();
    Click(States(), CRect(2, 2, 4, 4), WM_RBUTTONDOWN);
    EXPECT_EQ(States().Popup(), nullptr);
}

// Boards that need more height than the client: the grid scrolls, and selecting a board brings it into view.
TEST_F(HeadPageSim, StateGridScrollsToTheSelectedBoard)
{
    MakePage(10, true);
    CHeadStateGrid small;
    ASSERT_TRUE(small.Create("", WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 300, 150), &parent, 77));
    small.SetChannelLimit(kChannelLimit);
    small.Setup(10, FALSE, App().Machine().Driver().GetCurPrinterInfo(), App().ConfigSet().GetCurHeadOpt());
    small.Layout();
    ASSERT_GT(small.ScrollRange(), 0);
    CRect client;
    small.GetClientRect(&client);
    for (int b : {16, 0}) {
        small.SelectBoard(b);
        const CRect r = small.BoardRect(b);
        EXPECT_GE(r.top, 0) << b;
        EXPECT_LE(r.bottom, client.bottom) << b;
    }
    small.DestroyWindow();
}

// The board pop-up of a right click opens at the pointer, or left of it and above it where it would pass the
// right or the bottom edge of the full-screen area, so that it stays on the screen.
TEST_F(HeadPageSim, StateGridPopupStaysOnTheScreen)
{
    MakePage(10, true);
    const int cx = GetSystemMetrics(SM_CXFULLSCREEN), cy = GetSystemMetrics(SM_CYFULLSCREEN);
    const CPoint at = States().BoardRect(16).CenterPoint();
    // Where the point lies on the screen: from the left and top, or from the right and bottom edges.
    const struct
    {
        const char* name;
        bool nearRight, nearBottom;
    } cases[] = {{"away from the edges", false, false},
                 {"near the right edge", true, false},
                 {"near the bottom edge", false, true},
                 {"near both", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRect win;
        parent.GetWindowRect(&win);
        CPoint screen = at;
        States().ClientToScreen(&screen);
        const int x = c.nearRight ? cx - 10 : 200, y = c.nearBottom ? cy - 10 : 150;
        parent.MoveWindow(win.left + x - screen.x, win.top + y - screen.y, win.Width(), win.Height());
        ui_test::ProcessEvents();
        screen = at;
        States().ClientToScreen(&screen);
        ASSERT_EQ(screen, CPoint(x, y));
        ui_test::Mouse(States(), WM_RBUTTONDOWN, at.x, at.y);
        ui_test::ProcessEvents();
        ASSERT_NE(States().Popup(), nullptr);
        CRect pop;
        States().Popup()->GetWindowRect(&pop);
        EXPECT_EQ(pop.left, c.nearRight ? x - pop.Width() : x);
        EXPECT_EQ(pop.top, c.nearBottom ? y - pop.Height() : y);
        EXPECT_LE(pop.right, cx);
        EXPECT_LE(pop.bottom, cy);
    }
}

// Kinds outside the tables show no rows and no boards; kinds with more rows or names than the slots show what
// fits and write nothing beyond them; all of it painted.
TEST_F(HeadPageSim, OutOfRangeKindsAndOversizedConfigurations)
{
    const struct
    {
        uint32_t kind;
        int rows;
        bool boards;
    } cases[] = {{23, 0, false}, {1000, 0, false}, {0xFFFFFFFFu, 0, false},
                 {19, 16, true}, {17, 1, true},    {15, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        MakePage(c.kind, true);
        EXPECT_EQ(Grid().Rows(), c.rows);
        bool any = false;
        for (int b = 0; b < kVTBoardSlots; ++b)
            any = any || States().Board(b).present;
        EXPECT_EQ(any, c.boards);
        // Every row of every head filled through the labels, stored and painted.
        for (int r = 0; r < Grid().Rows(); ++r) {
            ui_test::AnswerNextDialog([](CDialog& d) {
                d.SetDlgItemText(1204, "1000");
                d.SendMessage(WM_COMMAND, IDOK);
            });
            Click(Grid(), CRect(0, (r + 1) * kTVCellHeight, kTVCellWidth, (r + 2) * kTVCellHeight));
        }
        const tag_TVHeadTable before = page->m_HeadTable;
        Grid().StoreValues();
        for (int ch = 0; ch < 256; ++ch)
            EXPECT_LE(page->m_HeadTable.fVoltage[ch], std::max(before.fVoltage[ch], Grid().MaxVoltage())) << ch;
        States().RefreshValues();
        CBitmap a, b;
        a.Attach(ui_test::GrabWindow(Grid()));
        b.Attach(ui_test::GrabWindow(States()));
        page.reset();
    }
}

} // namespace
