// The head temperature and voltage page in the maintenance view on the program folder's printer: its parameter
// file and configuration set loaded as the program loads them, handed to the driver on the simulated printer with
// the head-driver boards of its scenario (boards 0 and 1 of sub-board 0, board 16 of sub-board 1, a
// microcontroller on each), the view made as the program makes it.
//
// What the pages show follows the head type of the configuration set. The program folder's printer declares the
// head type of its boards (four channels to a board and to a head, two voltages and two temperatures: type 7), so
// its pages show the head table's rows and, after a status refresh, the boards' readings. A set declaring head
// type 0 (a head of one channel with no voltage, temperature or pulse-width rows, a board of one channel with no
// voltages or temperatures) shows the header row alone and its boards their numbers alone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/core/print_road.h"
#include "app/machine/machine_pages.h"
#include "app/machine/maint_view.h"
#include "app/machine/testing/head_test_util.h"
#include "app/machine/testing/motion_pages_fixture.h"
#include "common/pcs_file.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBoardsHeadType = 7;

class HeadsOnSimPrinter : public MotionPagesSim
{
  public:
    void TearDown() override
    {
        if (view) {
            view->DestroyWindow();
            delete view;
            view = nullptr;
        }
        MotionPagesSim::TearDown();
    }

    // The program folder's files in the application's folder, the configuration set's head type replaced by
    // headType when one is given; loaded as the program loads them, with a head table of distinct values, handed to
    // the driver; then the maintenance view made with a level.
    void Load(std::optional<uint32_t> headType)
    {
        for (const char* name : {"PCS.pcm", "sysparam.cfg", "sysparam.cfg.dat"})
            fs::copy_file(fs::path(VELKOR_SIMPRINTER) / name, BinPath(name), fs::copy_options::overwrite_existing);
        if (headType) {
            PcsSet set;
            ASSERT_EQ(PcsReadFile(BinPath("PCS.pcm"), PcsSumRule::Plain, set), kPcsOk);
            set.header.nHeadType = *headType;
            ASSERT_EQ(PcsWriteFile(BinPath("PCS.pcm"), set, PcsSumRule::Plain), kPcsOk);
        }
        ASSERT_TRUE(app->Settings().Load(&app->Settings().MutableParam()));
        ASSERT_TRUE(app->ConfigLoad().LoadPrinterConfig(FALSE));
        tag_PRINT_PARAM& p = app->Settings().MutableParam();
        for (int c = 0; c < 256; ++c) {
            p.fVoltage[c] = 12.0f + float(c) / 10;
            p.fVoltage2[c] = 0.5f;
            p.fTempSetPoint[c] = 30.0f + float(c);
            p.nPulseWidthNs[c] = 2000u + uint32_t(c);
        }
        ASSERT_EQ(app->Machine().Driver().SetPrintParameter(&p, 0), 1);
        app->RunSettings().SetAccessLevel(2);
        view = CMachinePages(MachinePagesOwnersOf(*app)).MakePage(3, &parent);
        ASSERT_NE(dynamic_cast<CMaintView*>(view), nullptr);
        view->UpdateWindow();
        ui_test::ProcessEvents();
    }
    CTemperatureVoltagePage& Page() { return dynamic_cast<CMaintView*>(view)->m_TemperatureVoltagePage; }

    // The boards' microcontrollers report a temperature and four readings of their own.
    void BoardsReport()
    {
        for (int g : {0, 1, 16}) {
            DriverMcu(g)->status = uint32_t(FloatBits(35.5f + float(g)));
            for (int i = 0; i < 4; ++i)
                DriverMcu(g)->readings[i] = FloatBits(20.0f + float(g) + float(i) / 4);
        }
    }
    // The status handler's refresh while the page is shown: the driver reads the boards, the state grid its values.
    void StatusRefresh()
    {
        (void)app->Road().RefreshHeadState();
        Page().m_StateGrid.RefreshValues();
    }

    CWnd* view = nullptr;
};

// The same files with head type 0: every one of the eight channels a head of its own with no value row, every
// board of one channel showing no line under its number, before and after a status refresh.
TEST_F(HeadsOnSimPrinter, HeadTypeZeroShowsTheHeaderRowAndTheBoardNumbersAlone)
{
    BoardsReport();
    ASSERT_NO_FATAL_FAILURE(Load(0u));
    EXPECT_EQ(app->Settings().Param().nHeadType, 0u);
    EXPECT_EQ(app->Settings().Param().nChannelCount, 8u);
    const CTemperatureVoltageGrid& grid = Page().m_Grid;
    EXPECT_EQ(grid.Heads(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(grid.Rows(), 0);
    StatusRefresh();
    const CHeadStateGrid& states = Page().m_StateGrid;
    EXPECT_EQ(states.Voltages(), 0);
    EXPECT_EQ(states.Temps(), 0);
    for (int b = 0; b < kVTBoardSlots; ++b) {
        EXPECT_EQ(states.Board(b).present, b < 8) << b;
        EXPECT_EQ(std::string(states.BoardText(b).GetString()), "") << b;
    }
}

// As the program folder ships it, with the head type of its boards: the two heads of four channels in use, the
// kind's two voltage and two temperature rows with the head table's values at their channels; after a status
// refresh the two boards show the temperatures and the voltages their microcontrollers report.
TEST_F(HeadsOnSimPrinter, AsShippedTheGridsShowTheTableAndTheBoardsReadings)
{
    BoardsReport();
    ASSERT_NO_FATAL_FAILURE(Load(std::nullopt));
    EXPECT_EQ(app->Settings().Param().nHeadType, kBoardsHeadType);
    const CTemperatureVoltageGrid& grid = Page().m_Grid;
    EXPECT_EQ(grid.Heads(), (std::vector<int>{0, 1}));
    ASSERT_EQ(grid.Rows(), 4);
    const char* labels[] = {"VH2-L", "VH2-R", "VH2-L", "VH2-R"};
    for (int r = 0; r < 4; ++r)
        EXPECT_STREQ(grid.RowLabel(r), labels[r]) << r;
    const tag_PRINT_PARAM& p = app->Settings().Param();
    for (int i = 0; i < 2; ++i)
        for (int r = 0; r < 2; ++r) {
            const int channel = i * 4 + r * 2; // four channels a head, two rows of each group
            EXPECT_EQ(grid.Values(i).volt[0][r], p.fVoltage[channel]) << i << " " << r;
            EXPECT_EQ(grid.Values(i).temp[r], p.fTempSetPoint[channel]) << i << " " << r;
        }

    StatusRefresh();
    const CHeadStateGrid& states = Page().m_StateGrid;
    for (int b = 0; b < kVTBoardSlots; ++b)
        EXPECT_EQ(states.Board(b).present, b < 2) << b;
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        const float t = 35.5f + float(b);
        const float v0 = 20.0f + float(b), v2 = v0 + 0.5f; // the first and third word of the board's readings
        EXPECT_EQ(states.Board(b).temps[0], t);
        EXPECT_EQ(states.Board(b).temps[1], t);
        EXPECT_EQ(states.Board(b).volts[0], v0);
        EXPECT_EQ(states.Board(b).volts[1], v2);
        CString want;
        want.Format("VH2-L:%0.1fC\r\nVH2-R:%0.1fC\r\nVH2-L:%0.1fV\r\nVH2-R:%0.1fV\r\n", double(t), double(t),
                    double(v0), double(v2));
        EXPECT_EQ(std::string(states.BoardText(b).GetString()), want.GetString());
    }
}

} // namespace
