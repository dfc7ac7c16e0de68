#pragma once
// The carriage lifter: moves the carriage up or down by a distance, behind the application's wait dialog.
#include "app/controls/media_dlgs.h"
#include "app/controls/xp_dialog_ex.h"

constexpr UINT kLifterTemplate = 301;
// Controls and texts of the lifter dialog.
enum : UINT {
    kLfCaption = 51786,
    kLfUp = 1175,
    kLfDistance = 1176,
    kLfDown = 1177,
    kLfMoveText = 51788,
};

class CCarriageLifterDlg : public CXPDialogEx
{
  public:
    CCarriageLifterDlg(MediaDlgOwners owners, CWnd* parent);

    float m_fDistance = 0; // millimetres

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnUp();
    void OnDown();
    DECLARE_MESSAGE_MAP()

  private:
    // Operation 5 by the distance, up (sign 1) or down (-1).
    void Move(int sign);

    MediaDlgOwners m_owners;
};
