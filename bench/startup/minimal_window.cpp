// The yardstick of bench/startup: a Qt Widgets program that shows one empty window and says
// so once its first frame is painted, as the loader does with VELMORA_QUIT_WHEN_SHOWN (whose
// main form is painted before the loader says so).
//
//   startup_minimal [width height]    (640 x 480 without arguments)

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent* e) override
    {
        QWidget::paintEvent(e);
        if (m_painted)
            return;
        m_painted = true;
        // After the frame is flushed.
        QTimer::singleShot(0, this, [this] {
            std::fprintf(stderr, "velmora: main form shown\n");
            std::fflush(stderr);
            close();
            QApplication::quit();
        });
    }

private:
    bool m_painted = false;
};

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    // Painting a window's first frame costs by its area, so the window can take another's size.
    const int width = argc > 2 ? std::max(100, std::atoi(argv[1])) : 640;
    const int height = argc > 2 ? std::max(100, std::atoi(argv[2])) : 480;
    window.resize(width, height);
    window.show();
    return app.exec();
}
