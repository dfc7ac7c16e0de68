#pragma once
// CDoublePrintDlg: shifts the print position of a running job (X and the three Y shifts) and edits the double-print
// values of the parameter block. Modeless, made once by its owner and then only shown and hidden; while the driver
// still moves the print position both apply buttons stay disabled.
#include <cstdint>

#include "app/mainwin/double_print_driver.h"
#include "platform/ui/dialog.h"

class CPrintRoad;
class CPrinterSettings;
struct tag_PRINT_PARAM;

constexpr UINT kDoublePrintTemplate = 329;
constexpr UINT_PTR kDoublePrintTimer = 2015;
enum : UINT {
    kDpValueA = 1223,
    kDpValueB = 1225,
    kDpShiftX = 1220,
    kDpShiftY1 = 1218,
    kDpShiftY2 = 1219,
    kDpShiftY3 = 1224,
    kDpValueC = 1221,
    kDpValueD = 1222,
    kDpValueE = 1226,
    kDpValueF = 1227,
    kDpValueG = 1228,
    kDpSwitchH = 1116,
    kDpOption0 = 1112, // options 0..3: 1112..1115
    kDpApplyPosition = 1140,
    kDpApplyContinue = 1141,
    kDpPause = 1142,
    kDpSave = 1143,
};

class CDoublePrintDlg : public CDialog
{
  public:
    // The values are the parameter block's (settings); driver null: the running job on the road, and the
    // settings applied and saved.
    CDoublePrintDlg(CPrintRoad& road, CPrinterSettings& settings, CWnd* parent, CDoublePrintDriver* driver = nullptr);
    ~CDoublePrintDlg() override;
    // The fields from the parameter block (the owner calls it before Create).
    void LoadFromParams();

    float m_fValueA = 0.3f, m_fValueB = 0.3f;
    float m_fShiftX = 0, m_fShiftY1 = 0, m_fShiftY2 = 0, m_fShiftY3 = 0;
    float m_fValueC = 0, m_fValueD = 0, m_fValueE = 100.0f, m_fValueF = 100.0f, m_fValueG = 1.0f;
    int m_nSwitchH = 0;
    int m_nOption[4] = {1, 0, 0, 0};
    int m_bAdjusting = 0;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnPause();
    void OnApplyContinue();
    void OnApplyPosition();
    void OnSave();
    void OnClose();
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

  private:
    void WriteAll(tag_PRINT_PARAM& p) const;
    void StartAdjusting();

    CPrinterSettings& m_settings;
    CDoublePrintDriver* m_pDriver;
    CDoublePrintDriver* m_pOwnDriver = nullptr;
};
