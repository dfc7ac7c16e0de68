// The access levels as the machine pages take them: through the password command (levels 1 and 3 alike, the
// service level only at 2) and at a page's creation (level 3 counts as the service level there), on the print
// options page and the maintenance view's pages of the simulated printer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/machine/machine_pages.h"
#include "app/machine/maint_access.h"
#include "app/machine/maint_view.h"
#include "app/machine/print_opt_view.h"
#include "app/machine/testing/maint_sim_fixture.h"
#include "common/record_flags.h"

namespace {

TEST(AccessFlags, CommandAndCreationFlagsOfEachLevel)
{
    struct Case
    {
        uint32_t level;
        AccessFlags command, creation;
    };
    const Case cases[] = {
        {0, {FALSE, FALSE}, {FALSE, FALSE}},
        {1, {TRUE, FALSE}, {TRUE, FALSE}},
        {2, {TRUE, TRUE}, {FALSE, TRUE}},
        {3, {TRUE, FALSE}, {FALSE, TRUE}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandAccessFlags(c.level), c.command) << c.level;
        EXPECT_EQ(CreationAccessFlags(c.level), c.creation) << c.level;
    }
}

class AccessSim : public MachineSim
{
  public:
    void SetUp() override
    {
        MachineSim::SetUp();
        App().Settings().MutableParam() = *App().Machine().Driver().GetCurrentParameter();
        App().Settings().MutableParam().dwConfigOptions = config_opt::kCleaning | config_opt::kCapByHeight;
        ASSERT_TRUE(parent.CreateEx(0, "AccessParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 700), nullptr, 0));
    }
    void TearDown() override
    {
        for (CWnd* w : {options, view}) {
            if (!w) continue;
            w->DestroyWindow();
            delete w;
        }
        parent.DestroyWindow();
        MachineSim::TearDown();
    }
    bool Enabled(UINT id) { return options->GetDlgItem(int(id))->IsWindowEnabled() != FALSE; }

    CWnd parent;
    CWnd* options = nullptr;
    CWnd* view = nullptr;
};

// Through the password command each level reaches the print options page and every page of the view that takes
// the flags; a print options page made while a level is in force starts without one, as the command has not
// been used since.
TEST_F(AccessSim, CommandLevelsReachEveryExistingPage)
{
    App().RunSettings().SetAccessLevel(2);
    CMachinePages pages(MachinePagesOwnersOf(App()));
    options = pages.MakePage(0, &parent);
    view = pages.MakePage(3, &parent);
    ASSERT_NE(options, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(Enabled(1029)) << "made under level 2";
    auto* maint = dynamic_cast<CMaintView*>(view);
    maint->ActivatePage(maint->FirstEntry()->pNext);
    CMotionPage& motion = maint->m_MotionPage;
    struct Case
    {
        uint32_t level;
        bool any, service;
    };
    for (const Case c : {Case{1, true, false}, Case{2, true, true}, Case{3, true, false}, Case{0, false, false}}) {
        pages.ApplyAccessLevel(c.level);
        EXPECT_EQ(Enabled(1029), c.any) << c.level;
        EXPECT_EQ(Enabled(1192), c.any) << c.level;
        EXPECT_EQ(Enabled(1009), c.service) << c.level;
        // The view's motion page: measure X by either flag, its speed-table row by the service flag.
        EXPECT_EQ(motion.GetDlgItem(1077)->IsWindowEnabled() != FALSE, c.any) << c.level;
        EXPECT_EQ(motion.GetDlgItem(1051)->IsWindowVisible() != FALSE, c.service) << c.level;
    }
    // Pages not made take nothing; those made take the level.
    CMachinePages none(MachinePagesOwnersOf(App()));
    none.ApplyAccessLevel(0);
    pages.ApplyAccessLevel(2);
    EXPECT_TRUE(Enabled(1009));
}

} // namespace
