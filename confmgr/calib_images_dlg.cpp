// The dialog that writes the calibration pattern images.
#include "confmgr/internal/calib_images_dlg.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "confmgr/internal/calib_images.h"
#include "platform/ui/controls.h"

namespace fs = std::filesystem;

namespace {

// The seven pattern check boxes, in the order DoDataExchange binds them to m_bPattern and
// OnSelectAll sets them together.
const UINT kPatternIds[7] = {1001, 1002, 1003, 1004, 1005, 1006, 1007};

// The format must hold exactly one %s; a result longer than 2047 characters is cut short by
// snprintf, so a very long folder path shows truncated in the message.
std::string Printf(const char* format, const std::string& text)
{
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, format, text.c_str());
    return buffer;
}

// An empty string when the combo has no selection, so that part of the folder name comes out
// empty, as in "_____0C1".
std::string SelectedText(CWnd* dlg, int id)
{
    auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(id));
    const int at = combo->GetCurSel();
    if (at < 0) return {};
    CString text;
    combo->GetLBText(at, text);
    return text.GetString();
}

} // namespace

BEGIN_MESSAGE_MAP(CCalibImagesDlg, CDialog)
ON_BN_CLICKED(1000, OnGenerate)
ON_BN_CLICKED(1008, OnSelectAll)
END_MESSAGE_MAP()

CCalibImagesDlg::CCalibImagesDlg(CWnd* parent) : CDialog(IDD_GENADJFILE, parent) {}

CCalibImagesDlg::~CCalibImagesDlg() = default;

// The name id is exchanged as an index; because OnInitDialog adds "0" to "129" in order, the index
// equals the number shown.
void CCalibImagesDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_CBIndex(dx, 1014, m_nNameId);
    DDX_Check(dx, 1015, m_bTwoColours);
    for (int i = 0; i < 7; ++i)
        DDX_Check(dx, int(kPatternIds[i]), m_bPattern[i]);
    DDX_Check(dx, 1008, m_bSelectAll);
    DDX_Text(dx, 1016, m_strLogo);
    DDX_Check(dx, 1017, m_bPreview);
    DDX_Check(dx, 1134, m_bColourPrint);
}

// The combos are filled before CDialog::OnInitDialog, whose UpdateData(FALSE) selects the id
// combo's entry from m_nNameId and needs its items already there.
BOOL CCalibImagesDlg::OnInitDialog()
{
    auto* type = static_cast<CComboBox*>(GetDlgItem(1009));
    for (int t = 0; t < 16; ++t)
        type->AddString(kPcsHeadTypeNames[t]);
    type->AddString("R2");
    // The list has 17 entries, 16 names and "R2"; an out-of-range m_nHeadType selects nothing.
    type->SetCurSel(m_nHeadType >= 0 && m_nHeadType < type->GetCount() ? m_nHeadType : -1);
    char text[64];
    auto* calib = static_cast<CComboBox*>(GetDlgItem(1010));
    // Half then full calibration resolution, with the half selected: 720 offers "360" and "720"
    // and picks "360".
    std::snprintf(text, sizeof text, "%0.0f", double(m_fCalibDpi) / 2.0);
    calib->AddString(text);
    std::snprintf(text, sizeof text, "%0.0f", double(m_fCalibDpi));
    calib->AddString(text);
    calib->SetCurSel(0);
    auto* head = static_cast<CComboBox*>(GetDlgItem(1011));
    std::snprintf(text, sizeof text, "%0.0f", double(m_fHeadDpi));
    head->AddString(text);
    head->SetCurSel(0);
    auto* colours = static_cast<CComboBox*>(GetDlgItem(1012));
    for (int c = 4; c <= 8; ++c)
        colours->AddString((std::to_string(c) + "C").c_str());
    colours->SetCurSel(m_nColourIndex);
    auto* groups = static_cast<CComboBox*>(GetDlgItem(1013));
    for (int g = 1; g <= 4; ++g)
        groups->AddString((std::to_string(g) + "Grp").c_str());
    groups->SetCurSel(m_nGroupIndex);
    auto* ids = static_cast<CComboBox*>(GetDlgItem(1014));
    for (int i = 0; i <= 129; ++i)
        ids->AddString(std::to_string(i).c_str());
    return CDialog::OnInitDialog();
}

void CCalibImagesDlg::OnSelectAll()
{
    const UINT state = IsDlgButtonChecked(1008);
    for (UINT id : kPatternIds)
        CheckDlgButton(int(id), state);
}

void CCalibImagesDlg::OnGenerate()
{
    // A failed validation leaves the members unread and writes nothing.
    if (!UpdateData(TRUE)) return;
    std::vector<std::string> texts;
    // Head type, calibration dpi, head dpi, colours and groups, in this order, become the leading
    // parts of the folder name.
    for (int id = 1009; id <= 1013; ++id)
        texts.push_back(SelectedText(this, id));
    std::string home = m_strProgramFolder;
    if (!home.empty() && home.back() != '/') home += '/';
    const std::string folder = home + CalibFolderName(texts, m_nNameId, m_bTwoColours != 0);

    std::error_code error;
    bool available = false;
    // create_directory makes only the last level, so a missing parent or a file in the program
    // folder's place fails, and the retry after Yes fails the same way unless something changed.
    if (fs::is_directory(folder, error)) {
        if (AfxMessageBox(Printf("指定路径\"%s\"已存在，是否覆盖?", folder).c_str(), MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
            return;
        available = true;
    } else if (fs::create_directory(folder, error)) {
        available = true;
    } else if (AfxMessageBox(Printf("创建路径\"%s\"失败！是否继续?", folder).c_str(), MB_YESNO | MB_ICONQUESTION) ==
               IDYES) {
        available = fs::create_directory(folder, error);
    }
    if (!available) {
        AfxMessageBox("指定路径创建失败或取消!", MB_ICONWARNING);
        return;
    }
    m_strOutput = folder;

    // A rasteriser supplied by the caller wins; otherwise one is made on the first press and kept
    // in m_ownText for later presses.
    ITextRaster* text = m_pText;
    if (!text) {
        if (!m_ownText) m_ownText = MakeFontTextRaster("Arial");
        text = m_ownText.get();
    }
    const std::vector<std::string> failed = WriteCalibrationImages(folder, CCalibImageDrawer(text));
    if (!failed.empty()) {
        std::string list;
        for (const std::string& path : failed)
            list += "\n" + path;
        AfxMessageBox(("无法写入文件：" + list).c_str(), MB_ICONWARNING);
        // Returning without EndDialog leaves the dialog open, so the operator can try again after
        // the failed files are listed.
        return;
    }
    // The operator is told where the pictures are, for the RIP; the dialog has done its work.
    AfxMessageBox(Printf("校准图像已写入\"%s\"", folder + "/TEST").c_str(), MB_ICONINFORMATION);
    EndDialog(IDOK);
}
