#pragma once
// The white background layer dialog: CWhiteBackgroundDlg sets the generation settings, makes the layer of a print file
// (print file + ".wbg", its preview + ".wpv") on a worker thread and shows the preview (CWhiteBackgroundPreview).
//
// The worker touches only the state it shares with the dialog and reaches the dialog only by posted progress
// messages (101 at its end). OK and Cancel during a run set the stop flag; OK closes when the end arrives, Cancel
// waits for the worker while serving sends. A stopped run leaves the files as they were.
#include "app/controls/xp_dialog_ex.h"
#include "app/imagework/white_layer.h"
#include "app/inkdlg/white_background_preview.h"
#include "platform/kernel/thread.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "skin/skinctrls.h"

#include <atomic>
#include <memory>
#include <string>

class CMachineConfig;

constexpr UINT kWbgTemplate = 275;
constexpr UINT kWbgTitle = 51713;
constexpr UINT kWbgDoneText = 51627;
constexpr UINT kWbgModeNames = 51950; // the three source modes' names, 51950..51952
enum : UINT {
    kWbgPreview = 1104,
    kWbgProgress = 1107,
    kWbgMode = 1121,
    kWbgGain = 1149,
    kWbgBinary = 1112,
    kWbgPlaneOption = 1115,
    kWbgRandom = 1100,
    kWbgFraction = 1195,
    kWbgThreshold = 1151,
    kWbgMinNeighbours = 1153,
    kWbgStart = 1140,
};
// Posted by the worker: wParam the progress, 101 at the end.
constexpr UINT WM_WBG_PROGRESS = WM_USER + 1396;
constexpr int kWbgEnd = 101;

// What the dialog and its worker share.
struct WbgRunState
{
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::atomic<bool> success{false};
    std::atomic<bool> done{true}; // the worker touches nothing any more
    WhiteRunResult result = WhiteRunResult::Done;
};

class CWhiteBackgroundDlg : public CXPDialogEx
{
  public:
    // The file read through the program's task source.
    explicit CWhiteBackgroundDlg(const CMachineConfig& machineConfig, CWnd* parent = nullptr);
    ~CWhiteBackgroundDlg() override;

    // Keeps the path; without path + ".wbg" runs the dialog and returns its result, else loads path + ".wpv" as
    // the preview and returns 1.
    int SetFile(const char* path);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnStart();
    LRESULT OnProgress(WPARAM value, LPARAM);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

    bool IsRunning() const { return m_state->running.load() || !m_state->done.load(); }
    std::shared_ptr<const WbgRunState> State() const { return m_state; }
    HBITMAP PreviewBitmap() const { return m_hPreview; }
    CWhiteBackgroundPreview& Preview() { return m_preview; }

    // The settings as the controls hold them, and the colour channels (set by the opener).
    WhiteLayerParams m_params;
    int m_nColourChannels = 1;

  private:
    void StopAndWait();
    void LoadPreview();

    const CMachineConfig& m_machineConfig;
    std::string m_strPath;
    CWhiteBackgroundPreview m_preview;
    CQVProgressCtrlEx m_progress;
    HBITMAP m_hPreview = nullptr;
    std::shared_ptr<WbgRunState> m_state = std::make_shared<WbgRunState>();
    CThread m_worker;
    int m_nMode = 0;
    int m_bBinary = 0, m_bPlaneOption = 0, m_bRandom = 0;
    UINT m_nCloseWith = 0; // IDOK: close when the running worker ends
};
