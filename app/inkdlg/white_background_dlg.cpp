/*
 * Runs the white background layer dialog. SetFile either loads an existing layer's preview or runs
 * the dialog modally. OnStart reads and corrects the settings, then starts a worker that opens the
 * print file through the task source, writes the layer files and posts WM_WBG_PROGRESS to the
 * dialog's handle. The dialog and worker share only a WbgRunState held by shared_ptr. OnProgress
 * joins the worker on the end value. OK during a run only sets the stop flag and closes on the
 * end; Cancel, OnDestroy and the destructor stop the worker and wait for done.
 */
#include "app/inkdlg/white_background_dlg.h"

#include "app/core/machine_config.h"
#include "app/imagework/source_lines.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <filesystem>

// ---- The dialog.

BEGIN_MESSAGE_MAP(CWhiteBackgroundDlg, CXPDialogEx)
ON_BN_CLICKED(kWbgStart, OnStart)
ON_MESSAGE(WM_WBG_PROGRESS, OnProgress)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CWhiteBackgroundDlg::CWhiteBackgroundDlg(const CMachineConfig& machineConfig, CWnd* parent)
    : CXPDialogEx(kWbgTemplate, parent), m_machineConfig(machineConfig)
{
}

CWhiteBackgroundDlg::~CWhiteBackgroundDlg()
{
    // done starts true, so the wait already holds when no run was ever started.
    StopAndWait();
    if (m_hPreview) DeleteBitmapHandle(m_hPreview);
}

int CWhiteBackgroundDlg::SetFile(const char* path)
{
    m_strPath = path ? path : "";
    std::error_code ec;
    (void)WaitForWhiteLayerFiles(m_strPath); // a layer made a moment ago may still be on its way to the disk
    // The error_code overload reports a filesystem error as false instead of throwing, so an error
    // counts as no layer and the dialog runs.
    if (!std::filesystem::exists(m_strPath + white_file::kSuffix, ec)) return int(DoModal());
    // A layer exists: only its preview is loaded and 1 returned; a later DoModal shows it through
    // OnInitDialog.
    LoadPreview();
    return 1;
}

void CWhiteBackgroundDlg::LoadPreview()
{
    // The control only borrows the handle, so the dialog frees the old bitmap before loading the
    // new one.
    if (m_hPreview) DeleteBitmapHandle(m_hPreview);
    m_hPreview = LoadBitmapFile((m_strPath + kWhitePreviewSuffix).c_str());
    // Before the window exists the control has no HWND; OnInitDialog hands m_hPreview over
    // instead.
    if (m_preview.GetSafeHwnd()) m_preview.SetBitmap(m_hPreview);
}

void CWhiteBackgroundDlg::DoDataExchange(CDataExchange* dx)
{
    CXPDialogEx::DoDataExchange(dx);
    // The DDX helpers need int members, so the mode and flags are copied out of m_params before
    // the exchange and back after it.
    m_nMode = int(m_params.nMode);
    m_bBinary = m_params.bBinary;
    m_bPlaneOption = m_params.bPlaneOption;
    m_bRandom = m_params.bRandomFill;
    DDX_CBIndex(dx, kWbgMode, m_nMode);
    DDX_Text(dx, kWbgGain, m_params.fGain);
    // A gain outside 0.1..2.0 fails the exchange, so OnStart returns at its UpdateData check
    // without starting.
    DDV_MinMaxFloat(dx, m_params.fGain, 0.1f, 2.0f);
    DDX_Check(dx, kWbgBinary, m_bBinary);
    DDX_Check(dx, kWbgPlaneOption, m_bPlaneOption);
    DDX_Check(dx, kWbgRandom, m_bRandom);
    DDX_Text(dx, kWbgFraction, m_params.fFillFraction);
    DDX_Text(dx, kWbgThreshold, m_params.nThreshold);
    DDX_Text(dx, kWbgMinNeighbours, m_params.nMinNeighbours);
    // Any index outside 0..2 is clamped: -1 becomes 0, 5 becomes 2.
    m_params.nMode = uint32_t(std::clamp(m_nMode, 0, 2));
    m_params.bBinary = m_bBinary != 0;
    m_params.bPlaneOption = m_bPlaneOption != 0;
    m_params.bRandomFill = m_bRandom != 0;
}

BOOL CWhiteBackgroundDlg::OnInitDialog()
{
    CString title;
    title.LoadString(kWbgTitle);
    SetIconText(nullptr, title, RGB(255, 255, 255));
    EnableMoveWnd(TRUE);
    if (CComboBox* modes = static_cast<CComboBox*>(GetDlgItem(kWbgMode))) {
        modes->ResetContent();
        for (UINT i = 0; i < 3; ++i) {
            CString name;
            name.LoadString(kWbgModeNames + i);
            modes->AddString(name);
        }
    }
    CXPDialogEx::OnInitDialog();
    m_preview.SubclassDlgItem(kWbgPreview, this);
    m_progress.SubclassDlgItem(kWbgProgress, this);
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    if (m_hPreview) m_preview.SetBitmap(m_hPreview);
    return TRUE;
}

void CWhiteBackgroundDlg::OnStart()
{
    CImgDataSrc* source = m_machineConfig.TaskSource();
    if (!source || IsRunning()) return;
    // The settings are corrected and written back before the run, e.g. mode 0 with binary checked
    // clears the plane option and the random fill.
    if (!UpdateData(TRUE)) return;
    CorrectWhiteParams(m_params);
    UpdateData(FALSE);
    // done false makes IsRunning true from here until the worker's last store.
    m_state->stop = false;
    m_state->running = true;
    m_state->success = false;
    m_state->done = false;
    if (CWnd* start = GetDlgItem(kWbgStart)) start->EnableWindow(FALSE);

    // The worker gets copies, its own reference to the state and the window handle instead of
    // this, so it never touches dialog members.
    WhiteLayerParams params = m_params;
    params.nColourChannels = m_nColourChannels;
    std::shared_ptr<WbgRunState> state = m_state;
    const std::string path = m_strPath;
    const HWND dialog = m_hWnd;
    const uint32_t seed = GetTickCount();
    const bool started = m_worker.Start([state, source, path, params, dialog, seed](CThread&) {
        ::PostMessage(dialog, WM_WBG_PROGRESS, 0, 0);
        if (source->OpenImg(path.c_str(), image_mode::kPrintFile)) {
            CSourceLines lines(*source);
            int shown = 0;
            // Posts only when the value changes, so each progress value is posted at most once.
            state->result = WriteWhiteLayerFiles(path, lines, params, seed, &state->stop, [&](int value) {
                if (value == shown) return;
                shown = value;
                ::PostMessage(dialog, WM_WBG_PROGRESS, WPARAM(value), 0);
            });
            // Closing the source lets a job open the print file again.
            source->Close();
            state->success = state->result == WhiteRunResult::Done;
        } else {
            state->result = WhiteRunResult::ReadFailed;
        }
        state->running = false;
        ::PostMessage(dialog, WM_WBG_PROGRESS, kWbgEnd, 0);
        // done is set last, after the worker's final post; StopAndWait waits on it.
        state->done = true;
    });
    // No thread runs and no end message will come, so the state goes back to idle and Start is
    // enabled again.
    if (!started) {
        state->running = false;
        state->done = true;
        if (CWnd* start = GetDlgItem(kWbgStart)) start->EnableWindow(TRUE);
    }
}

LRESULT CWhiteBackgroundDlg::OnProgress(WPARAM value, LPARAM)
{
    if (int(value) != kWbgEnd) {
        m_progress.SetPos(int(value));
        return 0;
    }
    // The end value is posted just before done is set, so Join waits only for that last store.
    m_worker.Join();
    if (CWnd* start = GetDlgItem(kWbgStart)) start->EnableWindow(TRUE);
    m_progress.SetPos(100);
    if (m_state->success.load()) {
        CString done;
        done.LoadString(kWbgDoneText);
        SetDlgItemText(IDOK, done);
        LoadPreview();
    }
    // An OK pressed during the run closes the dialog now that the worker has ended.
    if (m_nCloseWith) EndDialog(int(m_nCloseWith));
    return 0;
}

void CWhiteBackgroundDlg::OnOK()
{
    if (IsRunning()) {
        m_state->stop = true;
        m_nCloseWith = IDOK;
        return;
    }
    CXPDialogEx::OnOK();
}

void CWhiteBackgroundDlg::OnCancel()
{
    StopAndWait();
    CXPDialogEx::OnCancel();
}

void CWhiteBackgroundDlg::StopAndWait()
{
    m_state->stop = true;
    std::shared_ptr<WbgRunState> state = m_state;
    // The predicate holds its own reference to the state.
    AfxWaitServingSends([state] { return state->done.load(); });
    m_worker.Join();
    m_state->running = false;
}

void CWhiteBackgroundDlg::OnDestroy()
{
    // The worker is stopped before the handle it posts to is destroyed.
    StopAndWait();
    CXPDialogEx::OnDestroy();
}
