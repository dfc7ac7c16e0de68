// The application, its main frame and its resources.
#include <algorithm>
#include <memory>

#include "common/dib.h"
#include "confmgr/internal/about_dlg.h"
#include "confmgr/internal/hollin.h"
#include "confmgr/internal/hollin_app.h"
#include "confmgr/internal/hollin_doc.h"
#include "confmgr/internal/hollin_view.h"
#include "confmgr/internal/main_frame.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/ui/resource.h"

extern const char* const kHollinResourceText;

const char* const kMsgUnknownFormat = "未知的文件格式";
const char* const kMsgFormatError = "文件格式错误";
const char* const kMsgExtension = "文件扩展名将改为 pcm";
const char* const kMsgTooManySplits = "每个喷头的颜色太少：分割数超过16。";

namespace {

constexpr COLORREF kKey = RGB(192, 192, 192);

// The tool bar's pictures, 16 x 15 each, drawn once: open, save, new record, delete, rename, about, the unserved
// button, import.
HBITMAP DrawToolBarStrip()
{
    CBitmap strip;
    strip.CreateBitmap(16 * 8, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16 * 8; ++x)
            strip.SetPixel(x, y, kKey);
    auto fill = [&](int pic, int x0, int y0, int x1, int y1, COLORREF c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                strip.SetPixel(pic * 16 + x, y, c);
    };
    // open: a yellow folder
    fill(0, 1, 4, 15, 13, RGB(230, 190, 40));
    fill(0, 1, 2, 7, 4, RGB(230, 190, 40));
    // save: a blue disk with a white label
    fill(1, 2, 1, 14, 14, RGB(40, 70, 170));
    fill(1, 4, 2, 12, 6, RGB(255, 255, 255));
    // new record: a green plus
    fill(2, 6, 2, 10, 13, RGB(30, 150, 50));
    fill(2, 2, 6, 14, 10, RGB(30, 150, 50));
    // delete: a red cross
    for (int i = 2; i < 13; ++i) {
        fill(3, i, i, i + 2, i + 1, RGB(200, 30, 30));
        fill(3, 14 - i, i, 16 - i, i + 1, RGB(200, 30, 30));
    }
    // rename: a pencil
    for (int i = 2; i < 13; ++i)
        fill(4, i, 14 - i, i + 3, 15 - i, RGB(120, 80, 30));
    // about: a blue question mark on white
    fill(5, 3, 1, 13, 14, RGB(255, 255, 255));
    fill(5, 6, 3, 10, 5, RGB(30, 60, 200));
    fill(5, 9, 5, 11, 8, RGB(30, 60, 200));
    fill(5, 7, 8, 9, 10, RGB(30, 60, 200));
    fill(5, 7, 11, 9, 13, RGB(30, 60, 200));
    // the unserved button: a grey square
    fill(6, 4, 4, 12, 12, RGB(90, 90, 90));
    // import: an arrow into a tray
    fill(7, 7, 1, 9, 9, RGB(30, 120, 160));
    fill(7, 5, 7, 11, 9, RGB(30, 120, 160));
    fill(7, 2, 11, 14, 14, RGB(60, 60, 60));
    return strip.Detach();
}

// The colour button's picture (bitmap 138), 16 x 16: four colour patches.
std::vector<uint8_t> ColourButtonBmp()
{
    dib::CDib d = dib::CreateDib(16, 16, 24);
    const uint32_t patches[4] = {0x00A0E0, 0xE000A0, 0xF0E000, 0x202020}; // 0xRRGGBB
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            d.SetPixelValue(x, y, (x == 0 || y == 0 || x == 15 || y == 15) ? 0x808080 : patches[(y / 8) * 2 + x / 8]);
    return dib::WriteBmp(d);
}

} // namespace

void HollinLoadResources()
{
    auto pack = std::make_shared<CResourcePack>();
    // The pack is built into the program; so are the pictures it names.
    pack->SetFileReader([](const std::string& path, std::vector<uint8_t>& bytes) {
        if (path.size() < 17 || path.compare(path.size() - 17, 17, "colour_button.bmp") != 0) return false;
        bytes = ColourButtonBmp();
        return true;
    });
    std::string err;
    if (!pack->LoadText(kHollinResourceText, ".", &err))
        Log(LogLevel::Error, "hollin", "the built-in resources do not parse: " + err);
    CResourceChain::Get().AddModule("Hollin", pack, 0);
    AfxAddAcceleratorTable(IDR_MAINFRAME, {{FVIRTKEY | FCONTROL, 'N', WORD(ID_FILE_NEW)},
                                           {FVIRTKEY | FCONTROL, 'O', WORD(ID_FILE_OPEN)},
                                           {FVIRTKEY | FCONTROL, 'S', WORD(ID_FILE_SAVE)},
                                           {FVIRTKEY | FCONTROL, 'P', WORD(ID_FILE_PRINT)}});
    HBITMAP strip = DrawToolBarStrip();
    AfxAddToolBar(IDR_MAINFRAME,
                  {ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, ID_RECORD_NEW, ID_RECORD_DELETE, ID_RECORD_RENAME,
                   ID_SEPARATOR, ID_APP_ABOUT, ID_UNSERVED, ID_SEPARATOR, ID_FILE_IMPORT},
                  strip);
    DeleteBitmapHandle(strip);
}

void KeepOnScreen(CWnd& frame)
{
    const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN), screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
    if (screenWidth <= 0 || screenHeight <= 0) return;
    CRect r;
    frame.GetWindowRect(&r);
    const int width = std::min(r.Width(), screenWidth), height = std::min(r.Height(), screenHeight);
    const int left = std::clamp(int(r.left), 0, screenWidth - width),
              top = std::clamp(int(r.top), 0, screenHeight - height);
    if (CRect(left, top, left + width, top + height) != r) frame.MoveWindow(left, top, width, height);
}

// ---------------------------------------------------------------------------------------------------------------
// Application

BEGIN_MESSAGE_MAP(CHollinApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
END_MESSAGE_MAP()

CHollinApp::CHollinApp() : CWinApp("Hollin") {}

BOOL CHollinApp::InitInstance()
{
    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(4);
    HollinLoadResources();
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CHollinDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CHollinView)));
    // Set files open with this program from the desktop.
    RegisterShellFileTypes();
    // The program folder is known before a file named on the command line is opened: its editors read the
    // folder's ink-id table for their colour names and write their calibration images there.
    m_strProgramFolder = GetProgramFolder();
    if (!m_strProgramFolder.empty() && m_strProgramFolder.back() != '/') m_strProgramFolder += '/';
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo)) return FALSE;
    m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    m_pMainWnd->UpdateWindow();
    DragAcceptFiles(m_pMainWnd->m_hWnd, TRUE);
    CDocument* doc = static_cast<CFrameWnd*>(m_pMainWnd)->GetActiveDocument();
    Log(LogLevel::Info, "hollin", "ready: " + (doc ? std::string(doc->GetTitle()) : std::string()));
    return TRUE;
}

void CHollinApp::OnAppAbout()
{
    CAboutDlg dlg;
    dlg.DoModal();
}

// ---------------------------------------------------------------------------------------------------------------
// Main frame

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT)
{
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                               WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                   CBRS_SIZE_DYNAMIC) ||
        !m_wndToolBar.LoadToolBar(IDR_MAINFRAME)) {
        Log(LogLevel::Error, "hollin", "the tool bar could not be made");
        return -1;
    }
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 4)) {
        Log(LogLevel::Error, "hollin", "the status bar could not be made");
        return -1;
    }
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    return 0;
}
