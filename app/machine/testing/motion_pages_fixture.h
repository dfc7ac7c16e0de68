#pragma once
// The motion and head height pages on the simulated printer, on virtual time: the homed motion machine of the
// print-job library's tests, an application object whose block starts as the driver's, the language pack as it
// ships, a parent window for the pages, and a main-window link whose error reports go to a message line and the
// day's error log in the test's own program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/controls/error_log.h"
#include "app/controls/msg_ctrl.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/core/testing/app_fixture.h"
#include "app/core/testing/recording_main_link.h"
#include "common/record_flags.h"
#include "jobdriver/testing/capping_geometry.h"
#include "jobdriver/testing/motion_sim_fixture.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

// On a context of the test's own, which the application's driver is then built on.
class MotionPagesSim : public MotionSim, public AppFixtureBase
{
  public:
    MotionPagesSim() : AppFixtureBase(&context) {}
    void SetUp() override
    {
        MotionSim::SetUp();
        AfxUiInit();
        ASSERT_NO_FATAL_FAILURE(UseShippedPackAs("MotionPagesSim"));
        (void)ui_test::TakeMessageBoxes();
        app->Settings().MutableParam() = context.Param();
        ASSERT_TRUE(
            parent.CreateEx(0, "MotionPagesParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0));
        ASSERT_TRUE(line.Create(CRect(0, 660, 800, 690), &parent, 13002));
        app->Links().SetMainDlgLink(&link);
    }
    void TearDown() override
    {
        app->Links().SetMainDlgLink(nullptr);
        line.DestroyWindow();
        parent.DestroyWindow();
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("MotionPagesSim");
        MotionSim::TearDown();
    }

    // The carriage-height module of the capping tests' geometry (media 0.5 mm thick) on machine type 2: in the
    // driver's block, handed to the driver's machine, then as the block and the machine configuration of a.
    void UseHeightModule(CVelkorApp& a)
    {
        tag_PRINT_PARAM& p = context.Param();
        UseCappingGeometry(p);
        p.fMediaThicknessMm = 0.5f;
        p.nMachineType = 2;
        p.dwConfigOptions = config_opt::kHeightDetector;
        ke.SetMachineParameter(0);
        a.Settings().MutableParam() = p;
        a.MachineConfig().SetMachineType(2);
        a.MachineConfig().SetConfigOptions(config_opt::kHeightDetector);
        ASSERT_EQ(a.Machine().Driver().SetPrintParameter(&a.Settings().MutableParam(), 0), 1);
    }

    // Everything the day's error logs of the program folder hold.
    std::string ErrorLogs() const
    {
        std::string all;
        const std::string folder = app->ProgramFiles().AppDir() + "/" + kErrorLogFolder;
        if (!std::filesystem::is_directory(folder)) return all;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            all += s.str();
        }
        return all;
    }
    static void Click(CWnd& dlg, UINT id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static std::string Text(CWnd& dlg, UINT id)
    {
        CString s;
        dlg.GetDlgItemText(int(id), s);
        return s.GetString();
    }

    // The main window's error reporter: the message line and the error log.
    class CLineLink : public CRecordingMainLink
    {
      public:
        CLineLink(CMsgCtrl& line, AppFixtureBase& fixture) : m_line(line), m_fixture(fixture) {}
        void LogMessage(UINT level, UINT code, LPCTSTR text) override
        {
            CRecordingMainLink::LogMessage(level, code, text);
            LogMessageTo(m_line, m_fixture.app->ProgramFiles(), m_fixture.app->ErrorTexts(), int(level), code, text);
        }

      private:
        CMsgCtrl& m_line;
        AppFixtureBase& m_fixture;
    };

    CWnd parent;
    CMsgCtrl line;
    CLineLink link{line, *this};
};
