// The script editor: loading a 20,000-line DelphiScript script into the code memo with its
// scheme (text set, first screen styled and painted) beside the same text in a plain
// QsciScintilla without a lexer (goal: within 2x); and the memo with every line styled. Median and best of the runs. Run:
//   build/bench/ide/editor_bench [runs]

#include "ide/editor/code_memo.h"
#include "ide/editor/code_navigator.h"
#include "ide/editor/scheme_store.h"

#include "platform/script/frontend.h"

#include <QApplication>
#include <QElapsedTimer>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString largeScript(int lines)
{
    const QStringList body = {
        QStringLiteral("{ Модуль заказов: строка итога }"),
        QStringLiteral("procedure ДобавитьСтроку%1(Количество: Integer);"),
        QStringLiteral("var"),
        QStringLiteral("  Сумма: Currency; (* сумма строки *)"),
        QStringLiteral("begin"),
        QStringLiteral("  // Итог по строке"),
        QStringLiteral("  Сумма := Количество * 1.5e2 + $FF;"),
        QStringLiteral("  Сообщение.Caption := 'Добавлено: ' + IntToStr(Количество) + #13#10;"),
        QStringLiteral("  if Сумма > 100 then ShowMessage('Больше ста');"),
        QStringLiteral("end;"),
    };
    QString text;
    for (int i = 0; i < lines; ++i)
    {
        const QString& line = body[i % body.size()];
        text += (line.contains(QLatin1String("%1")) ? line.arg(i) : line) + QLatin1Char('\n');
    }
    return text;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Sets the text and paints the first screen (what a user waits for: Scintilla styles the
// lines it shows); with whole, every line is styled as well. Milliseconds.
double load(QsciScintilla& editor, const QString& text, bool whole)
{
    editor.clear();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    editor.setText(text);
    if (whole)
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0ul, -1l);
    editor.viewport()->repaint();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString text = largeScript(20000);

    vmo::ide::CodeMemo memo;
    memo.setScheme(vmo::ide::SchemeStore::defaultScheme(QStringLiteral("DelphiScript")));
    memo.resize(900, 700);
    QsciScintilla plain;
    plain.setUtf8(true);
    plain.resize(900, 700);

    memo.show();
    plain.show();
    std::vector<double> withScheme, withoutLexer, whole;
    for (int i = 0; i < runs; ++i) {
        withoutLexer.push_back(load(plain, text, false));
        withScheme.push_back(load(memo, text, false));
        whole.push_back(load(memo, text, true));
    }
    const double m = median(withScheme), p = median(withoutLexer);
    std::printf("20,000-line script, %d runs\n", runs);
    std::printf("  CodeMemo with scheme   median %8.1f ms  best %8.1f ms\n", m, *std::min_element(withScheme.begin(), withScheme.end()));
    std::printf("  QsciScintilla plain    median %8.1f ms  best %8.1f ms\n", p, *std::min_element(withoutLexer.begin(), withoutLexer.end()));
    std::printf("  ratio %.2fx (goal: within 2x)\n", p > 0 ? m / p : 0.0);
    // The navigator after an edit of the large script (goal: under 50 ms).
    vmo::script::registerBuiltinLanguages();
    vmo::ide::CodeNavigator navigator;
    memo.setText(text);
    navigator.setMemo(&memo, vmo::script::findLanguage(QStringLiteral("DelphiScript")));
    std::vector<double> refresh;
    for (int i = 0; i < runs; ++i) {
        memo.insertAt(QStringLiteral("procedure Новая%1;\nbegin\nend;\n").arg(i), 100, 0);
        QElapsedTimer clock;
        clock.start();
        navigator.refresh();
        refresh.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::vector<double> outlineOnly;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        (void)vmo::script::findLanguage(QStringLiteral("DelphiScript"))->outline(memo.text());
        outlineOnly.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("  the language front-end's outline alone          median %6.1f ms\n", median(outlineOnly));
    std::printf("  navigator refresh after an edit (%d procedures)  median %6.1f ms  best %6.1f ms (goal: under 50 ms)\n",
        navigator.topLevelItemCount(), median(refresh), *std::min_element(refresh.begin(), refresh.end()));
    std::printf("  CodeMemo, every line styled  median %8.1f ms  best %8.1f ms\n", median(whole), *std::min_element(whole.begin(), whole.end()));
    return 0;
}
