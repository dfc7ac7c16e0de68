#pragma once
// CSysInfoPage: the system information page, the last tab of the maintenance view. It shows the program version,
// the configuration and machine identification, the control board's versions and the RIP descriptions the image
// data source knows; it chooses the default RIP description (the 4-byte file "default" of the RIP folder) and adds
// a RIP description file to the RIP folder.
#include <cstdint>
#include <memory>
#include <string>

#include "app/core/error_report.h"
#include "platform/ui/controls.h"
#include "skin/qvdialogex.h"
#include "skin/qvheaderctrlex.h"

class CConfigSet;
class CMachineOps;
class COemInfoVector;
class CProgramFiles;
class CRunSettings;
class CMachineConfig;
struct tag_RIPITEM;
struct tag_Printer_Info;
struct tag_PCSHeader;

enum : UINT {
    kSysInfoPageTemplate = 195,
    kSiRipList = 1066,
    kSiVersion = 1172,
    kSiConfig = 1170,
    kSiBoards = 1174,
    kSiDefaultOn = 1070,
    kSiDefaultIndex = 1072,
    kSiAddRip = 1141,
    kSiColumnFirst = 51537, // the four column titles 51537..51540
    kSiWrongMagic = 51631,
    kSiDuplicate = 51632,
    kSiWrongSum = 51633,
    kSiFileFilter = 51634,
    kSiNoDescription = 80, // the error reported for a default index without a description
};

// The three texts of the page.
std::string SysInfoVersionText(const char* buildDate, uint32_t boardId);
std::string SysInfoConfigText(const tag_PCSHeader* header, const std::string& oemMachType, uint32_t machineType);
std::string SysInfoBoardsText(const tag_Printer_Info& info);

class CSysInfoPage : public CQVDialogEx
{
  public:
    CSysInfoPage(CMachineOps& machine, const CProgramFiles& files, const CRunSettings& runSettings,
                 const CMachineConfig& machineConfig, CConfigSet& configSet, const COemInfoVector& oem,
                 ErrorReport report, CWnd* parent = nullptr);
    ~CSysInfoPage() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void AddRipItem(const tag_RIPITEM* item);
    void OnDefaultChosen();
    void OnDefaultSwitched();
    void OnAddRip();
    DECLARE_MESSAGE_MAP()

    // The RIP folder of the task image source (the program folder's "Driver/RIP/" without one), with its
    // separator at the end.
    std::string RipFolder() const;
    std::string DefaultFilePath() const { return RipFolder() + "default"; }
    CListCtrl& RipList() { return m_list; }

    CString m_strVersion, m_strConfig, m_strBoards;
    int m_bDefault = 0;
    int m_nDefaultIndex = -1;

  private:
    // Writes the signature of the description at the default index, or reports error 80, deletes the file and
    // clears the check box when there is none.
    void WriteDefault();

    CMachineOps& m_machine;
    const CProgramFiles& m_files;
    const CRunSettings& m_runSettings;
    const CMachineConfig& m_machineConfig;
    CConfigSet& m_configSet;
    const COemInfoVector& m_oem;
    ErrorReport m_report;
    CListCtrl m_list;
    CQVHeaderCtrlEx m_header;
};
