// A second yardstick of bench/startup: the widgets the demo shop shows at start, built with
// Qt alone (no application file, no scripts, no class tables): a 960x640 main window with a
// menu, three tool bars, a status bar and an MDI area holding the goods window. It says
// "main form shown" once its first frame is painted, as the loader does; what the loader
// takes beyond it is the loader's own work.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Says so after the first paint of any widget of the window, as the loader does.
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            // After the frame is flushed.
            QTimer::singleShot(0, this, [] {
                std::fprintf(stderr, "velmora: main form shown\n");
                std::fflush(stderr);
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, e);
    }

private:
    bool m_painted = false;
};

QWidget* goodsWindow()
{
    auto* w = new QWidget;
    auto place = [w](QWidget* c, int x, int y, int width = -1, int height = -1) {
        c->setParent(w);
        c->move(x, y);
        if (width > 0)
            c->resize(width, height > 0 ? height : c->sizeHint().height());
    };
    place(new QLabel(QStringLiteral("Articles")), 8, 8);
    auto* goods = new QListWidget;
    for (int i = 0; i < 12; ++i)
        goods->addItem(QStringLiteral("Article %1 — 1.00").arg(i + 1));
    place(goods, 8, 28, 220, 250);
    place(new QLabel(QStringLiteral("Quantity")), 8, 288);
    place(new QSpinBox, 72, 284, 60);
    place(new QPushButton(QStringLiteral("Add")), 146, 284, 82);
    place(new QPushButton(QStringLiteral("Weigh on the scale")), 8, 316, 220);
    auto* receipt = new QTreeWidget;
    receipt->setHeaderLabels({ QStringLiteral("Article"), QStringLiteral("Qty"), QStringLiteral("Price"), QStringLiteral("Sum") });
    receipt->setRootIsDecorated(false);
    place(receipt, 240, 28, 370, 250);
    place(new QLabel(QStringLiteral("Total: 0.00")), 240, 288);
    place(new QPushButton(QStringLiteral("New receipt")), 510, 284, 100);
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmora Shop"));
    const QString actions[] = { QStringLiteral("Goods"), QStringLiteral("Goods book"), QStringLiteral("Receipts"),
                                QStringLiteral("New receipt"), QStringLiteral("About"), QStringLiteral("Exit") };
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    QToolBar* tools = window.addToolBar(QStringLiteral("Tools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const QString& text : actions) {
        auto* action = new QAction(text, &window);
        if (text != QLatin1String("About"))
            file->addAction(action);
        tools->addAction(action);
    }
    window.menuBar()->addMenu(QStringLiteral("&Window"));
    window.menuBar()->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("About"));
    QToolBar* reports = window.addToolBar(QStringLiteral("Reports"));
    auto* reportsButton = new QToolButton;
    reportsButton->setText(QStringLiteral("Reports"));
    reportsButton->setMenu(new QMenu(reportsButton));
    reportsButton->setPopupMode(QToolButton::InstantPopup);
    reports->addWidget(reportsButton);
    reports->addAction(QStringLiteral("Report folder..."));
    window.addToolBarBreak();
    window.addToolBar(QStringLiteral("Windows"))->addAction(QStringLiteral("Goods"));
    const QString panels[] = { QStringLiteral("Velmora demo shop, cashier Anna"), QStringLiteral("Receipt total: 0.00"),
                               QStringLiteral("12:00:00"), QString() };
    for (const QString& text : panels)
        window.statusBar()->addWidget(new QLabel(text));
    auto* mdi = new QMdiArea;
    window.setCentralWidget(mdi);
    QMdiSubWindow* goods = mdi->addSubWindow(goodsWindow());
    goods->setWindowTitle(QStringLiteral("Goods and receipt"));
    goods->resize(640, 400);
    QTimer clock;
    clock.start(1000);
    window.resize(960, 640);
    window.show();
    return app.exec();
}
