// Designer benchmark, one run, the same form of 500 mixed controls (labels, edits, buttons,
// check boxes, combo boxes, spin edits, radio buttons, list boxes, memos and group boxes
// holding some of them):
//  - opened at run time: made from the component text, shown and painted;
//  - opened in the designer: made in the design state, its design surface and an object
//    inspector bound to it shown and painted;
//  - dragged: 50 selected controls moved step by step on the surface, each step painted.
// Best and median times are printed beside the goals (designer within 2 x the run-time
// load; a move step within 16.7 ms, 60 frames a second).
// Run: QT_QPA_PLATFORM=offscreen build/bench/forms/designer_bench

#include "ide/designer/design_model.h"
#include "ide/designer/designer_widget.h"
#include "ide/designer/surface_overlay.h"
#include "ide/inspector/object_inspector.h"

#include "framework/project/kx_app.h"
#include "framework/run/kx_std_run.h"

#include "platform/vcl/application.h"
#include "platform/vcl/control.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stream/component_text.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vmo;

namespace {

constexpr int Controls = 500;
constexpr int Runs = 9;
constexpr int DragSteps = 60;
constexpr int Dragged = 50;

QByteArray makeForm()
{
    const char* kinds[] = { "TLabel", "TEdit", "TButton", "TCheckBox", "TComboBox", "TSpinEdit", "TRadioButton", "TListBox", "TMemo", "TGroupBox" };
    QString t = QStringLiteral("component-text 1\nobject BenchForm: TForm\n  Width = 1200\n  Height = 900\n  Caption = 'Bench'\n");
    int inGroup = 0;
    for (int i = 0; i < Controls; ++i) {
        const QString kind = QLatin1String(kinds[i % 10]);
        const bool nested = inGroup > 0;
        const QString ind = nested ? QStringLiteral("    ") : QStringLiteral("  ");
        const int x = nested ? 4 + (4 - inGroup) * 20 : 8 + (i % 10) * 110, y = nested ? 16 : 8 + (i / 10) * 17;
        t += ind + QStringLiteral("object C%1: %2\n").arg(i).arg(kind);
        t += ind + QStringLiteral("  Left = %1\n  %2Top = %3\n").arg(x).arg(ind).arg(y);
        t += ind + QStringLiteral("  Width = 100\n") + ind + QStringLiteral("  Height = 15\n");
        if (kind == QLatin1String("TEdit"))
            t += ind + QStringLiteral("  Text = 'Item %1'\n").arg(i);
        else if (kind == QLatin1String("TComboBox") || kind == QLatin1String("TListBox"))
            t += ind + QStringLiteral("  Items = (\n") + ind + QStringLiteral("    'One'\n") + ind + QStringLiteral("    'Two')\n");
        else if (kind != QLatin1String("TSpinEdit") && kind != QLatin1String("TMemo"))
            t += ind + QStringLiteral("  Caption = 'Item %1'\n").arg(i);
        if (kind == QLatin1String("TGroupBox") && !nested) {
            inGroup = 4;
            continue;
        }
        t += ind + QStringLiteral("end\n");
        if (nested && --inGroup == 0)
            t += QStringLiteral("  end\n");
    }
    if (inGroup > 0)
        t += QStringLiteral("  end\n");
    t += QStringLiteral("end\n");
    return t.toUtf8();
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("VELMORA_DEBUG_LOG", "0");
    QApplication app(argc, argv);
    kx::InitKXAppUnit();
    kx::InitKXRun();
    const QByteArray text = makeForm();
    const rtti::ClassInfo* formClass = rtti::Registry::instance().findClass(QStringLiteral("TForm"));

    std::vector<double> runtime, designer, steps;
    int components = 0;
    for (int run = 0; run < Runs + 1; ++run) {
        // The loader's way: made, shown, painted.
        QElapsedTimer t;
        t.start();
        std::unique_ptr<vcl::Component> form(vcl::createFromStream(text, nullptr));
        qobject_cast<vcl::Form*>(form.get())->widget()->show();
        settle();
        const double a = ms(t);
        components = form->componentCount();
        form.reset();
        settle();

        // The designer's way: made in the design state, the surface and the inspector ready.
        t.restart();
        rtti::CallArgs none;
        std::unique_ptr<vcl::Component> root(qobject_cast<vcl::Component*>(formClass->factory(nullptr, none)));
        root->setDesigning(true);
        vcl::readComponent(text, root.get());
        auto w = std::make_unique<ide::DesignerWidget>(root.get(), nullptr, ide::DesignerWidget::Options {});
        ide::ObjectInspector inspector;
        inspector.setDesigner(w->model(), w->code());
        w->resize(1280, 1000);
        w->show();
        inspector.show();
        settle();
        const double b = ms(t);

        if (run == Runs) {
            // Fifty controls of the top row band, dragged by the first.
            std::vector<vcl::Component*> chosen;
            for (vcl::Component* c : root->components())
                if (auto* ctl = qobject_cast<vcl::Control*>(c); ctl && ctl->parentControl() == root.get() && int(chosen.size()) < Dragged)
                    chosen.push_back(c);
            w->model()->setSelection(chosen);
            settle();
            ide::SurfaceOverlay* overlay = w->surface()->overlay();
            const QPoint from = w->surface()->canvasRect(chosen.front()).center();
            overlay->beginMove(chosen.front(), from);
            for (int i = 1; i <= DragSteps; ++i) {
                QElapsedTimer s;
                s.start();
                overlay->moveTo(from + QPoint(i, i % 7), false);
                settle();
                steps.push_back(ms(s));
            }
            overlay->endMove();
        }
        w.reset();
        root.reset();
        settle();
        if (run == 0)
            continue; // warm-up: fonts, styles, plugins
        runtime.push_back(a);
        designer.push_back(b);
    }
    const double rm = median(runtime), dm = median(designer);
    std::printf("form of %d controls (%d components), %d runs\n", Controls, components, Runs);
    std::printf("run-time load, shown    best %7.2f ms  median %7.2f ms\n", *std::min_element(runtime.begin(), runtime.end()), rm);
    std::printf("designer with inspector best %7.2f ms  median %7.2f ms\n", *std::min_element(designer.begin(), designer.end()), dm);
    std::printf("ratio (median)          %.2f  (goal <= 2.00)\n", dm / rm);
    std::printf("drag of %d controls     best %7.2f ms  median %7.2f ms  worst %7.2f ms per step, %d steps  (goal <= 16.7 ms)\n", Dragged,
                *std::min_element(steps.begin(), steps.end()), median(steps), *std::max_element(steps.begin(), steps.end()), DragSteps);
    kx::DoneKXRun();
    kx::DoneKXAppUnit();
    vcl::Application::shutdown();
    return 0;
}
