// Shows the main window's dialogs together on one screen, for the picture people look at
// (mainwin_dialogs_xvfb_test): the start-up list with rows in every state on a backdrop, a wait dialog, the
// double-print and the emergency dialogs, and a message box with a Chinese text. The language pack comes from the
// program folder VELKOR_HOME names. "ready:" on the standard output says everything is shown; the program runs
// until it is stopped.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/controls/msg_box_dlg.h"
#include "app/controls/wait_dlg.h"
#include "app/core/print_road.h"
#include "app/core/velkor_app.h"
#include "app/formats/language_pack.h"
#include "app/mainwin/double_print_dlg.h"
#include "app/mainwin/internal/carriage_emergency_dlg.h"
#include "app/mainwin/startup_check_list.h"
#include "platform/ui/wnd.h"

namespace {

constexpr COLORREF kBackdrop = RGB(58, 70, 86);
constexpr COLORREF kListFace = RGB(255, 255, 255);
const CRect kListArea(40, 40, 400, 240);
constexpr UINT_PTR kPlaceTimer = 1, kReadyTimer = 2;

CMsgBoxDlg* g_box = nullptr;

// The backdrop with the start-up list drawn on it.
class CStage : public CWnd
{
  public:
    CStage()
    {
        m_list.AddItem("读取系统参数", "", 0);
        m_list.AddItem("读取配置文件", "", 1);
        m_list.AddItem("检查墨水", "偏低", 2);
        m_list.AddItem("连接打印机", "", 3);
        const int heat = m_list.AddItem("喷头加热", "", 3);
        m_list.SetItemResult(heat, 0, 4);
        const int volt = m_list.AddItem("喷头电压", "", 3);
        m_list.SetItemResult(volt, 0, 2);
        const int home = m_list.AddItem("回原点", "", 3);
        m_list.SetItemResultText(home, "超时", 1);
        m_list.AddItem("载入波形", "", 3);
    }
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, kBackdrop);
        CRect face = kListArea;
        face.InflateRect(10, 10);
        dc.FillSolidRect(&face, kListFace);
        m_list.DrawAll(&dc, &kListArea);
    }
    void OnTimer(UINT_PTR id)
    {
        KillTimer(id);
        if (id == kPlaceTimer) {
            // The box sizes itself when it paints; it goes below the list, clear of the other dialogs.
            if (g_box) g_box->SetWindowPos(nullptr, 40, 320, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            SetTimer(kReadyTimer, 700, nullptr);
        } else {
            std::printf("ready: the dialogs are shown\n");
            std::fflush(stdout);
        }
    }
    DECLARE_MESSAGE_MAP()

  private:
    CStartupCheckList m_list;
};
BEGIN_MESSAGE_MAP(CStage, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

void Place(CWnd& w, int x, int y)
{
    w.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    w.ShowWindow(SW_SHOW);
}

} // namespace

int main()
{
    AfxUiInit();
    const char* home = std::getenv("VELKOR_HOME");
    if (!home) {
        std::fprintf(stderr, "mainwin_dialogs_show: VELKOR_HOME names no program folder\n");
        return 1;
    }
    CVelkorApp app;
    app.ProgramFiles().SetAppDir(home);
    if (!UseLanguagePack(home)) {
        std::fprintf(stderr, "mainwin_dialogs_show: no language pack in %s\n", home);
        return 1;
    }
    CStage stage;
    if (!stage.CreateEx(0, "MainWinStage", "主窗口对话框", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1280, 1024), nullptr, 0))
        return 1;
    CWaitDlg wait(app.Machine(), app.RunSettings(), &stage);
    wait.SetOperation(kOpNone, 51748);
    CDoublePrintDlg doublePrint(app.Road(), app.Settings(), &stage);
    doublePrint.LoadFromParams();
    CCarriageEmergencyDlg emergency(app.Machine(), app.RunSettings(), &stage);
    if (!wait.Create(kWaitDlgTemplate, &stage) || !doublePrint.Create(kDoublePrintTemplate, &stage) ||
        !emergency.Create(kCarEmgTemplate, &stage)) {
        std::fprintf(stderr, "mainwin_dialogs_show: a dialog could not be made\n");
        return 1;
    }
    Place(wait, 480, 40);
    Place(doublePrint, 480, 260);
    Place(emergency, 40, 620);
    CMsgBoxDlg box(&stage);
    g_box = &box;
    stage.SetTimer(kPlaceTimer, 500, nullptr);
    box.DoMessageBox("喷头温度过高，请检查加热器和温度传感器的连接，然后重新启动打印机。是否继续打印？", "提示",
                     MB_YESNOCANCEL | MB_ICONQUESTION);
    g_box = nullptr;
    return 0;
}
