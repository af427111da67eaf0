// Runs the same algorithms in DelphiScript (our runtime), Lua 5.4 and Python 3 and prints
// each time with its ratio to Lua. Each language times its own work, so process start-up
// is not counted. Goal: geometric mean of DelphiScript/Lua at most 2, never slower than
// Python.
#include "platform/rtti/binding.h"
#include "platform/script/scripter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

class TCounter : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCounter(QObject* owner = nullptr) : QObject(owner) { }
    void add(int n) { m_value = (m_value + n) % 1000003; }
    int value() const { return m_value; }

private:
    int m_value = 0;
};

struct Case {
    const char* name;
    const char* delphi;
    const char* lua;
    const char* python;
};

const Case cases[] = {
    { "fib(27)",
      "function Fib(N: Integer): Integer;\nbegin\n  if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2);\nend;\n"
      "var R;\nbegin\n  R := Fib(27);\nend.",
      "local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end\nR = fib(27)",
      "def fib(n):\n    return n if n < 2 else fib(n-1) + fib(n-2)\nR = fib(27)" },
    { "integer loop 10M",
      "var R, i;\nbegin\n  R := 0;\n  for i := 1 to 10000000 do\n    R := (R + i) mod 1000;\nend.",
      "local r = 0\nfor i = 1, 10000000 do r = (r + i) % 1000 end\nR = r",
      "def run():\n    r = 0\n    for i in range(1, 10000001):\n        r = (r + i) % 1000\n    return r\nR = run()" },
    { "string of 100k parts",
      "var R, i;\nbegin\n  R := '';\n  for i := 1 to 100000 do\n    R := R + IntToStr(i);\nend.",
      "local t = {}\nfor i = 1, 100000 do t[#t+1] = tostring(i) end\nR = table.concat(t)",
      "def run():\n    s = ''\n    for i in range(1, 100001):\n        s += str(i)\n    return s\nR = run()" },
    { "1M method calls + reads",
      "var R, C, i;\nbegin\n  C := TCounter.Create(nil);\n  R := 0;\n  for i := 1 to 1000000 do\n  begin\n    C.Add(i);\n    R := C.Value;\n  end;\nend.",
      "local C = {v = 0}\nfunction C:Add(n) self.v = (self.v + n) % 1000003 end\nfunction C:Value() return self.v end\n"
      "local r = 0\nfor i = 1, 1000000 do C:Add(i); r = C:Value() end\nR = r",
      "class Counter:\n    def __init__(self): self.v = 0\n    def Add(self, n): self.v = (self.v + n) % 1000003\n    @property\n    def Value(self): return self.v\n"
      "def run():\n    c = Counter()\n    r = 0\n    for i in range(1, 1000001):\n        c.Add(i)\n        r = c.Value\n    return r\nR = run()" },
    { "sort 100k in a variant array",
      "procedure QSort(var A; Lo, Hi: Integer);\nvar i, j, p, t;\nbegin\n  i := Lo; j := Hi; p := A[(Lo + Hi) div 2];\n"
      "  repeat\n    while A[i] < p do i := i + 1;\n    while A[j] > p do j := j - 1;\n    if i <= j then\n    begin\n"
      "      t := A[i]; A[i] := A[j]; A[j] := t; i := i + 1; j := j - 1;\n    end;\n  until i > j;\n"
      "  if Lo < j then QSort(A, Lo, j);\n  if i < Hi then QSort(A, i, Hi);\nend;\n"
      "var R, A, i, x;\nbegin\n  A := VarArrayCreate([0, 99999], varVariant);\n  x := 12345;\n"
      "  for i := 0 to 99999 do\n  begin\n    x := (x * 1103 + 12345) mod 1000003;\n    A[i] := x;\n  end;\n"
      "  QSort(A, 0, 99999);\n  R := A[0];\nend.",
      "local function qsort(a, lo, hi)\n  local i, j, p = lo, hi, a[(lo + hi) // 2]\n  repeat\n    while a[i] < p do i = i + 1 end\n"
      "    while a[j] > p do j = j - 1 end\n    if i <= j then a[i], a[j] = a[j], a[i]; i = i + 1; j = j - 1 end\n  until i > j\n"
      "  if lo < j then qsort(a, lo, j) end\n  if i < hi then qsort(a, i, hi) end\nend\n"
      "local a, x = {}, 12345\nfor i = 0, 99999 do x = (x * 1103 + 12345) % 1000003; a[i] = x end\nqsort(a, 0, 99999)\nR = a[0]",
      "def qsort(a, lo, hi):\n    i, j, p = lo, hi, a[(lo + hi) // 2]\n    while True:\n        while a[i] < p: i += 1\n"
      "        while a[j] > p: j -= 1\n        if i <= j:\n            a[i], a[j] = a[j], a[i]; i += 1; j -= 1\n        if i > j: break\n"
      "    if lo < j: qsort(a, lo, j)\n    if i < hi: qsort(a, i, hi)\n"
      "def run():\n    a, x = [0] * 100000, 12345\n    for i in range(100000):\n        x = (x * 1103 + 12345) % 1000003\n        a[i] = x\n"
      "    qsort(a, 0, 99999)\n    return a[0]\nR = run()" },
};

double runDelphi(const char* text, QString& result)
{
    vmo::script::Scripter s;
    s.setScriptText(QString::fromUtf8(text));
    QElapsedTimer t;
    t.start();
    s.Run();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    result = s.Evaluate(QStringLiteral("R")).toString().left(20);
    return ms;
}

double runExternal(const QString& program, const QString& file, const QString& body, const QString& timing, QString& result)
{
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write((timing.arg(body)).toUtf8());
    f.close();
    QProcess p;
    p.start(program, { file });
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return std::nan("");
    }
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n');
    result = out.value(1).left(20);
    return out.value(0).toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vmo::rtti::ClassBinding<TCounter>("TCounter").factory().method("Add", &TCounter::add).property("Value", &TCounter::value);
    QTemporaryDir dir;
    const QString luaTiming = QStringLiteral("local t0 = os.clock()\n%1\nprint((os.clock() - t0) * 1000)\nprint(tostring(R))\n");
    const QString pyTiming = QStringLiteral("import time, sys\nsys.setrecursionlimit(100000)\nt0 = time.perf_counter()\n%1\nprint((time.perf_counter() - t0) * 1000)\nprint(R)\n");
    std::printf("%-30s %12s %12s %12s %10s %10s\n", "benchmark", "Delphi ms", "Lua ms", "Python ms", "D/Lua", "D/Python");
    double logSum = 0;
    int n = 0;
    bool slowerThanPython = false;
    for (const Case& c : cases) {
        QString rd, rl, rp;
        double d = 0;
        try {
            d = runDelphi(c.delphi, rd);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", c.name, e.what());
            return 1;
        }
        const double l = runExternal(QStringLiteral("lua5.4"), dir.filePath("b.lua"), QString::fromUtf8(c.lua), luaTiming, rl);
        const double p = runExternal(QStringLiteral("python3"), dir.filePath("b.py"), QString::fromUtf8(c.python), pyTiming, rp);
        std::printf("%-30s %12.1f %12.1f %12.1f %10.2f %10.2f%s\n", c.name, d, l, p, d / l, d / p,
                    rd == rl ? "" : qPrintable(QStringLiteral("  (results differ: %1 / %2)").arg(rd, rl)));
        if (std::isfinite(d / l)) {
            logSum += std::log(d / l);
            ++n;
        }
        slowerThanPython |= d > p;
    }
    const double geo = n ? std::exp(logSum / n) : 0;
    std::printf("geometric mean DelphiScript/Lua: %.2f (goal <= 2.00)%s\n", geo, slowerThanPython ? "; slower than Python on a line" : "");
    return 0;
}

#include "script_bench.moc"
