#pragma once
// CUsageInfoDlg: the printer's usage counters and, on demand, the list of print records (oldest first). A plain
// modal dialog; the view switch is a group of three radio buttons.
#include "app/core/machine_ops.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "skin/qvheaderctrlex.h"

class CProgramFiles;

constexpr UINT kUsageTemplate = 340;
enum : UINT {
    kUsageOtherList = 1135,
    kUsageRecordList = 1136,
    kUsageViewNone = 1139, // the first radio button of the group
    kUsageViewRecords = 1137,
    kUsageViewOther = 1228,
    kUsageFirstUse = 1143,
    kUsageArea0 = 1217,
    kUsageCounter = 1220,
    kUsageArea1 = 1216,
    kUsageLength = 1218,
};

class CUsageInfoDlg : public CDialog
{
  public:
    // The counters from the machine's printer record, the print records from the program folder's file.
    CUsageInfoDlg(CMachineOps& machine, const CProgramFiles& files, CWnd* parent = nullptr);
    ~CUsageInfoDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnViewChanged();
    DECLARE_MESSAGE_MAP()

    CListCtrl& RecordList() { return m_records; }
    CListCtrl& OtherList() { return m_other; }
    int View() const { return m_nView; }
    // How often the record file was read (once at most).
    int RecordReads() const { return m_nReads; }

  private:
    void ShowCounters();
    void LoadRecords();

    CMachineOps& m_machine;
    const CProgramFiles& m_files;
    CListCtrl m_other;
    CListCtrl m_records;
    CQVHeaderCtrlEx m_otherHeader;
    CQVHeaderCtrlEx m_recordHeader;
    int m_nView = 0;
    BOOL m_bLoaded = FALSE;
    int m_nReads = 0;
};
