#pragma once
// Syntax schemes: how the script editor colours one script language. A scheme file
// ("*.sch", UTF-8) is a small INI text of our own:
//
//   ; comment
//   [Scheme]
//   Name = DelphiScript            the name the scheme dialog shows
//   Font = Monospace              font family and size of the editor
//   FontSize = 10
//   Paper = #ffffff               the editor's background
//   CaseSensitive = false         keywords compared with or without case
//   IdentifierChars = _           characters besides letters and digits in identifiers
//
//   [Syntax]
//   LineComment = //             one per line, repeatable
//   LineCommentWord = Rem         a keyword that starts a comment (VBScript)
//   BlockComment = { }           opener and closer, repeatable
//   Directive = {$ }             a block that is a compiler directive
//   String = '                   the quote characters
//   StringEscape = double         doubled quotes (double) or a backslash (backslash)
//   CharPrefix = #                #13 character codes (DelphiScript)
//   HexPrefix = $                 repeatable: $FF, &HFF, 0xFF
//
//   [Keywords]                    words, any number per line, any number of lines
//   [Types]                       a second word list (types, built-in routines)
//
//   [Style Keyword]               one section per token class (see TokenClass)
//   Foreground = #000080
//   Background = #ffffff          empty or absent: the paper
//   Bold = true
//   Italic = false
//   Underline = false
//
// Reading stops at nothing: every fault is collected with its line, so the caller can name
// the file and line and fall back to the default scheme.

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace vmo::ide {

enum TokenClass : uint8_t {
    tcDefault,
    tcComment,
    tcString,
    tcNumber,
    tcKeyword,
    tcType,
    tcIdentifier,
    tcOperator,
    tcDirective,
    TokenClassCount,
};

// "Default", "Comment", ... as section names write them ("Style Comment").
QString tokenClassName(TokenClass cls);
// The class of a name (ignoring case); false when there is none.
bool tokenClassFromName(const QString& name, TokenClass& cls);
// The names the scheme dialog shows ("Комментарий", ...).
QString tokenClassCaption(TokenClass cls);

struct TokenStyle {
    QColor foreground;       // invalid: the default class's
    QColor background;       // invalid: the paper
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const TokenStyle&) const = default;
};

enum class StringEscape { Doubled, Backslash };

struct SyntaxScheme {
    QString name;
    QString fontFamily = QStringLiteral("Monospace");
    int fontSize = 10;
    QColor paper = QColor(Qt::white);
    bool caseSensitive = false;
    QString identifierChars = QStringLiteral("_");

    QStringList lineComments;
    QStringList lineCommentWords;
    QList<QPair<QString, QString>> blockComments;
    QList<QPair<QString, QString>> directives;
    QString stringQuotes;
    StringEscape escape = StringEscape::Doubled;
    QString charPrefix;
    QStringList hexPrefixes;

    QStringList keywords;
    QStringList types;

    std::array<TokenStyle, TokenClassCount> styles {};

    bool operator==(const SyntaxScheme&) const = default;
};

struct SchemeProblem {
    int line = 0; // 1-based line of the scheme text
    QString message;
};

// Reads a scheme text. Faults are appended to problems (with their lines); what could be read
// is kept. True when there was no fault.
bool parseScheme(const QByteArray& text, SyntaxScheme& scheme, std::vector<SchemeProblem>* problems = nullptr);
// The text of a scheme: what parseScheme reads back as the same scheme.
QByteArray writeScheme(const SyntaxScheme& scheme);

// A scheme that colours nothing but comments and strings in black and grey: what a memo
// uses when no scheme can be read at all.
SyntaxScheme plainScheme();

} // namespace vmo::ide
