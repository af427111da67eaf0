// The yardstick of bench/startup: a Qt Widgets program that shows one empty window and
// says so, as the loader does with VELMORA_QUIT_WHEN_SHOWN.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    window.show();
    QTimer::singleShot(0, &app, [&] {
        std::fprintf(stderr, "velmora: main form shown\n");
        std::fflush(stderr);
        window.close();
        app.quit();
    });
    return app.exec();
}
