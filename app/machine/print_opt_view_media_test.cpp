// The print options page after a media measurement on the simulated printer: the main window's link shows the
// measured media in the page's start and width fields.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/bundles/owner_bundles.h"
#include "app/controls/main_win_dialogs.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/core/testing/app_fixture.h"
#include "app/machine/machine_pages.h"
#include "app/machine/print_opt_view.h"
#include "common/units.h"
#include "jobdriver/testing/motion_sim_fixture.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

constexpr int kNear = kXHome - 50000; // the medium's edge nearer home (counts)
constexpr int kFar = kXHome - 150000; // its edge farther from home

// The main window's link as far as the page takes part: its media display refresh shows the page's media.
class CMediaLink : public CRecordingMainLink
{
  public:
    void RefreshMediaDisplay() override
    {
        if (pages) pages->ShowMeasuredMedia();
    }
    CMachinePages* pages = nullptr;
};

class OptionsMediaSim : public MotionSim, public AppFixtureBase
{
  public:
    OptionsMediaSim() : AppFixtureBase(&context)
    {
        machineConfig.mediaNear = kFar;
        machineConfig.mediaFar = kNear;
    }
    void SetUp() override
    {
        MotionSim::SetUp();
        AfxUiInit();
        ASSERT_NO_FATAL_FAILURE(UseShippedPackAs("OptionsMediaSim"));
        dialogs = std::make_unique<CMainWinDialogs>(MediaDlgOwnersOf(*app), nullptr);
        app->Links().SetAppDialogs(dialogs.get());
        app->Links().SetMainDlgLink(&link);
        app->Settings().MutableParam() = context.Param();
        ASSERT_TRUE(parent.CreateEx(0, "MediaParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 700), nullptr, 0));
        pages = std::make_unique<CMachinePages>(MachinePagesOwnersOf(*app));
        page = pages->MakePage(0, &parent);
        ASSERT_NE(page, nullptr);
        link.pages = pages.get();
    }
    void TearDown() override
    {
        link.pages = nullptr;
        pages->PagesGone();
        page->DestroyWindow();
        delete page;
        parent.DestroyWindow();
        ui_test::ProcessEvents();
        app->Links().SetAppDialogs(nullptr);
        app->Links().SetMainDlgLink(nullptr);
        CResourceChain::Get().RemoveModule("OptionsMediaSim");
        MotionSim::TearDown();
    }
    std::string Shown(UINT id)
    {
        CString s;
        page->GetDlgItemText(int(id), s);
        return s.GetString();
    }

    std::unique_ptr<CMainWinDialogs> dialogs;
    CMediaLink link;
    CWnd parent;
    std::unique_ptr<CMachinePages> pages;
    CWnd* page = nullptr;
};

TEST_F(OptionsMediaSim, MeasuredMediaAreShownInTheStartAndWidthFields)
{
    ui_test::AnswerNextDialog([](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
    ASSERT_TRUE(app->Media().Measure(FALSE));
    const tag_MATERIAL_INFO& m = app->Settings().Param().Media;
    EXPECT_EQ(std::stof(Shown(kPoMediaStart)), DotsToMm(80000000 - m.nStartEdge, kXDpi));
    EXPECT_EQ(std::stof(Shown(kPoMediaWidth)), DotsToMm(m.nWidth, kXDpi));
    EXPECT_EQ(std::stof(Shown(kPoMediaWidth)), DotsToMm(kNear - kFar, kXDpi)) << "the measured width";
}

} // namespace
