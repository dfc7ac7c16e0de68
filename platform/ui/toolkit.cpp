// The toolkit's application object: made once, on the first call that needs it, with the fonts the program's faces
// resolve to.
#include "platform/ui/internal/toolkit.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <vector>

namespace {

std::vector<void (*)()>& StartHooks()
{
    static std::vector<void (*)()> hooks;
    return hooks;
}

} // namespace

bool ui_p::RunAtToolkitStart(void (*fn)())
{
    StartHooks().push_back(fn);
    return true;
}

void ui_p::OffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void ui_p::EnsureApp()
{
    if (!QCoreApplication::instance()) {
        OffscreenWithoutDisplay();
        static int argc = 1;
        static char name[] = "velkor";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    static bool started = false;
    if (!started) {
        // "Arial" and the other faces the program names resolve to metric-compatible fonts; Chinese text falls
        // back to the CJK fonts.
        const QStringList cjk{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")};
        QFont::insertSubstitutions(QStringLiteral("Arial"), QStringList{QStringLiteral("Liberation Sans")} + cjk);
        QFont::insertSubstitutions(QStringLiteral("Helvetica"), QStringList{QStringLiteral("Liberation Sans")} + cjk);
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), QStringList{QStringLiteral("DejaVu Sans")} + cjk);
        QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                                   QStringList{QStringLiteral("Liberation Serif")} + cjk);
        QFont::insertSubstitutions(QStringLiteral("Courier New"), QStringList{QStringLiteral("Liberation Mono")} + cjk);
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(12);
        QApplication::setFont(f);
        for (void (*fn)() : StartHooks())
            fn();
        started = true;
    }
}

bool ui_p::HeadlessDisplay()
{
    EnsureApp();
    QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}
