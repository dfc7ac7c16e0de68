#pragma once
// The media position: moves the carriage and the media to a position from the detector's reference.
#include <memory>

#include "app/controls/hold_button.h"
#include "app/controls/media_dlgs.h"
#include "app/controls/media_machine.h"

class CPrinterSettings;

constexpr UINT kMediaPosTemplate = 308;
// Controls of the media position dialog.
enum : UINT {
    kMpXText = 1201,
    kMpX = 1202,
    kMpYText = 1203,
    kMpY = 1204,
    kMpUp = 1126,
    kMpDown = 1127,
    kMpMove = 3,
    kMpUpIcon = 3010,
    kMpDownIcon = 3007,
    kMpTimer = 12,
    kMpTimerMs = 500,
};

class CMediaPosDlg : public CDialog
{
  public:
    CMediaPosDlg(MediaDlgOwners owners, CWnd* parent, CMediaMachine* machine = nullptr);

    int m_nX = 0, m_nY = 0; // millimetres from the detector's reference
    BOOL MoveStarted() const { return m_bMoveStarted; }
    BOOL IsMoving() const { return m_bMoving; }

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnMove();
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    LRESULT OnHoldButton(WPARAM id, LPARAM event);
    DECLARE_MESSAGE_MAP()

  private:
    void RunMove();

    MediaDlgOwners m_owners;
    CPrinterSettings& m_settings;
    std::unique_ptr<CMediaMachine> m_own;
    CMediaMachine* m_machine;
    CHoldButton m_btn[2];
    HICON m_hUp = nullptr, m_hDown = nullptr;
    BOOL m_bMoving = FALSE;
    BOOL m_bMoveStarted = FALSE;
};
