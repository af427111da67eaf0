// Forms benchmark: one form of 500 mixed controls (labels, edits, buttons, check boxes,
// combo boxes with items, spin edits, radio buttons, list boxes, memos, group boxes and
// panels holding some of them), created
//  - from our component text through the class registry (createFromStream), and
//  - as the equivalent widgets from a .ui file through QUiLoader,
// alternately, several times; the best and median times of each and their ratio are
// printed. Goal: ours at most 1.2 x QUiLoader and under 100 ms.

#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/stream/component_text.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QUiLoader>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vmo::vcl;

namespace {

// The total includes the group boxes and the controls inside them. It ends on a multiple of ten,
// so the last control, index 499, is a group box with nothing after it.
constexpr int Controls = 500;
constexpr int Runs = 15;

// Pairs one component class with the Qt widget class that stands for it in the .ui text, so both
// forms get the same mix.
struct Kind {
    const char* ours;
    const char* qt;
};
// The order matters: control i takes entry i % 10, so the group box in the last slot falls on 9,
// 19, ... 499. The four entries that follow it in the cycle, label, edit, button and check box,
// become its children.
const Kind kinds[] = {
    { "TLabel", "QLabel" },         { "TEdit", "QLineEdit" },       { "TButton", "QPushButton" },
    { "TCheckBox", "QCheckBox" },   { "TComboBox", "QComboBox" },   { "TSpinEdit", "QSpinBox" },
    { "TRadioButton", "QRadioButton" }, { "TListBox", "QListWidget" }, { "TMemo", "QPlainTextEdit" },
    { "TGroupBox", "QGroupBox" },
};
constexpr int KindCount = int(sizeof kinds / sizeof kinds[0]);

// Every tenth control is a group box; the next four sit inside it.
void makeForms(QByteArray& ours, QByteArray& ui)
{
    // Both texts grow side by side in one loop, and each control adds the same geometry and
    // content to t and u. A change to one text needs its counterpart in the other, or the ratio
    // compares different forms.
    QString t = QStringLiteral("component-text 1\nobject BenchForm: TForm\n  Width = 1200\n  Height = 900\n  Caption = 'Bench'\n");
    QString u = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n <class>BenchForm</class>\n"
                               " <widget class=\"QWidget\" name=\"BenchForm\">\n"
                               "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>1200</width><height>900</height></rect></property>\n"
                               "  <property name=\"windowTitle\"><string>Bench</string></property>\n");
    // Counts the children the open group box still has to receive; zero means controls go directly
    // on the form.
    int inGroup = 0;
    QString groupIndent;
    for (int i = 0; i < Controls; ++i) {
        const Kind& k = kinds[i % KindCount];
        const QString name = QStringLiteral("C%1").arg(i);
        // Ten columns 110 apart and rows 17 apart keep controls of 100 by 15 from overlapping.
        // Control 499 lands at x = 998, y = 841, still inside the 1200 by 900 form.
        const int x = 8 + (i % 10) * 110, y = 8 + (i / 10) * 17;
        const bool nested = inGroup > 0;
        const QString ind = nested ? QStringLiteral("    ") : QStringLiteral("  ");
        const QString uind = nested ? QStringLiteral("   ") : QStringLiteral("  ");
        // Children are placed relative to their group box in one row, 20 apart. For controls 10 to
        // 13 inGroup runs 4, 3, 2, 1, which gives 4, 24, 44 and 64.
        const int lx = nested ? 4 + (4 - inGroup) * 20 : x, ly = nested ? 16 : y;
        t += ind + QStringLiteral("object %1: %2\n").arg(name, QLatin1String(k.ours));
        t += ind + QStringLiteral("  Left = %1\n").arg(lx) + ind + QStringLiteral("  Top = %1\n").arg(ly);
        t += ind + QStringLiteral("  Width = 100\n") + ind + QStringLiteral("  Height = 15\n");
        u += uind + QStringLiteral("<widget class=\"%1\" name=\"%2\">\n").arg(QLatin1String(k.qt), name);
        u += uind + QStringLiteral(" <property name=\"geometry\"><rect><x>%1</x><y>%2</y><width>100</width><height>15</height></rect></property>\n").arg(lx).arg(ly);
        // Captions hold just letters, a space and digits, so they go into the quoted component
        // text and the XML without escaping.
        const QString caption = QStringLiteral("Item %1").arg(i);
        const QString kind = QLatin1String(k.ours);
        if (kind == QLatin1String("TLabel") || kind == QLatin1String("TButton") || kind == QLatin1String("TCheckBox")
            || kind == QLatin1String("TRadioButton") || kind == QLatin1String("TGroupBox")) {
            t += ind + QStringLiteral("  Caption = '%1'\n").arg(caption);
            u += uind + QStringLiteral(" <property name=\"%1\"><string>%2</string></property>\n")
                            .arg(kind == QLatin1String("TGroupBox") ? QLatin1String("title") : QLatin1String("text"), caption);
        } else if (kind == QLatin1String("TEdit")) {
            t += ind + QStringLiteral("  Text = '%1'\n").arg(caption);
            u += uind + QStringLiteral(" <property name=\"text\"><string>%1</string></property>\n").arg(caption);
        } else if (kind == QLatin1String("TComboBox") || kind == QLatin1String("TListBox")) {
            // The list is written one string to a line, with the closing parenthesis directly
            // after the last one.
            t += ind + QStringLiteral("  Items = (\n") + ind + QStringLiteral("    'One'\n") + ind + QStringLiteral("    'Two'\n") + ind
                + QStringLiteral("    'Three')\n");
            // A TComboBox is editable unless its style says otherwise.
            if (kind == QLatin1String("TComboBox"))
                u += uind + QStringLiteral(" <property name=\"editable\"><bool>true</bool></property>\n");
            for (const char* item : { "One", "Two", "Three" })
                u += uind + QStringLiteral(" <item><property name=\"text\"><string>%1</string></property></item>\n").arg(QLatin1String(item));
        } else if (kind == QLatin1String("TSpinEdit")) {
            // Both texts give the maximum before the value, so 7 is within range when it is set.
            t += ind + QStringLiteral("  MaxValue = 100\n") + ind + QStringLiteral("  Value = 7\n");
            u += uind + QStringLiteral(" <property name=\"maximum\"><number>100</number></property>\n") + uind
                + QStringLiteral(" <property name=\"value\"><number>7</number></property>\n");
        } else if (kind == QLatin1String("TMemo")) {
            t += ind + QStringLiteral("  Lines = (\n") + ind + QStringLiteral("    '%1')\n").arg(caption);
            u += uind + QStringLiteral(" <property name=\"plainText\"><string>%1</string></property>\n").arg(caption);
        }
        // Leaves the group box's object and widget elements open by skipping the closing lines
        // below, so the following controls nest in it. Group boxes are ten apart and take four
        // children, so none is ever met while another is open.
        if (kind == QLatin1String("TGroupBox") && !nested) {
            inGroup = 4; // the next four controls go inside
            continue;
        }
        t += ind + QStringLiteral("end\n");
        u += uind + QStringLiteral("</widget>\n");
        // After the fourth child has closed itself, this also closes the surrounding group box in
        // both texts. For the box at 9 that happens at control 13.
        if (nested && --inGroup == 0) {
            t += QStringLiteral("  end\n");
            u += QStringLiteral("  </widget>\n");
        }
    }
    // Control 499 opens a group box just as the loop ends, so it is closed here, empty. Without
    // this both texts would be unbalanced.
    if (inGroup > 0) {
        t += QStringLiteral("  end\n");
        u += QStringLiteral("  </widget>\n");
    }
    t += QStringLiteral("end\n");
    u += QStringLiteral(" </widget>\n</ui>\n");
    ours = t.toUtf8();
    ui = u.toUtf8();
}

// Sorts its own copy, leaving the caller's samples in run order. Fifteen values give index 7, the
// true middle; an even count gives the upper of the two middle values. The vector must not be
// empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Has to come before the first createFromStream, which finds the classes named in the text
    // through the registry.
    registerComponentClasses();
    QByteArray ours, ui;
    makeForms(ours, ui);
    // Built once outside the loop, so its construction is in no sample.
    QUiLoader loader;

    std::vector<double> oursMs, uiMs;
    int oursCount = 0, uiCount = 0;
    // One extra pass makes up for the discarded first one, leaving 15 samples for each side.
    for (int run = 0; run < Runs + 1; ++run) {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<Component> form(createFromStream(ours, nullptr));
        // The clock is read before the components are counted and the form destroyed, so the
        // sample covers creation alone.
        const double a = double(t.nsecsElapsed()) / 1e6;
        oursCount = form->componentCount();
        form.reset();

        // A fresh buffer each pass starts reading at position 0; it is opened before the clock
        // restarts.
        QBuffer buf(&ui);
        buf.open(QIODevice::ReadOnly);
        t.restart();
        std::unique_ptr<QWidget> w(loader.load(&buf));
        const double b = double(t.nsecsElapsed()) / 1e6;
        if (!w) {
            std::fprintf(stderr, "QUiLoader: %s\n", qPrintable(loader.errorString()));
            return 1;
        }
        uiCount = int(w->findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively).size());
        w.reset();
        // No event loop runs here, so objects waiting for deleteLater are destroyed explicitly.
        // Otherwise they could pile up from pass to pass and weigh on later samples.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (run == 0)
            continue; // warm-up: fonts, styles, plugins
        oursMs.push_back(a);
        uiMs.push_back(b);
    }
    const double om = median(oursMs), um = median(uiMs);
    std::printf("form of %d controls (%d components; QUiLoader made %d widgets), %d runs\n", Controls, oursCount, uiCount, Runs);
    std::printf("component text  best %7.2f ms  median %7.2f ms\n", *std::min_element(oursMs.begin(), oursMs.end()), om);
    std::printf("QUiLoader       best %7.2f ms  median %7.2f ms\n", *std::min_element(uiMs.begin(), uiMs.end()), um);
    // Above 1 means the component text is slower. The goal is just printed; missing it does not
    // change the exit code.
    std::printf("ratio (median)  %.2f  (goal <= 1.20, and under 100 ms)\n", om / um);
    Application::shutdown();
    return 0;
}
