#pragma once
// For tests of what runs machine operations and asks questions: the application's dialogs installed with the
// machine operations answered by a script, and the dialogs to come answered in turn.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/controls/main_win_dialogs.h"
#include "app/controls/msg_box_dlg.h"
#include "app/controls/wait_dlg.h"
#include "app/core/testing/recording_main_link.h"
#include "app/core/velkor_app.h"
#include "platform/ui/testing/uitest.h"

class ScriptedDialogs
{
  public:
    explicit ScriptedDialogs(CVelkorApp& app) : m_app(app), dialogs(MediaDlgOwnersOf(app), nullptr)
    {
        // Unless results says otherwise each operation succeeds: the detection with 0, the others with 1.
        dialogs.SetRunner([this](const MachineOpParams& p, int*) {
            ops.push_back(p);
            if (onOp) onOp(p);
            const auto it = results.find(p.op);
            return it != results.end() ? it->second : p.op == kOpDetect ? 0 : 1;
        });
        app.Links().SetAppDialogs(&dialogs);
        app.Links().SetMainDlgLink(&link);
    }
    ~ScriptedDialogs()
    {
        ui_test::ProcessEvents();
        m_app.Links().SetAppDialogs(nullptr);
        m_app.Links().SetMainDlgLink(nullptr);
    }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Answers the next count dialogs in order: a message box with the next of answers (defaultAnswer when none
    // is left), its text noted in asked and, as "box <text>", in shown; a wait dialog left to run ("wait" in
    // shown); any other by onOther.
    void Answer(int count)
    {
        for (int i = 0; i < count; ++i)
            ui_test::AnswerNextDialog([this](CDialog& d) {
                if (auto* box = dynamic_cast<CMsgBoxDlg*>(&d)) {
                    asked.push_back(box->GetText().GetString());
                    shown.push_back("box " + asked.back());
                    const int a = answers.empty() ? defaultAnswer : answers.front();
                    if (!answers.empty()) answers.pop_front();
                    d.EndDialog(a);
                } else if (dynamic_cast<CWaitDlg*>(&d)) {
                    shown.push_back("wait");
                } else if (onOther) {
                    onOther(d);
                }
            });
    }
    std::vector<UINT> OpsRun() const
    {
        std::vector<UINT> out;
        for (const MachineOpParams& p : ops)
            out.push_back(p.op);
        return out;
    }

  private:
    CVelkorApp& m_app;

  public:
    CMainWinDialogs dialogs;
    CRecordingMainLink link;
    std::vector<MachineOpParams> ops;
    std::map<UINT, int> results;
    std::function<void(const MachineOpParams&)> onOp;
    std::deque<int> answers;
    int defaultAnswer = IDOK;
    std::vector<std::string> asked, shown;
    std::function<void(CDialog&)> onOther;
};
