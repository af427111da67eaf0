// Syntax schemes: the installed schemes read back as written, faults are named with their
// lines, and the tokenizer gives each language's tokens their classes.

#include "ide/editor/member_path.h"
#include "ide/editor/scheme_store.h"
#include "ide/editor/scheme_tokenizer.h"
#include "ide/editor/syntax_scheme.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vmo::ide {
namespace {

struct TokenCase {
    const char* language;
    const char* line;
    int state;           // the state the line starts in
    const char* token;   // the text of one span
    TokenClass cls;      // its class
    int endState;        // the state after the line
};

QString spanText(const QString& line, const TokenSpan& s)
{
    return line.mid(s.start, s.length);
}

TEST(SchemeTokenizer, EachLanguageGivesItsTokensTheirClasses)
{
    // The rows come in contrasts. A doubled quote, or in JavaScript a backslash, keeps a string in
    // one span. An unclosed string ends with its line and leaves state 0, unlike an unclosed
    // comment. "BEGIN" is a keyword in DelphiScript but "IF" is a plain name in JavaScript, where
    // case counts. "remark" must not be taken for "Rem" with text behind it. The end state belongs
    // to the whole line, so the row that looks for "0x1F" still ends in 1.
    const TokenCase cases[] = {
        { "DelphiScript", "  Сумма := Количество * 2;", 0, "Сумма", tcIdentifier, 0 },
        { "DelphiScript", "BEGIN x := 1 END", 0, "BEGIN", tcKeyword, 0 },
        { "DelphiScript", "s := 'it''s'; // note", 0, "'it''s'", tcString, 0 },
        { "DelphiScript", "s := 'it''s'; // note", 0, "// note", tcComment, 0 },
        { "DelphiScript", "{$R+} x", 0, "{$R+}", tcDirective, 0 },
        { "DelphiScript", "x := 1; { open", 0, "{ open", tcComment, 2 },
        { "DelphiScript", "still } y := 2", 2, "still }", tcComment, 0 },
        { "DelphiScript", "(* a *) z", 0, "(* a *)", tcComment, 0 },
        { "DelphiScript", "c := #13#10;", 0, "#13", tcString, 0 },
        { "DelphiScript", "n := $FF + 1.5e2;", 0, "$FF", tcNumber, 0 },
        { "DelphiScript", "n := $FF + 1.5e2;", 0, "1.5e2", tcNumber, 0 },
        { "DelphiScript", "ShowMessage(IntToStr(n))", 0, "IntToStr", tcType, 0 },
        { "DelphiScript", "s := 'open", 0, "'open", tcString, 0 },
        { "VBScript", "Rem a remark", 0, "Rem a remark", tcComment, 0 },
        { "VBScript", "x = 1 ' note", 0, "' note", tcComment, 0 },
        { "VBScript", "s = \"say \"\"hi\"\"\"", 0, "\"say \"\"hi\"\"\"", tcString, 0 },
        { "VBScript", "n = &HFF", 0, "&HFF", tcNumber, 0 },
        { "VBScript", "remark = 1", 0, "remark", tcIdentifier, 0 },
        { "VBScript", "If x Then", 0, "Then", tcKeyword, 0 },
        { "JavaScript", "var s = \"a\\\"b\";", 0, "\"a\\\"b\"", tcString, 0 },
        { "JavaScript", "x = 0x1F; /* a", 0, "/* a", tcComment, 1 },
        { "JavaScript", "b */ y", 1, "b */", tcComment, 0 },
        { "JavaScript", "x = 0x1F; /* a", 0, "0x1F", tcNumber, 1 },
        { "JavaScript", "IF (x) {}", 0, "IF", tcIdentifier, 0 },
        { "JavaScript", "if (x) {}", 0, "if", tcKeyword, 0 },
    };
    for (const TokenCase& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        // The built-in scheme is used, so the result does not depend on scheme files on the disk.
        const SyntaxScheme scheme = SchemeStore::defaultScheme(QString::fromLatin1(c.language));
        const SchemeTokenizer tokenizer(scheme);
        std::vector<TokenSpan> spans;
        const int end = tokenizer.tokenizeLine(line, c.state, spans);
        SCOPED_TRACE(std::string(c.language) + ": " + c.line);
        EXPECT_EQ(end, c.endState);
        // The first span with exactly this text is taken. A token cut too long or too short is
        // therefore reported as missing, not as one of the wrong class.
        const auto it = std::find_if(spans.begin(), spans.end(), [&](const TokenSpan& s) { return spanText(line, s) == QString::fromUtf8(c.token); });
        ASSERT_NE(it, spans.end()) << "no span " << c.token;
        EXPECT_EQ(int(it->cls), int(c.cls)) << c.token;
        // Gaps between spans are allowed, overlaps are not. Counting from 1 lets each span be
        // compared with the one before it, and skips the loop when there are fewer than two.
        for (size_t i = 1; i < spans.size(); ++i)
            EXPECT_LE(spans[i - 1].start + spans[i - 1].length, spans[i].start) << "spans overlap";
    }
}

TEST(MemberPath, TheNamesBeforeTheCaretThroughCallsStringsAndComments)
{
    // Arguments and indexes are passed over whole, so "Grid.Items[Index(1)].Caption." gives
    // Grid.Items.Caption without Index. Brackets inside a string must not count: in
    // "FieldByName('A).(')" they would spoil the balance, which is why the path needs the
    // language's tokenizer. A string before the full stop, or a closing bracket with no opening
    // one, gives no path at all.
    const struct {
        const char* language;
        const char* line; // "|" is the caret
        const char* path; // the names, joined by full stops; "" for none
    } cases[] = {
        { "DelphiScript", "  Data.Goods.|", "Data.Goods" },
        { "DelphiScript", "  x := Data.Goods.Fi|", "Data.Goods" },
        { "DelphiScript", "  Data.|Goods", "Data" },
        { "DelphiScript", "  Data|", "" },
        { "DelphiScript", "  Data |", "" },
        { "DelphiScript", "Data.Goods.FieldByName('A).(').|", "Data.Goods.FieldByName" },
        { "DelphiScript", "Grid.Items[Index(1)].Caption.|", "Grid.Items.Caption" },
        { "DelphiScript", "{ Data. } Goods.|", "Goods" },
        { "DelphiScript", "'Data'.|", "" },
        { "DelphiScript", "x := Foo).|", "" },
        { "DelphiScript", "Data . Goods .|", "Data.Goods" },
        { "VBScript", "Set r = Data.Goods.|", "Data.Goods" },
        { "VBScript", "x = \"Data.\" & Goods.|", "Goods" },
        { "JavaScript", "var n = data.goods.fieldByName(\")\").|", "data.goods.fieldByName" },
        { "JavaScript", "x = /* a. */ y.|", "y" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.line);
        QString line = QString::fromUtf8(c.line);
        // Taking the marker out leaves the text before it alone, so its index serves as the caret.
        // "  Data.|Goods" has it at 7, and the line becomes "  Data.Goods" with the caret still
        // between the full stop and Goods.
        const int caret = int(line.indexOf(u'|'));
        line.remove(caret, 1);
        const SchemeTokenizer tokenizer(SchemeStore::defaultScheme(QString::fromLatin1(c.language)));
        // An empty path joins to an empty string, which is what the rows without names expect.
        EXPECT_EQ(memberPathBefore(line, caret, tokenizer).join(u'.'), QString::fromLatin1(c.path));
    }
}

TEST(SyntaxSchemeFile, InstalledSchemesReadBackAsWritten)
{
    const SchemeStore store;
    for (const char* language : { "DelphiScript", "VBScript", "JavaScript" }) {
        SCOPED_TRACE(language);
        const QString file = SchemeStore::defaultFileName(QString::fromLatin1(language));
        const LoadedScheme loaded = store.load(file, QString::fromLatin1(language));
        // An empty path means that no file was found. The test stops here for that language set,
        // since the comparisons below would then say nothing about an installed file.
        ASSERT_FALSE(loaded.path.isEmpty()) << "installed scheme " << file.toStdString() << " not found in " << store.installedDir().toStdString();
        EXPECT_TRUE(loaded.problems.isEmpty()) << loaded.problems.join('\n').toStdString();
        // Without this check two schemes that are both empty would pass as equal below.
        EXPECT_FALSE(loaded.scheme.keywords.isEmpty());
        // The same scheme exists twice, as a file and in the code, and a change to one must be
        // made to the other or this fails.
        EXPECT_EQ(loaded.scheme, SchemeStore::defaultScheme(QString::fromLatin1(language))) << "the built-in copy differs from the installed file";
        SyntaxScheme again;
        std::vector<SchemeProblem> problems;
        EXPECT_TRUE(parseScheme(writeScheme(loaded.scheme), again, &problems));
        EXPECT_EQ(again, loaded.scheme);
    }
}

TEST(SyntaxSchemeFile, FaultsAreNamedWithTheirLines)
{
    struct Case {
        const char* text;
        int line;
        const char* words;
    };
    const Case cases[] = {
        { "[Scheme]\nName = X\n[Nonsense]\n", 3, "unknown section" },
        { "[Scheme\nName = X\n", 1, "must end with ']'" },
        { "Name = X\n", 1, "outside any section" },
        { "[Scheme]\nName = X\nFontSize = huge\n", 3, "FontSize" },
        { "[Scheme]\n\n[Style Keyword]\nForeground = #zzzzzz\n", 4, "Foreground" },
        { "[Scheme]\njust words\n", 2, "key = value" },
        { "[Syntax]\nColour = red\n", 2, "unknown key" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SyntaxScheme s;
        std::vector<SchemeProblem> problems;
        EXPECT_FALSE(parseScheme(QByteArray(c.text), s, &problems));
        ASSERT_FALSE(problems.empty());
        // Only the first problem is compared; others that follow from the same fault do not
        // disturb the test.
        EXPECT_EQ(problems.front().line, c.line);
        EXPECT_TRUE(problems.front().message.contains(QString::fromUtf8(c.words))) << problems.front().message.toStdString();
    }
}

TEST(SchemeStoreFiles, AUserSchemeWinsAndAFaultyOneFallsBackToTheDefault)
{
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    const SchemeStore store(SchemeStore::defaultInstalledDir(), user.path());
    // The user's scheme has to differ from the default, or loading the installed file by mistake
    // would pass. Bold is turned over, not set, so that it differs whatever the default holds.
    SyntaxScheme mine = SchemeStore::defaultScheme(QStringLiteral("DelphiScript"));
    mine.paper = QColor(0x10, 0x20, 0x30);
    mine.styles[tcKeyword].bold = !mine.styles[tcKeyword].bold;
    const QString written = store.save(QStringLiteral("delphiscript.sch"), mine);
    EXPECT_TRUE(written.startsWith(user.path()));
    LoadedScheme loaded = store.load(QStringLiteral("delphiscript.sch"), QStringLiteral("DelphiScript"));
    EXPECT_EQ(loaded.path, written);
    EXPECT_EQ(loaded.scheme, mine);

    QFile bad(user.filePath(QStringLiteral("delphiscript.sch")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("[Scheme]\nName = Broken\n[Style Keyword]\nBold = perhaps\n");
    bad.close();
    loaded = store.load(QStringLiteral("delphiscript.sch"), QStringLiteral("DelphiScript"));
    EXPECT_TRUE(loaded.fellBack);
    ASSERT_EQ(loaded.problems.size(), 1);
    EXPECT_TRUE(loaded.problems.front().contains(QStringLiteral("строка 4"))) << loaded.problems.front().toStdString();
    // Nothing of the broken file is kept, not even its name, which was read before the fault.
    EXPECT_EQ(loaded.scheme, SchemeStore::defaultScheme(QStringLiteral("DelphiScript")));

    // These names lead out of the folder, are absolute, have another extension or have nothing
    // before it. Each must give an empty path.
    for (const char* name : { "../delphiscript.sch", "/etc/passwd", "delphiscript.txt", ".sch" })
        EXPECT_TRUE(store.pathOf(QString::fromLatin1(name)).isEmpty()) << name;
}

} // namespace
} // namespace vmo::ide
