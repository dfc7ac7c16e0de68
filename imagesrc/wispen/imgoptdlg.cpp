/*
 * Runs the image-properties dialog: SetImage fills the three read-outs from the current
 * resolutions, the data exchange moves the two resolution edits and the read-outs, and each change
 * in a resolution edit reparses it quietly and rewrites only its millimetre read-out. RunImgOptDlg
 * puts the driver's resource pack into the resource chain for the length of the modal run.
 * SetImage reads m_nXDpi and m_nYDpi, so a caller sets the resolutions before it.
 */
#include "imagesrc/wispen/internal/imgoptdlg.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "imagesrc/wispen/internal/imgopt_readout.h"
#include "imagesrc/wispen/internal/wispen_resources.h"
#include "platform/ui/resource.h"

// clang-format off
BEGIN_MESSAGE_MAP(CImgOptDlg, CDialog)
    ON_EN_CHANGE(IDC_IMGOPT_XDPI, OnChangeXDpi)
    ON_EN_CHANGE(IDC_IMGOPT_YDPI, OnChangeYDpi)
END_MESSAGE_MAP()
// clang-format on

CImgOptDlg::CImgOptDlg(CWnd* parent) : CDialog(IDD_IMGOPT, parent) {}

void CImgOptDlg::SetImage(int width, int height, int planes)
{
    m_nWidth = width;
    m_nHeight = height;
    m_strColors = ImgOptPlanesText(planes).c_str();
    m_strWidth = ImgOptMmText(width, m_nXDpi).c_str();
    m_strHeight = ImgOptMmText(height, m_nYDpi).c_str();
}

void CImgOptDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_IMGOPT_XDPI, m_nXDpi);
    DDX_Text(dx, IDC_IMGOPT_YDPI, m_nYDpi);
    DDX_Text(dx, IDC_IMGOPT_WIDTH, m_strWidth);
    DDX_Text(dx, IDC_IMGOPT_HEIGHT, m_strHeight);
    DDX_Text(dx, IDC_IMGOPT_COLORS, m_strColors);
}

// strtol skips leading blanks; trailing blanks are accepted here, while anything else after the
// digits, an empty field or a number outside int fails. "36x" stops at the x and fails; "0"
// succeeds, and its read-out then stays empty.
bool CImgOptDlg::ReadDpi(UINT id, int& value) const
{
    CString text;
    GetDlgItemText(static_cast<int>(id), text);
    const char* s = text;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == s || !end || *end != 0 || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

void CImgOptDlg::ShowReadout(UINT id, const CString& text)
{
    // Only the read-out is rewritten: writing the edits back while the operator types would move the caret.
    SetDlgItemText(static_cast<int>(id), text);
}

// Read silently as the operator types: a half-typed or cleared field is no reason for a message box. The value
// last read stays in the member; OK still checks the fields through the data exchange.
void CImgOptDlg::OnChangeXDpi()
{
    m_strWidth = ReadDpi(IDC_IMGOPT_XDPI, m_nXDpi) ? ImgOptMmText(m_nWidth, m_nXDpi).c_str() : "";
    ShowReadout(IDC_IMGOPT_WIDTH, m_strWidth);
}

void CImgOptDlg::OnChangeYDpi()
{
    m_strHeight = ReadDpi(IDC_IMGOPT_YDPI, m_nYDpi) ? ImgOptMmText(m_nHeight, m_nYDpi).c_str() : "";
    ShowReadout(IDC_IMGOPT_HEIGHT, m_strHeight);
}

namespace {

constexpr const char* kResourceModule = "Wispen";

std::shared_ptr<CResourcePack> Pack()
{
    // Built once, on first use; a pack that fails to load is kept as null, so later runs go
    // without it and the load is not tried again.
    static const std::shared_ptr<CResourcePack> pack = [] {
        auto p = std::make_shared<CResourcePack>();
        if (!p->LoadText(WispenResourceText(), std::string())) return std::shared_ptr<CResourcePack>();
        return p;
    }();
    return pack;
}

class CResourceScope
{
  public:
    // Adds the pack to the chain only when there is one, and removes it on destruction only then,
    // so a failed load leaves the chain untouched; the removal also happens when DoModal throws.
    explicit CResourceScope(std::shared_ptr<CResourcePack> pack) : m_active(pack != nullptr)
    {
        if (m_active) CResourceChain::Get().AddModule(kResourceModule, std::move(pack), 0);
    }
    ~CResourceScope()
    {
        if (m_active) CResourceChain::Get().RemoveModule(kResourceModule);
    }
    CResourceScope(const CResourceScope&) = delete;
    CResourceScope& operator=(const CResourceScope&) = delete;

  private:
    bool m_active;
};

} // namespace

INT_PTR RunImgOptDlg(CImgOptDlg& dlg)
{
    CResourceScope scope(Pack());
    return dlg.DoModal();
}
