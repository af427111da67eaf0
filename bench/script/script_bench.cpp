// Runs the same algorithms in DelphiScript, VBScript and JavaScript (our runtime), Lua 5.4
// and Python 3, LuaJIT's interpreter (luajit -joff) when it is installed, and Node.js as a
// reference when Debian's nodejs is installed, and prints each time with its ratio to Lua.
// Each language times its own work in processor time (os.clock, time.process_time,
// process.cpuUsage, the process's CPU clock), so process start-up is not counted and a busy
// machine does not tilt the comparison. Goals, each printed as met or not met: every
// program of each language of ours at most 1.5 times Lua 5.4 (string building: never
// slower than Python); JavaScript within 1.2 times DelphiScript and VBScript within 1.3
// times DelphiScript on every program.
//
// "script_bench --agent [passes]": the same cases with the process's debug agent listening
// and nobody attached, beside runs without it; goal: at most 3% (geometric mean).
//
// "script_bench --start [count]": the processor time to start a small script in each of our
// languages (a new scripter compiled and run, as every item an application opens).
#include "platform/rtti/binding.h"
#include "platform/script/debug/agent.h"
#include "platform/script/frontend.h"
#include "platform/script/scripter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <stdexcept>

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
    bool stringBuilding; // its goal is Python's time rather than Lua's
    const char* delphi;
    const char* lua;
    const char* python;
    const char* js;      // JavaScript, ours and Node's (TCounter stands in for Node as a plain object)
    const char* vbscript = nullptr;
};

const char* const nodeCounter =
    "var TCounter = function () { this.v = 0; };\n"
    "TCounter.prototype.Add = function (n) { this.v = (this.v + n) % 1000003; };\n"
    "Object.defineProperty(TCounter.prototype, 'Value', { get: function () { return this.v; } });\n";

const Case cases[] = {
    { "fib(27)", false,
      "function Fib(N: Integer): Integer;\nbegin\n  if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2);\nend;\n"
      "var R;\nbegin\n  R := Fib(27);\nend.",
      "local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end\nR = fib(27)",
      "def fib(n):\n    return n if n < 2 else fib(n-1) + fib(n-2)\nR = fib(27)",
      "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }\nvar R = fib(27);",
      "Function Fib(n)\n  If n < 2 Then\n    Fib = n\n  Else\n    Fib = Fib(n - 1) + Fib(n - 2)\n  End If\nEnd Function\nDim R\nR = Fib(27)\n" },
    { "integer loop 10M", false,
      "var R, i;\nbegin\n  R := 0;\n  for i := 1 to 10000000 do\n    R := (R + i) mod 1000;\nend.",
      "local r = 0\nfor i = 1, 10000000 do r = (r + i) % 1000 end\nR = r",
      "def run():\n    r = 0\n    for i in range(1, 10000001):\n        r = (r + i) % 1000\n    return r\nR = run()",
      "var R = 0;\nfor (var i = 1; i <= 10000000; i++)\n  R = (R + i) % 1000;",
      "Dim R, i\nR = 0\nFor i = 1 To 10000000\n  R = (R + i) Mod 1000\nNext\n" },
    { "string of 100k parts", true,
      "var R, i;\nbegin\n  R := '';\n  for i := 1 to 100000 do\n    R := R + IntToStr(i);\nend.",
      "local t = {}\nfor i = 1, 100000 do t[#t+1] = tostring(i) end\nR = table.concat(t)",
      "def run():\n    s = ''\n    for i in range(1, 100001):\n        s += str(i)\n    return s\nR = run()",
      "var R = '';\nfor (var i = 1; i <= 100000; i++)\n  R += String(i);",
      "Dim R, i\nR = \"\"\nFor i = 1 To 100000\n  R = R & CStr(i)\nNext\n" },
    { "1M method calls + reads", false,
      "var R, C, i;\nbegin\n  C := TCounter.Create(nil);\n  R := 0;\n  for i := 1 to 1000000 do\n  begin\n    C.Add(i);\n    R := C.Value;\n  end;\nend.",
      "local C = {v = 0}\nfunction C:Add(n) self.v = (self.v + n) % 1000003 end\nfunction C:Value() return self.v end\n"
      "local r = 0\nfor i = 1, 1000000 do C:Add(i); r = C:Value() end\nR = r",
      "class Counter:\n    def __init__(self): self.v = 0\n    def Add(self, n): self.v = (self.v + n) % 1000003\n    @property\n    def Value(self): return self.v\n"
      "def run():\n    c = Counter()\n    r = 0\n    for i in range(1, 1000001):\n        c.Add(i)\n        r = c.Value\n    return r\nR = run()",
      "var C = new TCounter(null), R = 0;\nfor (var i = 1; i <= 1000000; i++) {\n  C.Add(i);\n  R = C.Value;\n}",
      "Dim R, C, i\nSet C = TCounter.Create(Nothing)\nR = 0\nFor i = 1 To 1000000\n  C.Add i\n  R = C.Value\nNext\n" },
    { "sort 100k in a variant array", false,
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
      "    qsort(a, 0, 99999)\n    return a[0]\nR = run()",
      "function qsort(a, lo, hi) {\n  var i = lo, j = hi, p = a[(lo + hi) >> 1], t;\n  do {\n    while (a[i] < p) i++;\n    while (a[j] > p) j--;\n"
      "    if (i <= j) { t = a[i]; a[i] = a[j]; a[j] = t; i++; j--; }\n  } while (i <= j);\n"
      "  if (lo < j) qsort(a, lo, j);\n  if (i < hi) qsort(a, i, hi);\n}\n"
      "var a = [], x = 12345;\nfor (var i = 0; i < 100000; i++) {\n  x = (x * 1103 + 12345) % 1000003;\n  a[i] = x;\n}\n"
      "qsort(a, 0, 99999);\nvar R = a[0];",
      "Sub QSort(a, lo, hi)\n  Dim i, j, p, t\n  i = lo : j = hi : p = a((lo + hi) \\ 2)\n  Do\n    Do While a(i) < p : i = i + 1 : Loop\n"
      "    Do While a(j) > p : j = j - 1 : Loop\n    If i <= j Then\n      t = a(i) : a(i) = a(j) : a(j) = t : i = i + 1 : j = j - 1\n    End If\n"
      "  Loop Until i > j\n  If lo < j Then QSort a, lo, j\n  If i < hi Then QSort a, i, hi\nEnd Sub\n"
      "Dim R, A(99999), i, x\nx = 12345\nFor i = 0 To 99999\n  x = (x * 1103 + 12345) Mod 1000003\n  A(i) = x\nNext\nQSort A, 0, 99999\nR = A(0)\n" },
};

double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Each language runs a case Rounds times per pass, in Passes passes taking turns, and
// reports its best time: the machine may be busy.
constexpr int Rounds = 5;
constexpr int Passes = 3;

// One of our languages: the text is compiled once per run and its main block timed.
double runOursOnce(const QString& language, const char* text, QString& result)
{
    vmo::script::Scripter s;
    if (!s.SetLanguage(language))
        throw std::runtime_error("language not registered");
    s.setScriptText(QString::fromUtf8(text));
    const double t0 = cpuMs();
    s.Run();
    const double ms = cpuMs() - t0;
    result = vmo::script::textOf(s.Evaluate(QStringLiteral("R"))).left(20);
    return ms;
}

double runOurs(const QString& language, const char* text, QString& result)
{
    double best = INFINITY;
    for (int i = 0; i < Rounds; ++i)
        best = std::min(best, runOursOnce(language, text, result));
    return best;
}

// Runs a program that prints its best time in ms and the result, one per line.
double runProcess(const QString& program, const QStringList& arguments, QString& result)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return std::nan("");
    }
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n');
    result = out.value(1).left(20);
    return out.value(0).toDouble();
}

double runExternal(const QString& program, const QString& file, const QString& text, QString& result)
{
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    f.close();
    return runProcess(program, { file }, result);
}

const char* textOf(const Case& c, const QString& language)
{
    if (language == QLatin1String("DelphiScript"))
        return c.delphi;
    if (language == QLatin1String("JavaScript"))
        return c.js;
    if (language == QLatin1String("VBScript"))
        return c.vbscript;
    return nullptr;
}

// The agent's cost when nobody is attached: each case of each of our languages in fresh
// processes, with and without the agent, taking turns; the best of each.
int compareAgent(int passes)
{
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList ours = { QStringLiteral("DelphiScript"), QStringLiteral("JavaScript"), QStringLiteral("VBScript") };
    std::printf("%-30s %-12s %12s %12s %10s\n", "benchmark", "language", "plain ms", "agent ms", "agent/plain");
    double logSum = 0;
    int n = 0;
    for (const QString& language : ours) {
        if (!vmo::script::findLanguage(language))
            continue;
        for (const Case& c : cases) {
            if (!textOf(c, language))
                continue;
            const QString index = QString::number(&c - cases);
            double plain = INFINITY, agent = INFINITY;
            QString r1, r2;
            for (int pass = 0; pass < passes; ++pass) {
                plain = std::min(plain, runProcess(self, { QStringLiteral("--case"), index, language }, r1));
                agent = std::min(agent, runProcess(self, { QStringLiteral("--case"), index, language, QStringLiteral("--with-agent") }, r2));
            }
            std::printf("%-30s %-12s %12.1f %12.1f %10.3f\n", c.name, qPrintable(language), plain, agent, agent / plain);
            if (std::isfinite(agent / plain)) {
                logSum += std::log(agent / plain);
                ++n;
            }
        }
    }
    const double geo = n ? std::exp(logSum / n) : 0;
    std::printf("geometric mean agent/plain: %.3f (goal <= 1.030)\n", geo);
    return 0;
}

// A small script per language: a function, an object or record, a call.
const char* const startScripts[][2] = {
    { "DelphiScript", "var R;\nfunction Next(X: Integer): Integer;\nbegin\n  Result := X + 1;\nend;\nbegin\n  R := Next(1);\nend." },
    { "VBScript", "Dim R\nFunction NextOf(x)\n  NextOf = x + 1\nEnd Function\nR = NextOf(1)\n" },
    { "JavaScript", "var o = {n: 1};\nfunction next(x) { return x + 1; }\nvar R = next(o.n) + [1, 2].length;" },
};

int compareStart(int count)
{
    std::printf("%-14s %14s\n", "language", "us per start");
    for (const auto& [language, text] : startScripts) {
        double best = INFINITY;
        for (int pass = 0; pass < Passes; ++pass) {
            const double t0 = cpuMs();
            for (int i = 0; i < count; ++i) {
                vmo::script::Scripter s;
                s.SetLanguage(QString::fromLatin1(language));
                s.setScriptText(QString::fromLatin1(text));
                s.Run();
            }
            best = std::min(best, (cpuMs() - t0) * 1000.0 / count);
        }
        std::printf("%-14s %14.1f\n", language, best);
    }
    return 0;
}

// The time of one of our languages on one line; NaN where it has no text.
struct Line {
    QString language;
    double ms = INFINITY;
    QString result;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vmo::rtti::ClassBinding<TCounter>("TCounter").factory().method("Add", &TCounter::add).property("Value", &TCounter::value);
    if (argc > 1 && qstrcmp(argv[1], "--agent") == 0)
        return compareAgent(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
    if (argc > 1 && qstrcmp(argv[1], "--start") == 0)
        return compareStart(argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000);
    // "script_bench --case N LANGUAGE [--with-agent]": case N in one of our languages, best
    // of Rounds (what the full run starts once per pass, so that every language runs in a
    // fresh process).
    if (argc > 3 && qstrcmp(argv[1], "--case") == 0) {
        const int i = std::atoi(argv[2]);
        const QString language = QString::fromLatin1(argv[3]);
        if (i < 0 || i >= int(std::size(cases)) || !textOf(cases[i], language))
            return 2;
        // With the debug agent listening in a private folder, nobody attached.
        QTemporaryDir runtime;
        if (argc > 4 && qstrcmp(argv[4], "--with-agent") == 0) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
            QString error;
            if (!vmo::dbg::Agent::instance().enable(&error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
        QString r;
        try {
            const double ms = runOurs(language, textOf(cases[i], language), r);
            std::printf("%f\n%s\n", ms, qPrintable(r));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", cases[i].name, e.what());
            return 1;
        }
        vmo::dbg::Agent::instance().disable();
        return 0;
    }
    // "script_bench <name part> [runs] [language]": one of our languages only, for profiling.
    if (argc > 1) {
        const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
        const QString language = argc > 3 ? QString::fromLatin1(argv[3]) : QStringLiteral("DelphiScript");
        for (const Case& c : cases)
            if (QString::fromLatin1(c.name).contains(QString::fromLocal8Bit(argv[1])) && textOf(c, language))
                for (int i = 0; i < runs; ++i) {
                    QString r;
                    const double ms = runOursOnce(language, textOf(c, language), r);
                    std::printf("%-30s %10.1f ms  %s\n", c.name, ms, qPrintable(r));
                }
        return 0;
    }
    // Debian's interpreters, also when another python3 comes first on the PATH.
    auto installed = [](const char* path, const char* name) {
        return QFileInfo::exists(QString::fromLatin1(path)) ? QString::fromLatin1(path) : QString::fromLatin1(name);
    };
    const QString lua = installed("/usr/bin/lua5.4", "lua5.4");
    const QString python = installed("/usr/bin/python3", "python3");
    const QString luajit = QFileInfo::exists(QStringLiteral("/usr/bin/luajit")) ? QStringLiteral("/usr/bin/luajit") : QString();
    const QString node = QFileInfo::exists(QStringLiteral("/usr/bin/nodejs")) ? QStringLiteral("/usr/bin/nodejs")
        : QFileInfo::exists(QStringLiteral("/usr/bin/node"))                 ? QStringLiteral("/usr/bin/node")
                                                                              : QString();
    const QStringList ours = { QStringLiteral("DelphiScript"), QStringLiteral("VBScript"), QStringLiteral("JavaScript") };
    constexpr size_t Delphi = 0, VB = 1, JS = 2;
    QTemporaryDir dir;
    // Each program is loaded once and run Rounds times; the best time is printed. LuaJIT
    // speaks Lua 5.1, which has no integer division operator: the sort's "//" is spelt
    // with math.floor there.
    auto luaProgram = [](QString body, bool luajit) {
        if (luajit)
            body.replace(QStringLiteral("a[(lo + hi) // 2]"), QStringLiteral("a[math.floor((lo + hi) / 2)]"));
        return QStringLiteral("local chunk = assert(load([==[\n%1\n]==]))\nlocal best = math.huge\n"
                              "for rep = 1, %2 do\n  local t0 = os.clock()\n  chunk()\n  best = math.min(best, (os.clock() - t0) * 1000)\nend\n"
                              "print(best)\nprint(tostring(R))\n")
            .arg(body)
            .arg(Rounds);
    };
    auto pyProgram = [](const QString& body) {
        return QStringLiteral("import time, sys\nsys.setrecursionlimit(100000)\ncode = compile(r'''\n%1\n''', 'bench', 'exec')\nbest = float('inf')\n"
                              "for rep in range(%2):\n    g = {}\n    t0 = time.process_time()\n    exec(code, g)\n"
                              "    best = min(best, (time.process_time() - t0) * 1000)\nprint(best)\nprint(g['R'])\n")
            .arg(body)
            .arg(Rounds);
    };
    // Node: the case runs as a function body, so that its variables are local to it as ours
    // are to their script.
    auto nodeProgram = [](const QString& body) {
        return QString::fromUtf8(nodeCounter)
            + QStringLiteral("var run = function () {\n%1\nreturn R;\n};\nvar best = Infinity, R;\n"
                             "for (var rep = 0; rep < %2; rep++) {\n  var t0 = process.cpuUsage();\n  R = run();\n  var d = process.cpuUsage(t0);\n"
                             "  best = Math.min(best, (d.user + d.system) / 1000);\n}\nconsole.log(best);\nconsole.log(String(R));\n")
                  .arg(body)
                  .arg(Rounds);
    };
    QString header = QStringLiteral("%1").arg(QStringLiteral("benchmark"), -30);
    for (const QString& l : ours)
        header += QStringLiteral("%1").arg(l.left(10) + QStringLiteral(" ms"), 14);
    header += QStringLiteral("%1").arg(QStringLiteral("Lua ms"), 10);
    if (!luajit.isEmpty())
        header += QStringLiteral("%1").arg(QStringLiteral("LuaJIT-i ms"), 12);
    header += QStringLiteral("%1").arg(QStringLiteral("Python ms"), 11);
    if (!node.isEmpty())
        header += QStringLiteral("%1").arg(QStringLiteral("Node ms"), 10);
    for (const QString& l : ours)
        header += QStringLiteral("%1%2").arg(l.left(2) + QStringLiteral("/Lua"), 8).arg(l.left(2) + QStringLiteral("/Py"), 7);
    if (!luajit.isEmpty())
        header += QStringLiteral("%1").arg(QStringLiteral("LJ/Lua"), 8);
    header += QStringLiteral("%1").arg(QStringLiteral("Ja/De"), 7);
    std::printf("%s\n", qPrintable(header));
    std::vector<double> logSum(size_t(ours.size()), 0.0);
    std::vector<int> counted(size_t(ours.size()), 0);
    // The worst ratio against a goal's reference, and on which program.
    struct Worst {
        double ratio = 0;
        QString where;
        void take(double r, const char* name)
        {
            if (!(r <= ratio)) {
                ratio = r;
                where = QString::fromLatin1(name);
            }
        }
    };
    std::vector<Worst> worstToLua(size_t(ours.size())), worstString(size_t(ours.size()));
    Worst worstJsToDelphi, worstVbToDelphi;
    const QString self = QCoreApplication::applicationFilePath();
    for (const Case& c : cases) {
        std::vector<Line> lines(size_t(ours.size()));
        QString rl, rj, rp, rn;
        double l = INFINITY, j = INFINITY, p = INFINITY, n = INFINITY;
        // The languages take turns, each pass in fresh processes, so that a busy spell of
        // the machine or a slow processor hits all of them alike.
        for (int pass = 0; pass < Passes; ++pass) {
            for (qsizetype k = 0; k < ours.size(); ++k) {
                Line& line = lines[size_t(k)];
                line.language = ours[k];
                if (!textOf(c, ours[k])) {
                    line.ms = std::nan("");
                    continue;
                }
                line.ms = std::min(line.ms, runProcess(self, { QStringLiteral("--case"), QString::number(&c - cases), ours[k] }, line.result));
            }
            l = std::min(l, runExternal(lua, dir.filePath("b.lua"), luaProgram(QString::fromUtf8(c.lua), false), rl));
            if (!luajit.isEmpty()) {
                QFile out(dir.filePath("j.lua"));
                out.open(QIODevice::WriteOnly | QIODevice::Truncate);
                out.write(luaProgram(QString::fromUtf8(c.lua), true).toUtf8());
                out.close();
                j = std::min(j, runProcess(luajit, { QStringLiteral("-joff"), out.fileName() }, rj));
            }
            p = std::min(p, runExternal(python, dir.filePath("b.py"), pyProgram(QString::fromUtf8(c.python)), rp));
            if (!node.isEmpty())
                n = std::min(n, runExternal(node, dir.filePath("b.js"), nodeProgram(QString::fromUtf8(c.js)), rn));
        }
        QString row = QStringLiteral("%1").arg(QString::fromLatin1(c.name), -30);
        for (const Line& line : lines)
            row += QStringLiteral("%1").arg(line.ms, 14, 'f', 1);
        row += QStringLiteral("%1").arg(l, 10, 'f', 1);
        if (!luajit.isEmpty())
            row += QStringLiteral("%1").arg(j, 12, 'f', 1);
        row += QStringLiteral("%1").arg(p, 11, 'f', 1);
        if (!node.isEmpty())
            row += QStringLiteral("%1").arg(n, 10, 'f', 1);
        QStringList differ;
        for (size_t k = 0; k < lines.size(); ++k) {
            const double toLua = lines[k].ms / l, toPy = lines[k].ms / p;
            row += QStringLiteral("%1%2").arg(toLua, 8, 'f', 2).arg(toPy, 7, 'f', 2);
            if (std::isfinite(toLua)) {
                logSum[k] += std::log(toLua);
                ++counted[k];
                if (lines[k].result != rl)
                    differ << lines[k].language + QStringLiteral(" ") + lines[k].result;
                if (c.stringBuilding)
                    worstString[k].take(toPy, c.name);
                else
                    worstToLua[k].take(toLua, c.name);
            }
        }
        if (!luajit.isEmpty())
            row += QStringLiteral("%1").arg(j / l, 8, 'f', 2);
        row += QStringLiteral("%1").arg(lines[JS].ms / lines[Delphi].ms, 7, 'f', 2);
        worstJsToDelphi.take(lines[JS].ms / lines[Delphi].ms, c.name);
        worstVbToDelphi.take(lines[VB].ms / lines[Delphi].ms, c.name);
        if (!differ.isEmpty())
            row += QStringLiteral("  (results differ from Lua's %1: %2)").arg(rl, differ.join(QStringLiteral(", ")));
        std::printf("%s\n", qPrintable(row));
    }
    for (qsizetype k = 0; k < ours.size(); ++k) {
        const double geo = counted[size_t(k)] ? std::exp(logSum[size_t(k)] / counted[size_t(k)]) : 0;
        std::printf("geometric mean %s/Lua: %.2f\n", qPrintable(ours[k]), geo);
    }
    auto goal = [](const QString& what, const Worst& w, double bound) {
        std::printf("goal %-56s %-7s (worst %.2f, %s)\n", qPrintable(what), w.ratio <= bound ? "met" : "NOT MET", w.ratio,
                    qPrintable(w.where));
    };
    for (qsizetype k = 0; k < ours.size(); ++k) {
        goal(QStringLiteral("%1: every program <= 1.50 x Lua 5.4").arg(ours[k]), worstToLua[size_t(k)], 1.5);
        goal(QStringLiteral("%1: string building <= 1.00 x Python").arg(ours[k]), worstString[size_t(k)], 1.0);
    }
    goal(QStringLiteral("JavaScript <= 1.20 x DelphiScript on every program"), worstJsToDelphi, 1.2);
    goal(QStringLiteral("VBScript <= 1.30 x DelphiScript on every program"), worstVbToDelphi, 1.3);
    if (luajit.isEmpty())
        std::printf("LuaJIT is not installed (./dev deps): its interpreter's column is left out\n");
    return 0;
}

#include "script_bench.moc"
