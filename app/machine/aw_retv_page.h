/*
 * Declares the wizard page for the bidirectional return offsets at one speed, built on the common
 * adjustment page over the printer settings and the retv template.
 */
#pragma once
// The wizard's bidirectional page: the return offsets at a speed.
#include "app/machine/adj_page_dlg.h"
#include "app/machine/calib_data.h"

class CAWRetvPage : public CAdjPageDlg
{
  public:
    explicit CAWRetvPage(CPrinterSettings& settings, CWnd* parent = nullptr)
        : CAdjPageDlg(wizard_id::kRetvTemplate, settings, parent)
    {
    }
    float m_fBidir[calib::kBidirWords] = {};
    int m_nSpeed = 0;
    int m_nMultiple = 1;
    // Points at a set switch held by another object; Set1 treats a null pointer as set 0.
    int* m_pSetSwitch = nullptr;

    BOOL Save();
    int ApplyPageValue() override;
    bool Set1() const { return m_pSetSwitch && *m_pSetSwitch; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnSpeedChanged();
    DECLARE_MESSAGE_MAP()
};
