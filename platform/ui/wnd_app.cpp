// The application and its threads: the toolkit's application object, set up once on the UI thread with the
// dispatcher and the event filter, the thread and application objects, the program's entry and system metrics.
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <atomic>

#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/ui/internal/dispatch.h"
#include "platform/ui/internal/window.h"
#include "platform/ui/resource.h"
#include "platform/ui/wnd.h"

using namespace ui_p;

CWinThread* ui_p::g_thread = nullptr;

// ---------------------------------------------------------------------------------------------------------------
// Application set-up

namespace {

void StartWindowSide()
{
    StartDispatcher();
    StartEventHost();
}
// The dispatcher and the event filter come with the toolkit, on the thread that makes it.
const bool g_startsWithToolkit = RunAtToolkitStart(StartWindowSide);

} // namespace

void AfxUiInit(int argc, char** argv)
{
    if (!QCoreApplication::instance() && argc > 0 && argv) {
        OffscreenWithoutDisplay();
        static int s_argc = argc;
        new QApplication(s_argc, argv);
    }
    ui_p::EnsureApp();
}

bool AfxIsUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void AfxRunOnUiThread(const std::function<void()>& fn)
{
    ui_p::EnsureApp();
    if (AfxIsUiThread()) {
        fn();
        return;
    }
    // Served like a send, so that a UI thread joining this worker with AfxWaitServingSends runs it too.
    CallFromWorker(fn);
}

// ---------------------------------------------------------------------------------------------------------------
// Threads and the application

namespace {
std::atomic<DWORD> g_uiThreadId{1};
}

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::CWinThread()
{
    m_nThreadID = g_uiThreadId.load();
    if (!g_thread) g_thread = this;
}

CWinThread::~CWinThread()
{
    if (g_thread == this) g_thread = nullptr;
}

int CWinThread::Run()
{
    ui_p::EnsureApp();
    return QApplication::exec();
}

BOOL CWinThread::PreTranslateMessage(MSG*)
{
    return FALSE;
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostThreadMessage(m_nThreadID, message, wParam, lParam);
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (threadId != g_uiThreadId.load()) return FALSE;
    return PostToUi(MSG{nullptr, message, wParam, lParam, GetTickCount(), {0, 0}}) ? TRUE : FALSE;
}

CWinApp* g_app = nullptr;

CWinApp::CWinApp(const char* appName)
{
    if (appName) m_pszAppName = appName;
    if (!g_app) g_app = this;
    g_thread = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this) g_app = nullptr;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    return CResourceChain::Get().LoadIcon(id);
}
HCURSOR CWinApp::LoadCursor(UINT id) const
{
    return CResourceChain::Get().LoadCursor(id);
}

CWinApp* AfxGetApp()
{
    return g_app;
}
CWnd* AfxGetMainWnd()
{
    return g_thread ? g_thread->m_pMainWnd : nullptr;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CYFULLSCREEN: {
        ui_p::EnsureApp();
        QScreen* s = QGuiApplication::primaryScreen();
        QRect g = s ? (index == SM_CXFULLSCREEN || index == SM_CYFULLSCREEN ? s->availableGeometry() : s->geometry())
                    : QRect(0, 0, 1024, 768);
        return index == SM_CXSCREEN || index == SM_CXFULLSCREEN ? g.width() : g.height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}
CWinThread* AfxGetThread()
{
    return g_thread;
}

int AfxWinMain(int argc, char** argv)
{
    AfxUiInit(argc, argv);
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    int code = 0;
    const bool started = app->InitInstance();
    if (started) code = app->Run();
    int exitCode = app->ExitInstance();
    // A program that could not start (what it refused is logged where it refused it) does not end as a success.
    if (!started) {
        Logf(LogLevel::Error, "ui", "%s could not start", app->m_pszAppName ? app->m_pszAppName : "the program");
        return exitCode ? exitCode : 1;
    }
    return code ? code : exitCode;
}

void AfxPostQuitMessage(int code)
{
    ui_p::PostCall([code] { QCoreApplication::exit(code); });
}
