/*
 * Fills the system information page and keeps its default RIP description. OnInitDialog builds
 * three texts from the build date, printer information, configuration header and OEM machine type.
 * It also fills the list and the index combo box from the RIP manager, in the same order, so a
 * combo index is a RIP manager index. The default is the chosen description's 4-byte signature in
 * the RIP folder's file "default". OnAddRip checks a picked file's magic, parse and signature
 * before copying it into that folder and inserting it into the RIP manager.
 */
#include "app/machine/sys_info_page.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/machine_config.h"
#include "app/core/machine_ops.h"
#include "app/core/program_files.h"
#include "app/formats/oem_info.h"
#include "common/image_records.h"
#include "common/job_records.h"
#include "common/pcs_records.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/ripman.h"
#include "platform/kernel/file_io.h"

namespace {

// The program's build date as the compiler writes it.
constexpr const char* kBuildDate = __DATE__;
// Pixel widths of the list columns: row index, extension, file name and name, the order AddRipItem
// fills them in.
constexpr int kColumnWidths[4] = {50, 90, 120, 200};

// Record text fields need not end in a terminator; strnlen stops at the field size, so a full
// 16-byte field gives 16 characters.
std::string Field(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

// ok only means the file opened. A read error ends the loop as if the file had ended. Since the
// size is checked before each insert, up to one buffer of 4096 bytes beyond kMaxRdvSize can be
// kept.
std::vector<uint8_t> ReadWholeFile(const std::string& path, bool* ok)
{
    std::vector<uint8_t> bytes;
    *ok = false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t n;
    // A description is small; anything far larger is no description and is read only up to the largest one.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() <= CRipManager::kMaxRdvSize)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    *ok = true;
    return bytes;
}

} // namespace

std::string SysInfoVersionText(const char* buildDate, uint32_t boardId)
{
    std::string text = std::string("V2.1.2.3 ") + buildDate + " CE" + " S32";
    // A board id of 0 gives " G"; board 23 gives " C23", so the text ends "S32 C23 ***".
    text += boardId ? " C" + std::to_string(boardId) : std::string(" G");
    return text + " ***";
}

std::string SysInfoConfigText(const tag_PCSHeader* header, const std::string& oemMachType, uint32_t machineType)
{
    // A null header leaves the comment empty. An OEM machine type comes first, followed by four
    // spaces. Machine type 2 ends the text with "  M2 ZE 2 ".
    std::string text = header ? Field(header->szComment, sizeof header->szComment) : std::string();
    if (!oemMachType.empty()) text = oemMachType + "    " + text;
    return text + "  M" + std::to_string(machineType) + " ZE 2 ";
}

std::string SysInfoBoardsText(const tag_Printer_Info& info)
{
    const uint32_t fpga = info.dwMainFpgaVer;
    char text[160];
    // The main FPGA word is split into 16, 8 and 8 bits in hex: 0x12345678 shows as "1234-56-78".
    std::snprintf(text, sizeof text, "MB: %04x-%02x-%02x CB:%08X / %08X  DP:%X / %X ", (fpga >> 16) & 0xFFFF,
                  (fpga >> 8) & 0xFF, fpga & 0xFF, info.dwMovFpgaVer[0], info.dwMovFpgaVer[1], info.dwMcuId,
                  info.dwVersion32);
    return text;
}

BEGIN_MESSAGE_MAP(CSysInfoPage, CQVDialogEx)
ON_CBN_SELCHANGE(kSiDefaultIndex, OnDefaultChosen)
ON_BN_CLICKED(kSiDefaultOn, OnDefaultSwitched)
ON_BN_CLICKED(kSiAddRip, OnAddRip)
END_MESSAGE_MAP()

CSysInfoPage::CSysInfoPage(CMachineOps& machine, const CProgramFiles& files, const CRunSettings& runSettings,
                           const CMachineConfig& machineConfig, CConfigSet& configSet, const COemInfoVector& oem,
                           ErrorReport report, CWnd* parent)
    : CQVDialogEx(kSysInfoPageTemplate, parent), m_machine(machine), m_files(files), m_runSettings(runSettings),
      m_machineConfig(machineConfig), m_configSet(configSet), m_oem(oem), m_report(std::move(report))
{
}

CSysInfoPage::~CSysInfoPage() = default;

void CSysInfoPage::DoDataExchange(CDataExchange* dx)
{
    CQVDialogEx::DoDataExchange(dx);
    DDX_Text(dx, kSiVersion, m_strVersion);
    DDX_Text(dx, kSiConfig, m_strConfig);
    DDX_Text(dx, kSiBoards, m_strBoards);
    DDX_Check(dx, kSiDefaultOn, m_bDefault);
    DDX_CBIndex(dx, kSiDefaultIndex, m_nDefaultIndex);
}

std::string CSysInfoPage::RipFolder() const
{
    if (const CImgDataSrc* source = m_machineConfig.TaskSource()) return source->GetRipFolder();
    return m_files.AppDir() + "/Driver/RIP/";
}

BOOL CSysInfoPage::OnInitDialog()
{
    const tag_Printer_Info* info = m_machine.PrinterInfo();
    // Without printer information the board id is taken as 0, so the version text ends in " G".
    m_strVersion = SysInfoVersionText(kBuildDate, info ? info->dwHeadBoardId : 0).c_str();
    m_strConfig =
        SysInfoConfigText(m_configSet.GetHeader(), m_oem.GetString(kOemMachType), m_machineConfig.MachineType())
            .c_str();
    m_strBoards = info ? SysInfoBoardsText(*info).c_str() : "";
    EnableClsBtn(FALSE);
    EnableMoveWnd(FALSE);
    EableAllSubWnd(TRUE);
    CQVDialogEx::OnInitDialog();

    // If subclassing fails, the list gets no columns and AddRipItem adds no rows, since the list
    // has no window.
    if (m_list.SubclassDlgItem(kSiRipList, this)) {
        m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        if (CHeaderCtrl* h = m_list.GetHeaderCtrl()) (void)m_header.SubclassWindow(h->GetSafeHwnd());
        for (int i = 0; i < 4; ++i) {
            CString title;
            title.LoadString(UINT(kSiColumnFirst + i));
            m_list.InsertColumn(i, title, LVCFMT_LEFT, kColumnWidths[i]);
        }
    }

    uint32_t stored = 0;
    bool haveDefault = false;
    // Any existing default file checks the box. A file shorter than 4 bytes, or one whose
    // signature matches no description, leaves the index at -1.
    if (FILE* f = std::fopen(DefaultFilePath().c_str(), "rb")) {
        m_bDefault = 1;
        haveDefault = std::fread(&stored, 1, 4, f) == 4;
        std::fclose(f);
    }
    auto* combo = static_cast<CComboBox*>(GetDlgItem(kSiDefaultIndex));
    CRipManager* rips = CImgDataSrc::GetRipMan();
    const int count = rips ? rips->GetRipItemCount() : 0;
    for (int i = 0; i < count; ++i) {
        const tag_RIPITEM* item = rips->GetRipItemByIndex(i);
        AddRipItem(item);
        // The combo box shows the plain index, so its selection maps directly to GetRipItemByIndex
        // in WriteDefault.
        if (combo) combo->AddString(std::to_string(i).c_str());
        if (haveDefault && item && item->dwSignature == stored) m_nDefaultIndex = i;
    }
    UpdateData(FALSE);
    return TRUE;
}

void CSysInfoPage::AddRipItem(const tag_RIPITEM* item)
{
    if (!item || !m_list.GetSafeHwnd()) return;
    const int row = m_list.GetItemCount();
    m_list.InsertItem(row, std::to_string(row).c_str());
    m_list.SetItemText(row, 1, Field(item->szExt, sizeof item->szExt).c_str());
    m_list.SetItemText(row, 2, Field(item->szFileName, sizeof item->szFileName).c_str());
    m_list.SetItemText(row, 3, Field(item->szName, sizeof item->szName).c_str());
}

void CSysInfoPage::WriteDefault()
{
    CRipManager* rips = CImgDataSrc::GetRipMan();
    const tag_RIPITEM* item = rips ? rips->GetRipItemByIndex(m_nDefaultIndex) : nullptr;
    // An index of -1 or one past the list has no description. The page then reports it, deletes
    // the file, and clears both m_bDefault and the check box so that later exchanges read it as
    // off.
    if (!item) {
        if (m_report) m_report(0, kSiNoDescription, nullptr);
        std::error_code ec;
        std::filesystem::remove(DefaultFilePath(), ec);
        m_bDefault = 0;
        CheckDlgButton(kSiDefaultOn, 0);
        return;
    }
    const uint32_t signature = item->dwSignature;
    // A failed write is logged by the writer; the file then stays as it was.
    (void)WriteFileAtomic(DefaultFilePath(), &signature, sizeof signature);
}

void CSysInfoPage::OnDefaultChosen()
{
    // The file is written only while the check box is on; choosing an index with the box off
    // changes nothing on disk.
    if (!UpdateData(TRUE)) return;
    if (m_bDefault) WriteDefault();
}

void CSysInfoPage::OnDefaultSwitched()
{
    // With no index chosen, switching neither writes nor deletes, so any existing default file
    // stays.
    if (!UpdateData(TRUE) || m_nDefaultIndex < 0) return;
    if (m_bDefault) {
        WriteDefault();
    } else {
        std::error_code ec;
        std::filesystem::remove(DefaultFilePath(), ec);
    }
}

void CSysInfoPage::OnAddRip()
{
    CString filter;
    filter.LoadString(kSiFileFilter);
    CFileDialog dlg(TRUE, "*.rdv", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, this);
    if (dlg.DoModal() != IDOK) return;
    const std::string source = dlg.GetPathName().GetString();
    const std::string name = dlg.GetFileName().GetString();
    bool opened = false;
    const std::vector<uint8_t> bytes = ReadWholeFile(source, &opened);
    // A file that cannot be opened is ignored without a message.
    if (!opened) return;
    uint32_t magic = 0;
    // A file shorter than 4 bytes keeps magic 0 and gets the wrong-magic message.
    if (bytes.size() >= 4) std::memcpy(&magic, bytes.data(), 4);
    // This page takes the current form only; the image data source's own reader checks the rest.
    if (magic != kRdvMagic40) {
        ShowMsgBoxID(m_runSettings, kSiWrongMagic, MB_OK | MB_ICONERROR);
        return;
    }
    // A null result means the bytes do not parse as a description and gets the wrong-sum message.
    tag_RIPITEM* parsed = CRipManager::ParseRsp(bytes.data(), bytes.size());
    if (!parsed) {
        ShowMsgBoxID(m_runSettings, kSiWrongSum, MB_OK | MB_ICONERROR);
        return;
    }
    const uint32_t signature = parsed->dwSignature;
    // Only the signature is needed for the lookup, so the parsed item is freed at once.
    FreeRipItem(parsed);
    CRipManager* rips = CImgDataSrc::GetRipMan();
    const tag_RIPITEM* same = rips ? rips->GetRipItemBySignature(signature) : nullptr;
    // The lookup may answer with the default description for an unknown signature.
    if (same && same->dwSignature == signature) {
        ShowMsgBoxID(m_runSettings, kSiDuplicate, MB_OK);
        return;
    }
    if (!rips) return;
    // RipFolder ends with its separator, so the picked file's bare name appends directly.
    const std::string destination = RipFolder() + name;
    std::error_code ec;
    // Never over an existing file; the row comes only once the image data source has read the copy.
    if (!std::filesystem::copy_file(source, destination, std::filesystem::copy_options::none, ec)) return;
    // If the RIP manager cannot read the copy, no row is added, but the copied file stays in the
    // RIP folder.
    if (const tag_RIPITEM* added = rips->InsertRsp(destination.c_str(), 1)) AddRipItem(added);
}
