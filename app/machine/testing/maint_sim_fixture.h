#pragma once
// The machine pages' tests: an application object of the test's own on the simulated printer (the driver
// initialised on it), the language pack as it ships first in the resource chain, message boxes answered and
// noted, and the service settings of the test's program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/msg_box_dlg.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/core/testing/app_fixture.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

// On a context of the test's own, which the application's driver is then built on.
class MachineSim : public KestrinSim
{
  public:
    void SetUp() override
    {
        KestrinSim::SetUp();
        ASSERT_EQ(Initialise(), 0);
        AfxUiInit();
        ASSERT_NO_FATAL_FAILURE(UseShippedPackAs("MachineSim"));
        (void)ui_test::TakeMessageBoxes();
        fixture = std::make_unique<AppFixtureBase>(&context);
        App().SetRegistryKey(CVelkorApp::kRegistryKey);
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        fixture.reset();
        CResourceChain::Get().RemoveModule("MachineSim");
        KestrinSim::TearDown();
    }
    CVelkorApp& App() { return *fixture->app; }

    // The service settings file of the program folder with text (none when text is null), readable by its owner
    // only as the program requires, or with the mode given.
    void WriteServiceSettings(const char* text, std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                                              std::filesystem::perms::owner_write)
    {
        const std::string path = App().ProgramFiles().AppDir() + "/oem/service.ini";
        std::filesystem::remove(path);
        if (!text) return;
        std::filesystem::create_directories(App().ProgramFiles().AppDir() + "/oem");
        std::ofstream(path) << text;
        std::filesystem::permissions(path, mode);
    }
    // The next skinned message box answers result; its text is noted.
    void AnswerBox(int result)
    {
        ui_test::AnswerNextDialog([this, result](CDialog& d) {
            if (auto* box = dynamic_cast<CMsgBoxDlg*>(&d)) boxes.push_back(box->GetText().GetString());
            d.EndDialog(result);
        });
    }
    static std::string Text(UINT id)
    {
        CString s;
        s.LoadString(id);
        return s.GetString();
    }

    std::unique_ptr<AppFixtureBase> fixture;
    std::vector<std::string> boxes;
};
