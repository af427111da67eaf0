// Times the outline the IDE's script navigator refreshes from after each edit, on a large
// generated script: 20,000 lines with 2,000 routines (methods, nested routines, forward
// declarations, comments and strings among them), in DelphiScript and JavaScript.
// Goal: under 50 ms per outline. Prints the best and the median of the runs (processor
// time of this thread, so a busy machine tilts the figures less).
//
// "outline_bench [runs]" (default 15); "outline_bench --dump": prints every entry instead, to
// compare the outlines of two builds.
#include "platform/script/frontend.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// Generates a large script in each of two languages and either times the frontend's outline of it
// or prints the outline. The generators mix real routines with text that only looks like one, so a
// scanner that ignores comments, strings or nesting would give a different outline. Their output
// depends only on the routine count, which makes timings and dumps comparable between builds. The
// clock here counts from an arbitrary point, so bench uses only the difference of two readings.
double threadMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Ten lines a routine.
QString delphiScript(int routines)
{
    // The 4 lines here, 10 for each routine and 3 at the end make 20,007 lines for 2,000 routines.
    QString s = QStringLiteral("unit Orders;\n\nuses Classes, SysUtils;\n\n");
    for (int i = 0; i < routines; ++i) {
        const QString n = QString::number(i);
        s += QStringLiteral("// Routine %1\n").arg(n);
        // Four shapes take turns. They hold 1, 2, 1 and 2 routine headings, counting the nested
        // function and the forward declaration, so the number of entries in the outline need not
        // equal the routines asked for.
        switch (i % 4) {
        case 0:
            // The comment and the string both contain "procedure", and the string also has a
            // "begin" without an end, which would upset block matching if it were read as code.
            s += QStringLiteral("procedure Proc%1(Sender: TObject; var Count: Integer);\n"
                                "var S: String;\nbegin\n  // procedure in a comment\n  S := 'procedure X; begin';\n"
                                "  if Count > %1 then begin Count := Count - 1; end;\n  Count := Count + Length(S);\nend;\n\n").arg(n);
            break;
        case 1:
            s += QStringLiteral("function Func%1(A, B: Integer): Integer;\n  function Inner%1(X: Integer): Integer;\n"
                                "  begin\n    Result := X * 2;\n  end;\nbegin\n  Result := Inner%1(A) + B;\nend;\n\n").arg(n);
            break;
        case 2:
            // The try block closes with its own "end" but has no "begin", so pairing only those
            // two words would finish the routine one "end" too early. The "case" in the next shape
            // does the same.
            s += QStringLiteral("procedure TForm1.Button%1Click(Sender: TObject);\n{ a comment with procedure Y; }\n"
                                "begin\n  try\n    ShowMessage('Кнопка %1');\n  except\n  end;\nend;\n\n").arg(n);
            break;
        default:
            // The same heading appears twice, first as a forward declaration without a body, and
            // the names are Cyrillic, so identifiers are not limited to ASCII.
            s += QStringLiteral("procedure Заказ%1(Сумма: Double); forward;\n\nprocedure Заказ%1(Сумма: Double);\n"
                                "begin\n  case Round(Сумма) of\n    1: Сумма := 2;\n  end;\nend;\n\n").arg(n);
            break;
        }
    }
    s += QStringLiteral("begin\n  Proc0(nil, X);\nend.\n");
    return s;
}

// Even routines take 10 lines and odd ones 9, so 2,000 of them with the 2 opening lines give
// 19,002 lines.
QString javaScript(int routines)
{
    QString s = QStringLiteral("var total = 0;\n\n");
    for (int i = 0; i < routines; ++i) {
        const QString n = QString::number(i);
        // Even ones are declarations with an unmatched "{" inside a string. Odd ones are function
        // expressions holding a nested function, another in an object literal, and a "}" inside a
        // comment.
        if (i % 2 == 0)
            s += QStringLiteral("function handler%1(sender, count) {\n  // function in a comment\n"
                                "  var s = \"function x() {\";\n  if (count > %1) {\n    count = count - 1;\n  }\n"
                                "  total += count + s.length;\n  return total;\n}\n\n").arg(n);
        else
            s += QStringLiteral("var method%1 = function (a, b) {\n  function inner(x) {\n    return x * 2;\n  }\n"
                                "  var o = { k: a, f: function () { return b; } };\n  return inner(a) + o.f();\n"
                                "  /* } */\n};\n\n").arg(n);
    }
    return s;
}

// Needs runs of at least 1, since the best and median are read from ms without a check; main
// ensures it.
void bench(const char* language, const QString& text, int runs)
{
    const vmo::script::Frontend* f = vmo::script::findLanguage(QString::fromLatin1(language));
    // An unknown language is reported and skipped, so the other one is still measured.
    if (!f) {
        std::printf("%-13s not registered\n", language);
        return;
    }
    std::vector<double> ms;
    size_t count = 0;
    for (int r = 0; r < runs; ++r) {
        const double t0 = threadMs();
        const vmo::script::Outline o = f->outline(text);
        // The reading is taken while the outline is still alive, so freeing it is not timed.
        ms.push_back(threadMs() - t0);
        count = o.procedures.size();
    }
    std::sort(ms.begin(), ms.end());
    // After sorting, the front is the best; 15 runs take index 7 as the median, and an even count
    // takes the upper middle value.
    std::printf("%-13s %6lld lines %5zu routines  best %8.2f ms  median %8.2f ms  (goal < 50 ms)\n", language,
                static_cast<long long>(text.count(u'\n')), count, ms.front(), ms[ms.size() / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vmo::script::registerBuiltinLanguages();
    if (argc > 1 && qstrcmp(argv[1], "--dump") == 0) {
        for (const char* language : { "DelphiScript", "JavaScript" }) {
            const vmo::script::Frontend* f = vmo::script::findLanguage(QString::fromLatin1(language));
            // Uses the same 2,000 routines as the timed runs, so a dump shows exactly the outline
            // being measured.
            const QString text = qstrcmp(language, "JavaScript") == 0 ? javaScript(2000) : delphiScript(2000);
            const vmo::script::Outline o = f->outline(text);
            std::printf("%s module=%s uses=%s\n", language, qPrintable(o.moduleName), qPrintable(o.uses.join(u',')));
            for (const vmo::script::OutlineEntry& e : o.procedures)
                std::printf("%s %d %d %d %s\n", qPrintable(e.name), e.line, e.endLine, int(e.isFunction), qPrintable(e.heading));
        }
        return 0;
    }
    // atoi gives 0 for text that is not a number, and max raises that to a single run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // The script is generated before bench starts, so building it is not in the figures.
    bench("DelphiScript", delphiScript(2000), runs);
    bench("JavaScript", javaScript(2000), runs);
    return 0;
}
