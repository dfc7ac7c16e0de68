// Takes a picture of the whole screen of the display in DISPLAY (an X server such as Xvfb) once a program has
// drawn something on it, for the tests that start a real program: velkor_screengrab OUT.png [TRIES].
// It looks every 100 ms, at most TRIES times (default 100), for a screen of more than a few colours (the
// program's window drawn over the empty root); it writes the last picture either way and says which.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

int Colours(const QImage& img)
{
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7) {
            seen.insert(img.pixel(x, y));
            if (seen.size() > 64) return int(seen.size());
        }
    return int(seen.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [TRIES]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int tries = argc > 2 ? std::atoi(argv[2]) : 100;
    int left = tries;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        QScreen* s = QGuiApplication::primaryScreen();
        QImage img = s ? s->grabWindow(0).toImage() : QImage();
        const bool drawn = !img.isNull() && Colours(img) > 16;
        if (drawn || --left <= 0) {
            timer.stop();
            const bool saved = !img.isNull() && img.save(out);
            std::printf("%s: %s after %d looks\n", drawn ? "drawn" : "not drawn", saved ? "saved" : "not saved",
                        tries - left + (drawn ? 1 : 0));
            app.exit(drawn && saved ? 0 : 1);
        }
    });
    timer.start(100);
    return app.exec();
}
