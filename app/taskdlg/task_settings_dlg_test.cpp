// The task settings dialog on its real window: building a task from a print file, the rules of its print modes,
// speed levels, crop and repeat, and what OK writes.
#include "app/bundles/owner_bundles.h"
#include "app/taskdlg/task_settings_dlg.h"

#include "app/formats/task_file.h"
#include "app/inkdlg/testing/ink_dlg_fixture.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/ripman.h"
#include "platform/ui/bmp.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class TaskSettingsDlg : public ::testing::Test, public InkDlgFixture
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(packLoaded);
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        TaskSetupRemembered() = TaskSetupMemory{};
        tag_PRINT_PARAM& p = app->Settings().MutableParam();
        p.fXDpi = 720;
        p.fYDpi = 720;
        p.nSpeedLevel = 1;
        std::fill(std::begin(p.dwPassTable), std::end(p.dwPassTable), 1u);
        p.Media.nWidth = MmToDots(3000, 720); // 3 m across
        p.dwXSpeed[2] = 1000;
        p.dwXSpeed[3] = 2000;
        p.nSpotColours = 2;
        p.fStartX = 20;
        p.fStartY = 5;
        p.fLabelHeightMm = 10;
        std::filesystem::create_directories(BinPath("Medium"));
        app->DataFiles().PrintModes().Load(BinPath("Medium").c_str());
        app->DataFiles().Layouts().Load(BinPath("Medium").c_str());
        // 720 x 36 pixels at 360 dpi: 50.8 x 2.5 mm, four planes.
        poster = MakePrintFile("poster.prt", 720, 36, 4, 1, FillPattern, 360, 360);
    }
    void TearDown() override
    {
        for (tag_PRINT_TASKITEM* t : built)
            delete t;
        TaskSetupRemembered() = TaskSetupMemory{};
    }
    static void FillPattern(int line, int plane, uint8_t* out) { std::memset(out, (line + plane) & 0xFF, 90); }
    // A line of the small files, which the window's arithmetic does not look into.
    static void BlankLine(int, int, uint8_t*) {}

    tag_PRTMODE_PARAM* AddMode(const char* name, UINT fixed, UINT divider = 1, float factor = 1.0f, UINT highRes = 0,
                               UINT flags = 0, UINT speed = 0)
    {
        tag_PRTMODE_PARAM m{};
        m.nFixedPass = fixed;
        m.nMaskLineDiv = divider;
        m.fInkVolume = factor;
        m.bHighRes = highRes;
        m.dwFlags = flags;
        m.nSpeedLevel = speed;
        return app->DataFiles().PrintModes().Add(m, name);
    }
    // A waiting task of a 1,000 x 500 mm image (10,000 x 5,000 pixels at 254 dpi) of the poster's format.
    tag_PRINT_TASKITEM* MetreTask()
    {
        auto* t = new tag_PRINT_TASKITEM{};
        built.push_back(t);
        CImgDataSrc probe;
        probe.Init(folder.Home().c_str());
        EXPECT_EQ(probe.OpenImg(poster.c_str(), 1), 1);
        std::memcpy(&t->ImageInfo, probe.GetImageInfo(), sizeof t->ImageInfo);
        probe.Close();
        t->ImageInfo.nXDpi = t->ImageInfo.nYDpi = 254;
        t->ImageInfo.nWidth = 10000;
        t->ImageInfo.nHeight = 5000;
        t->nImageCount = 1;
        t->Images[0].nMode = 1;
        std::strcpy(t->Images[0].szPath, poster.c_str());
        t->Settings.fRepeatX = t->Settings.fRepeatY = 1;
        t->Settings.fCropX1 = 1000;
        t->Settings.fCropY1 = 500;
        t->nCopies = 1;
        return t;
    }
    // Opens the dialog (load: what it is given before), runs fn inside its modal loop; the dialog's result.
    INT_PTR Run(const std::function<BOOL(CTaskSettingsDlg&)>& load, const std::function<void(CTaskSettingsDlg&)>& fn)
    {
        CTaskSettingsDlg dlg(TaskDlgOwnersOf(*app));
        if (!load(dlg)) return -1;
        ui_test::AnswerNextDialog([&](CDialog& d) { fn(static_cast<CTaskSettingsDlg&>(d)); });
        const INT_PTR r = dlg.DoModal();
        // After OK the task is the caller's.
        if (r == IDOK && std::find(built.begin(), built.end(), dlg.GetTask()) == built.end())
            built.push_back(dlg.ReleaseTask());
        return r;
    }
    static void Set(CDialog& d, UINT id, const std::string& text) { d.SetDlgItemText(int(id), text.c_str()); }
    static void Click(CDialog& d, UINT id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static void Check(CDialog& d, UINT id, bool on) { d.CheckDlgButton(int(id), on ? BST_CHECKED : BST_UNCHECKED); }
    static bool Enabled(CDialog& d, UINT id) { return d.GetDlgItem(int(id))->IsWindowEnabled(); }
    static std::vector<std::string> Boxes()
    {
        std::vector<std::string> texts;
        for (const auto& b : ui_test::TakeMessageBoxes())
            texts.push_back(b.text);
        return texts;
    }

    std::string poster;
    std::vector<tag_PRINT_TASKITEM*> built;
};

// The caption: string 51557 in white beside icon 164, which is the window's icon too.
TEST_F(TaskSettingsDlg, CaptionInWhiteWithItsIcon)
{
    AddMode("STD", 4);
    HICON shown = nullptr, windowIcon = nullptr;
    int white = 0;
    const INT_PTR r = Run([&](CTaskSettingsDlg& d) { return d.LoadFromFile(poster); },
                          [&](CTaskSettingsDlg& d) {
                              shown = d.GetCaptionIcon();
                              windowIcon = d.GetIcon(TRUE);
                              CBitmap shot;
                              shot.Attach(ui_test::GrabWindow(d.m_hWnd));
                              CRect rc;
                              d.GetClientRect(&rc);
                              white =
                                  ui_test::CountPixels(shot, CRect(40, 0, rc.Width() - 80, 25), kRPrintCaptionColour);
                              Click(d, IDCANCEL);
                          });
    EXPECT_EQ(r, IDCANCEL);
    HICON icon = CResourceChain::Get().LoadIcon(kRPrintIcon);
    ASSERT_NE(icon, nullptr) << "icon 164 in the language pack";
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->cx, icon->cx);
    EXPECT_EQ(shown->bits, icon->bits);
    EXPECT_EQ(windowIcon, shown);
    EXPECT_GT(white, 0) << "the caption's text";
}

TEST_F(TaskSettingsDlg, BuildsATaskFromAPrintFile)
{
    AddMode("STD", 4);
    app->TaskIds().Update(40);
    tag_PRINT_TASKITEM* task = nullptr;
    std::string description;
    const INT_PTR r = Run([&](CTaskSettingsDlg& d) { return d.LoadFromFile(poster); },
                          [&](CTaskSettingsDlg& d) {
                              task = d.GetTask();
                              description = d.Setup().Values().strDescription;
                              EXPECT_EQ(d.Setup().Values().strName, "poster");
                              EXPECT_TRUE(d.Setup().OwnsTask());
                              Click(d, IDOK);
                          });
    ASSERT_EQ(r, IDOK);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->nTaskID, 41u);
    EXPECT_EQ(task->nState, 0u);
    EXPECT_EQ(task->bOwnLayers, 1u);
    EXPECT_EQ(task->nImageCount, 1u);
    EXPECT_EQ(task->Images[0].nMode, 1u);
    EXPECT_STREQ(task->Images[0].szPath, poster.c_str());
    EXPECT_STREQ(task->szName, "poster");
    EXPECT_EQ(task->dwTaskFlags & ~task_flag::kSpeedLevelMask, task_flag::kBuiltFromFile);
    EXPECT_EQ(task_flag::SpeedLevel(task->dwTaskFlags), 1u);
    EXPECT_EQ(task->nCopies, 1u);
    EXPECT_EQ(task->nProcResult, 1u);
    EXPECT_EQ(task->nModeBoardOpt, 0u); // OK took it from the mode
    EXPECT_EQ(task->Settings.nPassCount, 4u);
    EXPECT_EQ(task->Settings.fScale, 1.0f);
    EXPECT_EQ(task->Settings.fMachXDpi, 720.0f);
    EXPECT_EQ(task->Settings.Layers.nLayerCount, 1u);
    EXPECT_EQ(task->Settings.Layers.dwLayer[0], 255u);
    EXPECT_EQ(task->Settings.nLayerValue, 1u);
    EXPECT_EQ(task->Settings.fCropX0, 0.0f);
    EXPECT_EQ(task->Settings.fCropX1, 50.8f);
    EXPECT_EQ(task->Settings.fCropY1, 2.54f); // the image's height as its lines give it, not rounded to 0.1 mm
    EXPECT_EQ(task->Settings.fRepeatX, 1.0f); // repeat off
    EXPECT_EQ(task->fStartX, 20.0f);
    EXPECT_EQ(task->fStartY, 5.0f);
    EXPECT_EQ(task->pPrtMode, app->DataFiles().PrintModes().GetAt(0));
    EXPECT_EQ(description,
              "图像：51 x 3 mm  分辨率：360 x 360 dpi  4 色  2 级  格式：" +
                  std::string(CImgDataSrc::GetRipMan()->GetRipItemBySignature(task->ImageInfo.dwSignature)->szName));
}

TEST_F(TaskSettingsDlg, DefaultRepeatAcrossByMachine)
{
    // The media 1,000 mm wide, the image 51 whole millimetres.
    struct Case
    {
        const char* name;
        uint32_t type;
        uint32_t options;
        float startX;
        float repeat;
    };
    const Case cases[] = {
        {"plotter", 0, 0, 0, 19.58f}, {"plotter from 20 mm", 0, 0, 20, 19.19f},       {"roll", 2, 0, 0, 19.58f},
        {"flatbed", 1, 0, 0, 1.0f},   {"UV lamps", 0, config_opt::kUvLamps, 0, 1.0f},
    };
    tag_PRINT_PARAM p{};
    p.fXDpi = 720;
    p.Media.nWidth = MmToDots(1000, 720);
    for (const Case& c : cases) {
        p.nMachineType = c.type;
        p.dwConfigOptions = c.options;
        EXPECT_EQ(CTaskSetup::DefaultRepeatX(p, c.startX, 51), c.repeat) << c.name;
    }
    // The dialog offers it (kept only with repeat on).
    app->Settings().MutableParam().Media.nWidth = MmToDots(1000, 720);
    app->Settings().MutableParam().fStartX = 0;
    CTaskSetup setup(TaskSetupOwnersOf(*app), nullptr);
    ASSERT_TRUE(setup.LoadFromFile(poster));
    EXPECT_EQ(setup.Values().fRepeatX, 19.58f);
    setup.OnCancel();
}

TEST_F(TaskSettingsDlg, RefusesShortDataAndTakesOnlyAMatchingSideFile)
{
    std::vector<std::string> messages;
    auto record = [&](const std::string& text, UINT) -> INT_PTR {
        messages.push_back(text);
        return IDOK;
    };
    // Short data: the file cut by one line.
    const std::string cut = folder.Path("cut.prt");
    std::filesystem::copy_file(poster, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 90 * 4);
    {
        CTaskSetup setup(TaskSetupOwnersOf(*app), record);
        EXPECT_FALSE(setup.LoadFromFile(cut));
        EXPECT_EQ(setup.Task(), nullptr);
        ASSERT_EQ(messages.size(), 1u);
        // The file and what is wrong with it, its data one line short of its image.
        EXPECT_NE(messages[0].find(cut), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("不完整"), std::string::npos) << messages[0];
    }
    // A side file of this very image is taken; the dialog does not own the task it made from it.
    tag_PRINT_TASKITEM stored;
    {
        CTaskSetup setup(TaskSetupOwnersOf(*app), record);
        ASSERT_TRUE(setup.LoadFromFile(poster));
        stored = *setup.Task();
        setup.OnCancel();
    }
    stored.nCopies = 3;
    stored.nState = 1;
    stored.nTaskID = 7;
    ASSERT_TRUE(WriteTaskSideFile(stored));
    app->TaskIds().Update(89);
    {
        CTaskSetup setup(TaskSetupOwnersOf(*app), record);
        ASSERT_TRUE(setup.LoadFromFile(poster));
        ASSERT_FALSE(setup.OwnsTask());
        built.push_back(setup.Task());
        EXPECT_EQ(setup.Task()->nCopies, 3u);
        EXPECT_EQ(setup.Task()->nState, 0u);
        EXPECT_EQ(setup.Task()->nTaskID, 90u);
        EXPECT_EQ(setup.Values().nCopies, 3);
    }
    // One that describes another image (the file was made again at another size) is passed over.
    stored.ImageInfo.nHeight += 1;
    ASSERT_TRUE(WriteTaskSideFile(stored));
    {
        CTaskSetup setup(TaskSetupOwnersOf(*app), record);
        ASSERT_TRUE(setup.LoadFromFile(poster));
        EXPECT_TRUE(setup.OwnsTask());
        EXPECT_EQ(setup.Task()->nCopies, 1u);
        EXPECT_EQ(setup.Task()->ImageInfo.nHeight, 36);
        setup.OnCancel();
        EXPECT_EQ(setup.Task(), nullptr); // freed
    }
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(TaskSettingsDlg, LoadTaskItemRefusals)
{
    struct Case
    {
        const char* name;
        std::function<void(tag_PRT_IMAGE_HEAD&)> change;
        bool taken;
    };
    const Case cases[] = {
        {"as made", [](tag_PRT_IMAGE_HEAD&) {}, true},
        {"unknown format", [](tag_PRT_IMAGE_HEAD& i) { i.dwSignature = 0x01020304; }, false},
        {"negative width", [](tag_PRT_IMAGE_HEAD& i) { i.nWidth = -1; }, false},
        {"no plane", [](tag_PRT_IMAGE_HEAD& i) { i.nPlanes = 0; }, false},
        {"17 planes", [](tag_PRT_IMAGE_HEAD& i) { i.nPlanes = 17; }, false},
        {"16 planes", [](tag_PRT_IMAGE_HEAD& i) { i.nPlanes = 16; }, true},
        {"49 dpi across", [](tag_PRT_IMAGE_HEAD& i) { i.nXDpi = 49; }, false},
        {"3001 dpi across", [](tag_PRT_IMAGE_HEAD& i) { i.nXDpi = 3001; }, false},
        {"9 dpi down", [](tag_PRT_IMAGE_HEAD& i) { i.nYDpi = 9; }, false},
        {"10 dpi down", [](tag_PRT_IMAGE_HEAD& i) { i.nYDpi = 10; }, true},
    };
    for (const Case& c : cases) {
        tag_PRINT_TASKITEM* t = MetreTask();
        c.change(t->ImageInfo);
        CTaskSetup setup(TaskSetupOwnersOf(*app), nullptr);
        EXPECT_EQ(setup.LoadTaskItem(t) != FALSE, c.taken) << c.name;
    }
    CTaskSetup setup(TaskSetupOwnersOf(*app), nullptr);
    EXPECT_FALSE(setup.LoadTaskItem(nullptr));
}

TEST_F(TaskSettingsDlg, PassCountsAndTheListedModes)
{
    struct Case
    {
        const char* name;
        UINT fixed, divider;
        float factor;
        UINT highRes, flags;
        int xDpi;
        float yRatio;
        UINT passes;
        bool listed;
    };
    const Case cases[] = {
        {"fixed count", 6, 3, 2.0f, 1, 0, 720, 1, 6, true},
        {"k 2: high resolution above 500 dpi", 0, 2, 2.0f, 1, 0, 720, 1, 8, true},
        {"k 1 at 500 dpi", 0, 2, 2.0f, 1, 0, 500, 1, 4, true},
        {"k 1 without the flag", 0, 2, 2.0f, 0, 0, 720, 1, 4, true},
        {"the Y ratio", 0, 1, 1.0f, 0, 0, 360, 2.0f, 2, true},
        {"the factor's last tenth", 0, 1, 1.45f, 0, 0, 360, 1, 1, true},
        {"odd at k 2", 0, 3, 1.5f, 1, 0, 720, 1, 9, false},
        {"odd at k 2 with the mode's leave", 0, 3, 1.5f, 1, prtmode_flag::kStepPrint, 720, 1, 9, true},
        {"odd at k 1", 0, 3, 1.0f, 0, 0, 720, 1, 3, true},
        {"beyond the pass table", 0, 5, 5.0f, 0, 0, 720, 1, 25, false},
    };
    for (const Case& c : cases) {
        tag_PRTMODE_PARAM m{};
        m.nFixedPass = c.fixed;
        m.nMaskLineDiv = c.divider;
        m.fInkVolume = c.factor;
        m.bHighRes = c.highRes;
        m.dwFlags = c.flags;
        EXPECT_EQ(CTaskSetup::PassCountOf(m, c.xDpi, c.yRatio), c.passes) << c.name;
    }
    // The list as the dialog builds it for the poster (360 dpi across: k is 1) and a 720 dpi task.
    tag_PRINT_TASKITEM* t = MetreTask();
    t->ImageInfo.nXDpi = 720;
    t->ImageInfo.nYDpi = 720;
    for (const Case& c : cases)
        AddMode(c.name, c.fixed, c.divider, c.factor, c.highRes, c.flags);
    CTaskSetup setup(TaskSetupOwnersOf(*app), nullptr);
    ASSERT_TRUE(setup.LoadTaskItem(t));
    ASSERT_TRUE(setup.Open());
    std::vector<std::string> texts = setup.ModeTexts();
    std::sort(texts.begin(), texts.end());
    // The modes that print the file line for line are marked: not the one of nine passes over columns in two
    // phases, nor the one that reads the file one and a half times as tall.
    EXPECT_EQ(texts, (std::vector<std::string>{"fixed count-6P（逐行）", "k 1 at 500 dpi-8P（逐行）",
                                               "k 1 without the flag-4P（逐行）",
                                               "k 2: high resolution above 500 dpi-8P（逐行）", "odd at k 1-3P（逐行）",
                                               "odd at k 2 with the mode's leave-9P", "the Y ratio-1P（逐行）",
                                               "the factor's last tenth-1P"}));
}

TEST_F(TaskSettingsDlg, SpeedLevels)
{
    struct Case
    {
        uint32_t scan;
        int k;
        int levels;
    };
    const Case cases[] = {{1000, 1, 1}, {1001, 1, 2}, {2000, 1, 2}, {2001, 1, 3}, {600, 2, 2}, {1001, 2, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(CTaskSetup::SpeedLevelsAllowed(app->Settings().Param(), c.scan, c.k), c.levels)
            << c.scan << " " << c.k;

    // A task fixing level 3 on a narrow scan: refused with its message, the highest allowed level taken.
    AddMode("FREE", 4);
    AddMode("SLOW", 4, 1, 1, 0, 0, 1);
    tag_PRINT_TASKITEM* t = MetreTask();
    t->nScanDots = 1500;
    t->dwTaskFlags = task_flag::kSpeedLevelFixed | (3u << 17);
    ui_test::TakeMessageBoxes();
    Run([&](CTaskSettingsDlg& d) { return d.LoadTaskItem(t); },
        [&](CTaskSettingsDlg& d) {
            EXPECT_EQ(d.Setup().AllowedSpeedLevels(), 2);
            EXPECT_EQ(d.Setup().Values().nSpeedSel, 1);
            EXPECT_TRUE(d.IsDlgButtonChecked(kRpFixSpeed));
            EXPECT_FALSE(Enabled(d, kRpFixSpeed));
            // A mode that fixes its level: shown and not to be changed.
            static_cast<CComboBox*>(d.GetDlgItem(kRpModes))->SetCurSel(1);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(kRpModes, CBN_SELCHANGE), 0);
            EXPECT_EQ(d.Setup().Values().nSpeedSel, 0);
            EXPECT_FALSE(Enabled(d, kRpSpeeds));
            EXPECT_FALSE(Enabled(d, kRpFixSpeed));
            // Back to a free mode: the level is the operator's again, up to the allowed count.
            static_cast<CComboBox*>(d.GetDlgItem(kRpModes))->SetCurSel(0);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(kRpModes, CBN_SELCHANGE), 0);
            EXPECT_TRUE(Enabled(d, kRpSpeeds));
            EXPECT_TRUE(Enabled(d, kRpFixSpeed));
            static_cast<CComboBox*>(d.GetDlgItem(kRpSpeeds))->SetCurSel(2);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(kRpSpeeds, CBN_SELCHANGE), 0);
            EXPECT_EQ(d.Setup().Values().nSpeedSel, 1);
            EXPECT_FALSE(Enabled(d, kRpFixSpeed));
            Click(d, IDOK);
        });
    EXPECT_EQ(Boxes(), std::vector<std::string>{LoadStringId(51552).str()});
    EXPECT_EQ(task_flag::SpeedLevel(t->dwTaskFlags), 2u);
    EXPECT_NE(t->dwTaskFlags & task_flag::kSpeedLevelFixed, 0u);
}

TEST_F(TaskSettingsDlg, CropAndRepeatInEveryUnit)
{
    AddMode("STD", 2);
    // A 1,000 x 500 mm job cropped 100 mm from the left and 50 from the bottom to 200 x 100 mm, two copies across
    // 10 mm apart.
    for (int unit : {kUnitMm, kUnitInch, kUnitMil}) {
        app->RunSettings().SetUiUnit(static_cast<uint32_t>(unit));
        tag_PRINT_TASKITEM* t = MetreTask();
        std::string unitText;
        const INT_PTR r = Run([&](CTaskSettingsDlg& d) { return d.LoadTaskItem(t); },
                              [&](CTaskSettingsDlg& d) {
                                  unitText = d.Setup().UnitName();
                                  auto u = [&](float mm) { return std::to_string(MmToUnit(mm, unit)); };
                                  Check(d, kRpCrop, true);
                                  Click(d, kRpCrop);
                                  EXPECT_TRUE(Enabled(d, kRpCropLeft));
                                  Set(d, kRpCropLeft, u(100));
                                  Set(d, kRpCropBottom, u(50));
                                  Set(d, kRpCropWidth, u(200));
                                  Set(d, kRpCropHeight, u(100));
                                  Check(d, kRpRepeat, true);
                                  Set(d, kRpRepeatX, "2");
                                  Set(d, kRpGapX, u(10));
                                  Click(d, IDOK);
                              });
        ASSERT_EQ(r, IDOK) << unitText;
        const tag_TASK_SETTINGS& s = t->Settings;
        EXPECT_EQ(s.fCropX0, 700.0f) << unitText;
        EXPECT_EQ(s.fCropY0, 50.0f) << unitText;
        EXPECT_EQ(s.fCropX1, 900.0f) << unitText;
        EXPECT_EQ(s.fCropY1, 150.0f) << unitText;
        EXPECT_EQ(s.fRepeatX, 2.0f) << unitText;
        EXPECT_EQ(s.fGapX, 10.0f) << unitText;
        EXPECT_EQ(s.dwProcFlags & (proc_flag::kCrop | proc_flag::kTiling), proc_flag::kCrop | proc_flag::kTiling);
        EXPECT_EQ(TaskPrintedWidthMm(s), 410.0) << unitText;
    }
    // A fractional repeat of 0.5 is stored as one copy.
    app->RunSettings().SetUiUnit(kUnitMm);
    tag_PRINT_TASKITEM* t = MetreTask();
    Run([&](CTaskSettingsDlg& d) { return d.LoadTaskItem(t); },
        [&](CTaskSettingsDlg& d) {
            Check(d, kRpRepeat, true);
            Set(d, kRpRepeatX, "0.5");
            Click(d, IDOK);
        });
    EXPECT_EQ(t->Settings.fRepeatX, 1.0f);
}

// The crop window the operator types lands on the file's pixels: each edge of the task's window, in the file's
// columns and lines as the line reader takes them, lies within one pixel of the window the fields give, measured
// from the image's exact size (its left distance from the image's far edge), at any resolution and in every unit; a
// window of the whole image is the whole image. Fields left as the dialog shows them ("" below) keep its values.
TEST_F(TaskSettingsDlg, TheCropWindowIsTheOperatorsToThePixel)
{
    AddMode("STD", 2);
    struct Case
    {
        const char* name;
        int width, height, xDpi, yDpi; // the file
        int unit;
        const char *left, *bottom, *cropWidth, *cropHeight; // as typed, in the unit; "" as shown
    } cases[] = {
        {"odd edges at 720 dpi", 97, 40, 720, 720, kUnitMm, "0.5", "0.3", "2", "1"},
        {"hundredths at 1,440 dpi", 301, 120, 1440, 720, kUnitMm, "0.37", "0.21", "2.93", "1.07"},
        {"micrometres at 2,880 dpi", 401, 90, 2880, 360, kUnitMm, "0.123", "0.517", "2.468", "3.333"},
        {"inches at 720 dpi", 161, 60, 720, 720, kUnitInch, "0.02", "0.01", "0.15", "0.05"},
        {"mils at 1,440 dpi", 203, 80, 1440, 1440, kUnitMil, "17", "9", "101", "33"},
        {"the whole image at 2,880 dpi", 161, 24, 2880, 360, kUnitMm, "", "", "", ""},
        {"the whole image at 720 dpi", 97, 41, 720, 720, kUnitMm, "", "", "", ""},
        {"the whole image in inches", 163, 37, 1440, 720, kUnitInch, "", "", "", ""},
    };
    // Files of up to 2,880 dpi across keep their resolution on a machine whose encoder counts 2,880 an inch.
    ASSERT_NE(app->MachineConfig().TaskSource(), nullptr);
    app->MachineConfig().TaskSource()->SetSystemEncDPI(2880);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->RunSettings().SetUiUnit(uint32_t(c.unit));
        const std::string file =
            MakePrintFile(std::string("crop-") + std::to_string(c.width) + "x" + std::to_string(c.height) + ".prt",
                          c.width, c.height, 1, 2, BlankLine, c.xDpi, c.yDpi);
        tag_PRINT_TASKITEM* task = nullptr;
        const INT_PTR r = Run([&](CTaskSettingsDlg& d) { return d.LoadFromFile(file); },
                              [&](CTaskSettingsDlg& d) {
                                  task = d.GetTask();
                                  Check(d, kRpCrop, true);
                                  Click(d, kRpCrop);
                                  const std::pair<UINT, const char*> fields[] = {{kRpCropLeft, c.left},
                                                                                 {kRpCropBottom, c.bottom},
                                                                                 {kRpCropWidth, c.cropWidth},
                                                                                 {kRpCropHeight, c.cropHeight}};
                                  for (const auto& [id, text] : fields)
                                      if (*text) Set(d, id, text);
                                  Click(d, IDOK);
                              });
        ASSERT_EQ(r, IDOK) << Boxes().size() << " message(s)";
        ASSERT_NE(task, nullptr);
        ASSERT_EQ(task->ImageInfo.nXDpi, c.xDpi);
        ASSERT_EQ(task->ImageInfo.nYDpi, c.yDpi);
        const tag_TASK_SETTINGS& s = task->Settings;
        EXPECT_NE(s.dwProcFlags & proc_flag::kCrop, 0u);
        // The window the fields give, in the file's pixels: columns from the image's far edge, lines from its first.
        const double toMm = c.unit == kUnitInch ? 25.4 : c.unit == kUnitMil ? 0.0254 : 1.0;
        auto field = [&](const char* text, double whole) { return *text ? std::strtod(text, nullptr) * toMm : whole; };
        const double widthMm = c.width * 25.4 / c.xDpi, heightMm = c.height * 25.4 / c.yDpi;
        const double left = field(c.left, 0), bottom = field(c.bottom, 0);
        const double across = field(c.cropWidth, widthMm), down = field(c.cropHeight, heightMm);
        const double want[4] = {(widthMm - left - across) * c.xDpi / 25.4, (widthMm - left) * c.xDpi / 25.4,
                                bottom * c.yDpi / 25.4, (bottom + down) * c.yDpi / 25.4};
        const int got[4] = {MmToDots(s.fCropX0, c.xDpi), MmToDots(s.fCropX1, c.xDpi), MmToDots(s.fCropY0, c.yDpi),
                            MmToDots(s.fCropY1, c.yDpi)};
        const char* edges[4] = {"first column", "end column", "first line", "end line"};
        for (int e = 0; e < 4; ++e)
            EXPECT_LT(std::fabs(got[e] - want[e]), 1.0) << edges[e] << " " << got[e] << " for " << want[e];
        if (!*c.left) {
            EXPECT_EQ(got[0], 0);
            EXPECT_EQ(got[1], c.width);
            EXPECT_EQ(got[2], 0);
            EXPECT_EQ(got[3], c.height);
        }
    }
    app->RunSettings().SetUiUnit(kUnitMm);
    app->MachineConfig().TaskSource()->SetSystemEncDPI(720);
}

// A crop window that does not lie in the image is refused with its message: an edge before the image, no width or
// height, an end past the image's last pixel.
TEST_F(TaskSettingsDlg, ACropWindowOutsideTheImageIsRefused)
{
    AddMode("STD", 2);
    // 97 x 40 pixels at 720 dpi: 3.42 x 1.41 mm.
    const std::string file = MakePrintFile("small.prt", 97, 40, 1, 2, BlankLine, 720, 720);
    struct Case
    {
        const char *left, *bottom, *width, *height;
        bool refused;
    } cases[] = {
        {"-0.1", "0", "1", "1", true}, {"0", "-0.1", "1", "1", true}, {"0", "0", "0", "1", true},
        {"0", "0", "1", "0", true},    {"2.5", "0", "1", "1", true},  {"0", "0.5", "1", "1", true},
        {"2.4", "0", "1", "1", false}, {"0", "0.4", "1", "1", false}, {"0", "0", "3.4219", "1.4111", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.bottom << " " << c.width << " " << c.height);
        ui_test::TakeMessageBoxes();
        const INT_PTR r = Run([&](CTaskSettingsDlg& d) { return d.LoadFromFile(file); },
                              [&](CTaskSettingsDlg& d) {
                                  Check(d, kRpCrop, true);
                                  Click(d, kRpCrop);
                                  Set(d, kRpCropLeft, c.left);
                                  Set(d, kRpCropBottom, c.bottom);
                                  Set(d, kRpCropWidth, c.width);
                                  Set(d, kRpCropHeight, c.height);
                                  Click(d, IDOK);
                                  if (c.refused) Click(d, IDCANCEL);
                              });
        EXPECT_EQ(r, c.refused ? IDCANCEL : IDOK);
        EXPECT_EQ(Boxes(),
                  c.refused ? std::vector<std::string>{LoadStringId(51457).str()} : std::vector<std::string>{});
    }
}

TEST_F(TaskSettingsDlg, CropFromTheRubberBandAndThePrintSize)
{
    tag_PRINT_TASKITEM* t = MetreTask();
    CTaskSetup setup(TaskSetupOwnersOf(*app), nullptr);
    ASSERT_TRUE(setup.LoadTaskItem(t));
    // A frame of 200 x 100 pixels over the 1,000 x 500 mm image: 5 mm a pixel.
    setup.SetCropFromPreview(RECT{0, 0, 200, 100}, RECT{20, 10, 120, 60});
    EXPECT_EQ(setup.Values().fCropLeft, 100.0f);
    EXPECT_EQ(setup.Values().fCropBottom, 200.0f);
    EXPECT_EQ(setup.Values().fCropWidth, 500.0f);
    EXPECT_EQ(setup.Values().fCropHeight, 250.0f);
    // Cut to tenths of a millimetre: a third of a pixel column.
    setup.SetCropFromPreview(RECT{0, 0, 300, 100}, RECT{0, 0, 1, 1});
    EXPECT_EQ(setup.Values().fCropWidth, 3.3f);
    // An empty band changes nothing.
    setup.SetCropFromPreview(RECT{0, 0, 300, 100}, RECT{5, 5, 5, 50});
    EXPECT_EQ(setup.Values().fCropWidth, 3.3f);

    struct Case
    {
        const char* name;
        float width, height;
        BOOL crop, repeat;
        float cropWidth, cropHeight, repeatX, repeatY;
    };
    const Case cases[] = {
        {"larger both ways", 2500, 1200, FALSE, TRUE, 1000, 500, 2.5f, 3},
        {"smaller both ways", 600, 300, TRUE, FALSE, 600, 300, 1, 1},
        {"as wide, taller", 1000, 600, FALSE, TRUE, 1000, 500, 1, 2},
        {"as high, narrower", 400, 500, TRUE, FALSE, 400, 500, 1, 1},
    };
    for (const Case& c : cases) {
        setup.ApplyPrintSize(15, c.width, c.height);
        const TaskSetupValues& v = setup.Values();
        EXPECT_EQ(v.bCrop, c.crop) << c.name;
        EXPECT_EQ(v.bRepeat, c.repeat) << c.name;
        EXPECT_EQ(v.fCropWidth, c.cropWidth) << c.name;
        EXPECT_EQ(v.fCropHeight, c.cropHeight) << c.name;
        EXPECT_EQ(v.fRepeatX, c.repeatX) << c.name;
        EXPECT_EQ(v.fRepeatY, c.repeatY) << c.name;
        EXPECT_EQ(v.fGapX, 0.0f) << c.name;
        EXPECT_EQ(v.fStartX, 15.0f) << c.name;
        EXPECT_EQ(app->GetProfileInt("Option", "PrtWidth", 0), static_cast<UINT>(c.width * 10)) << c.name;
    }
}

TEST_F(TaskSettingsDlg, OkRefusals)
{
    // No print mode to choose.
    tag_PRINT_TASKITEM* t = MetreTask();
    ui_test::TakeMessageBoxes();
    // OK, and when it is refused (the dialog stays) Cancel.
    auto ok = [&](const std::function<void(CTaskSettingsDlg&)>& before, bool refused = true) {
        return Run([&](CTaskSettingsDlg& d) { return d.LoadTaskItem(t); },
                   [&](CTaskSettingsDlg& d) {
                       before(d);
                       Click(d, IDOK);
                       if (refused) Click(d, IDCANCEL);
                   });
    };
    EXPECT_EQ(ok([](CTaskSettingsDlg&) {}), IDCANCEL);
    EXPECT_EQ(Boxes(), std::vector<std::string>{LoadStringId(137).str()});
    AddMode("STD", 2);

    // A crop window beyond the image.
    EXPECT_EQ(ok([](CTaskSettingsDlg& d) {
                  Check(d, kRpCrop, true);
                  Set(d, kRpCropLeft, "900");
                  Set(d, kRpCropWidth, "200");
              }),
              IDCANCEL);
    EXPECT_EQ(Boxes(), std::vector<std::string>{LoadStringId(51457).str()});

    // Wider than the machine: three copies of 1,000 mm with 1 mm gaps pass 3 m; so do two and a half copies with
    // 300 mm gaps, whose part copy brings a second gap.
    EXPECT_EQ(ok([](CTaskSettingsDlg& d) {
                  Check(d, kRpRepeat, true);
                  Set(d, kRpRepeatX, "3");
                  Set(d, kRpGapX, "1");
              }),
              IDCANCEL);
    EXPECT_EQ(ok([](CTaskSettingsDlg& d) {
                  Check(d, kRpRepeat, true);
                  Set(d, kRpRepeatX, "2.5");
                  Set(d, kRpGapX, "300");
              }),
              IDCANCEL);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{LoadStringId(51458).str(), LoadStringId(51458).str()}));

    // An interrupted task: Cancel keeps the dialog and the task as they were, OK clears the result.
    t->nLastResult = 2;
    ui_test::AnswerNextMessageBox(IDCANCEL);
    EXPECT_EQ(ok([](CTaskSettingsDlg&) {}), IDCANCEL);
    EXPECT_EQ(t->nLastResult, 2u);
    EXPECT_EQ(t->Settings.nPassCount, 0u);
    ui_test::AnswerNextMessageBox(IDOK);
    EXPECT_EQ(ok([](CTaskSettingsDlg&) {}, false), IDOK);
    EXPECT_EQ(t->nLastResult, 0u);
    EXPECT_EQ(t->Settings.nPassCount, 2u);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{LoadStringId(51556).str(), LoadStringId(51556).str()}));

    // A task that is printing: OK stays disabled.
    t->nState = 1;
    EXPECT_EQ(ok([](CTaskSettingsDlg& d) { EXPECT_FALSE(Enabled(d, IDOK)); }), IDCANCEL);
}

TEST_F(TaskSettingsDlg, FieldsOkWritesByMachineType)
{
    AddMode("STD", 2);
    tag_PRINT_PARAM& p = app->Settings().MutableParam();
    p.fDoublePrint[0] = 1.5f;
    p.fDoublePrint[1] = 2.5f;
    p.fDoublePrint[2] = 3.5f;
    p.fDoublePrint[3] = 4.5f;
    p.dwDoublePrintBits = 0xA;
    struct Case
    {
        uint32_t type;
        bool moveMedia;
        uint32_t copies, side, flags, doublePrint;
        float doubleValues[4];
    };
    const Case cases[] = {
        {0, false, 1, 0, 0, 1, {3.5f, 4.5f, 2.5f, 1.5f}},
        {1, false, 4, 1, task_flag::kAlternateSide, 0, {0, 0, 0, 0}},
        {2, false, 4, 1, 0, 1, {3.5f, 4.5f, 2.5f, 1.5f}},
        {2, true, 4, 1, task_flag::kMoveMedia, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        p.nMachineType = c.type;
        tag_PRINT_TASKITEM* t = MetreTask();
        const std::string name = "type " + std::to_string(c.type) + (c.moveMedia ? " moving the media" : "");
        ASSERT_EQ(Run([&](CTaskSettingsDlg& d) { return d.LoadTaskItem(t); },
                      [&](CTaskSettingsDlg& d) {
                          Set(d, kRpCopies, "4");
                          Check(d, kRpCheck1100, true);
                          Check(d, kRpCheck1115, true);
                          Check(d, kRpMoveMedia, c.moveMedia);
                          Click(d, kRpMoveMedia);
                          Check(d, kRpDoublePrint, true);
                          Check(d, kRpCaption, true);
                          Set(d, kRpName, "renamed");
                          Click(d, IDOK);
                      }),
                  IDOK)
            << name;
        EXPECT_EQ(t->nCopies, c.copies) << name;
        EXPECT_EQ(t->nSideOption, c.side) << name;
        EXPECT_EQ(t->dwTaskFlags & (task_flag::kAlternateSide | task_flag::kMoveMedia), c.flags) << name;
        EXPECT_EQ(t->Settings.bDoublePrint, c.doublePrint) << name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(t->Settings.fDoublePrint[i], c.doubleValues[i]) << name << " " << i;
        EXPECT_EQ(t->Settings.dwDoublePrintBits, c.moveMedia ? 0u : 0xAu) << name;
        EXPECT_EQ(t->Settings.bCaption, 1u) << name;
        EXPECT_STREQ(t->szName, "renamed") << name;
        EXPECT_EQ(t->pPrtMode, app->DataFiles().PrintModes().GetAt(0)) << name;
        EXPECT_EQ(std::string(app->GetProfileString("PRINTER", "PrtMode", "").str()), "STD") << name;
    }
    // Remembered for the next use.
    EXPECT_TRUE(TaskSetupRemembered().bCaption);
    EXPECT_EQ(TaskSetupRemembered().pPrtMode, app->DataFiles().PrintModes().GetAt(0));
}

// The title is as high as the print options' label, in whole millimetres: below one millimetre there is no room
// for it, and the title check box says so, shows off and cannot be set; the task then asks for no title, while the
// task's own choice is remembered for the next task.
TEST_F(TaskSettingsDlg, TheTitleOptionFollowsTheLabelHeight)
{
    AddMode("STD", 2);
    TaskSetupRemembered().bCaption = TRUE;
    struct Case
    {
        float labelHeightMm;
        bool enabled;
        const char* text;
    };
    for (const Case& c : {Case{0.0f, false, "打印标题（标签高度为 0）"}, Case{0.9f, false, "打印标题（标签高度为 0）"},
                          Case{1.0f, true, "打印标题"}, Case{12.5f, true, "打印标题"}}) {
        const std::string name = "label height " + std::to_string(c.labelHeightMm);
        app->Settings().MutableParam().fLabelHeightMm = c.labelHeightMm;
        tag_PRINT_TASKITEM* t = MetreTask();
        t->Settings.bCaption = 1;
        ASSERT_EQ(
            Run([&](CTaskSettingsDlg& d) { return d.LoadTaskItem(t); },
                [&](CTaskSettingsDlg& d) {
                    EXPECT_EQ(Enabled(d, kRpCaption), c.enabled) << name;
                    EXPECT_EQ(d.IsDlgButtonChecked(kRpCaption), c.enabled ? UINT(BST_CHECKED) : UINT(BST_UNCHECKED))
                        << name;
                    CString text;
                    d.GetDlgItemText(kRpCaption, text);
                    EXPECT_EQ(std::string(text.GetString()), c.text) << name;
                    Click(d, IDOK);
                }),
            IDOK)
            << name;
        EXPECT_EQ(t->Settings.bCaption, c.enabled ? 1u : 0u) << name;
        EXPECT_TRUE(TaskSetupRemembered().bCaption) << name;
    }
}

// Copies are made by a flatbed and a roll machine only: there the field takes the count; on any other machine it is
// disabled at one copy with the reason beside it, so that no count is taken and then printed once.
TEST_F(TaskSettingsDlg, TheCopiesFieldOnlyWhereTheMachineMakesCopies)
{
    AddMode("STD", 2);
    const std::string reason = LoadStringId(CTaskSetup::kOtherMachineText).str();
    ASSERT_FALSE(reason.empty());
    for (uint32_t type : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE("machine type " + std::to_string(type));
        const bool makesCopies = type == 1 || type == 2;
        app->Settings().MutableParam().nMachineType = type;
        tag_PRINT_TASKITEM* t = MetreTask();
        t->nCopies = 3; // a task queued on another machine
        bool enabled = false, reasonShown = false;
        std::string count, beside;
        ASSERT_EQ(Run([&](CTaskSettingsDlg& d) { return d.LoadTaskItem(t); },
                      [&](CTaskSettingsDlg& d) {
                          enabled = Enabled(d, kRpCopies);
                          CString text;
                          d.GetDlgItemText(int(kRpCopies), text);
                          count = text.GetString();
                          d.GetDlgItemText(int(kRpMachineText), text);
                          beside = text.GetString();
                          reasonShown = d.GetDlgItem(int(kRpMachineText))->IsWindowVisible();
                          Click(d, IDOK);
                      }),
                  IDOK);
        EXPECT_EQ(enabled, makesCopies);
        EXPECT_EQ(count, makesCopies ? "3" : "1");
        EXPECT_EQ(beside, makesCopies ? "" : reason);
        EXPECT_TRUE(reasonShown || makesCopies);
        EXPECT_EQ(t->nCopies, makesCopies ? 3u : 1u);
    }
}

TEST_F(TaskSettingsDlg, AWhiteBackgroundModeOffersItsDialog)
{
    tag_PRTMODE_PARAM* white = AddMode("WHITE", 2);
    white->nWhiteMode = 3;
    app->Settings().MutableParam().nColours = 6;
    std::vector<std::pair<std::string, int>> calls;
    bool enabled = false;
    auto open = [&] {
        tag_PRINT_TASKITEM* t = MetreTask();
        return Run(
            [&](CTaskSettingsDlg& d) {
                d.SetWhiteBackground(
                    [&](const std::string& file, int channels) { calls.emplace_back(file, channels); });
                return d.LoadTaskItem(t);
            },
            [&](CTaskSettingsDlg& d) {
                enabled = Enabled(d, kRpWhiteBackground);
                Click(d, IDCANCEL);
            });
    };
    open();
    EXPECT_TRUE(enabled);
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, int>>{{poster, 4}}));
    // Once the file has its white layer the operator asks for the dialog.
    WriteBytes(poster + ".wbg", "w", 1);
    open();
    EXPECT_TRUE(enabled);
    EXPECT_EQ(calls.size(), 1u);
    // Without spot colours there is no white to print.
    app->Settings().MutableParam().nSpotColours = 0;
    std::filesystem::remove(poster + ".wbg");
    open();
    EXPECT_FALSE(enabled);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(TaskSettingsDlg, CancelFreesTheTaskItBuilt)
{
    AddMode("STD", 2);
    CTaskSettingsDlg dlg(TaskDlgOwnersOf(*app));
    ASSERT_TRUE(dlg.LoadFromFile(poster));
    ASSERT_NE(dlg.GetTask(), nullptr);
    ui_test::AnswerNextDialog([](CDialog& d) { Click(d, IDCANCEL); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.GetTask(), nullptr);
    // A task that stays the caller's is left alone.
    tag_PRINT_TASKITEM* t = MetreTask();
    CTaskSettingsDlg other(TaskDlgOwnersOf(*app));
    ASSERT_TRUE(other.LoadTaskItem(t));
    ui_test::AnswerNextDialog([](CDialog& d) { Click(d, IDCANCEL); });
    EXPECT_EQ(other.DoModal(), IDCANCEL);
    EXPECT_EQ(t->nCopies, 1u);
}

} // namespace

namespace {

// While a job's source holds the driver, a driver-backed file does not open for the dialog: it is refused as any
// file that does not open (the queue then reports it).
TEST_F(TaskSettingsDlg, ADriverBackedFileWaitsForTheDriver)
{
    AddTestDriver(INKDLG_TEST_DRIVER);
    const std::string live = folder.Path("live.tig");
    folder.AddBytes("live.tig", TestDriverFile(64, 8, 2));

    CImgDataSrc job;
    job.Init(folder.Home().c_str());
    ASSERT_EQ(job.OpenImg(live.c_str(), 1), 1);
    ASSERT_TRUE(job.IsDriverInUse());
    ui_test::TakeMessageBoxes();
    CTaskSetup held(TaskSetupOwnersOf(*app), [](const std::string&, UINT) -> INT_PTR { return IDOK; });
    EXPECT_FALSE(held.LoadFromFile(live));
    EXPECT_EQ(held.Task(), nullptr);
    job.Close();

    CTaskSetup freed(TaskSetupOwnersOf(*app), nullptr);
    ASSERT_TRUE(freed.LoadFromFile(live));
    EXPECT_EQ(freed.Task()->ImageInfo.nWidth, 64);
    freed.OnCancel();
}

} // namespace

namespace {

// The large preview in control 1057: the file's preview shown, and a band drawn on it setting the crop fields.
TEST_F(TaskSettingsDlg, LargePreviewShowsTheFileAndABandSetsTheCrop)
{
    AddMode("STD", 4);
    // A preview beside the file, 200 x 100 pixels.
    CDib dib = CreateDib(200, 100, 24);
    ASSERT_TRUE(WriteBmpFile(poster + ".pvw2", dib));
    CRect picture;
    CSize shown;
    TaskSetupValues after;
    const INT_PTR r =
        Run([&](CTaskSettingsDlg& d) { return d.LoadFromFile(poster); },
            [&](CTaskSettingsDlg& d) {
                CLargePreview& preview = d.Preview();
                EXPECT_EQ(d.GetDlgItem(kRpPreview), &preview);
                EXPECT_FALSE(preview.IsNoPreview());
                if (preview.GetPicture()) shown = preview.GetPicture()->GetBitmapDimension();
                picture = preview.GetPictureRect();
                // The right half of the picture, the band drawn past its bottom-right corner.
                const CPoint from(picture.left + picture.Width() / 2, picture.top);
                ui_test::QueueMouse(preview.m_hWnd, WM_MOUSEMOVE, picture.right + 5, picture.bottom + 5, MK_LBUTTON);
                ui_test::QueueMouse(preview.m_hWnd, WM_LBUTTONUP, picture.right + 5, picture.bottom + 5);
                ui_test::Mouse(preview.m_hWnd, WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON);
                after = d.Setup().Values();
                Click(d, IDCANCEL);
            });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(shown, CSize(200, 100));
    ASSERT_FALSE(picture.IsRectEmpty());
    // The poster is 50.8 x 2.54 mm. Each field is cut to tenths of a millimetre from a float product, which may
    // land a tenth below the exact value: hence the tolerance of 0.1 mm.
    EXPECT_NEAR(after.fCropWidth, 25.4f, 0.1f);
    EXPECT_NEAR(after.fCropLeft, 25.4f, 0.1f);
    EXPECT_NEAR(after.fCropHeight, 2.5f, 0.1f);
    EXPECT_EQ(after.fCropBottom, 0.0f);
}

} // namespace
