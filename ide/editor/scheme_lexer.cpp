/*
 * Colours the editor's text line by line from a syntax scheme. setScheme builds the tokenizer and
 * pushes colours and fonts into QScintilla, which then calls styleText for the ranges it needs.
 * styleText picks up the state stored for the line before, tokenizes whole lines, turns the UTF-16
 * spans into byte runs and stores the state each line ends in.
 */
#include "ide/editor/scheme_lexer.h"

#include <Qsci/qsciscintilla.h>

namespace vmo::ide {

SchemeLexer::SchemeLexer(const SyntaxScheme& scheme, QObject* parent) : QsciLexerCustom(parent)
{
    setScheme(scheme);
}

SchemeLexer::~SchemeLexer() = default;

// The scheme is stored first because the tokenizer and the styles are made from the stored copy.
// The old tokenizer is destroyed, so a reference from tokenizer() must not be kept across this
// call. During construction there is no editor yet and the restyling is skipped.
void SchemeLexer::setScheme(const SyntaxScheme& scheme)
{
    m_scheme = scheme;
    m_tokenizer = std::make_unique<SchemeTokenizer>(m_scheme);
    // Kept as a member because language() returns a pointer into it; the pointer holds until the
    // next scheme.
    m_language = m_scheme.name.isEmpty() ? QByteArray("Script") : m_scheme.name.toUtf8();
    applyStyles();
    if (QsciScintilla* ed = editor()) {
        // The line states of the old rules mean nothing to the new ones.
        ed->SendScintilla(QsciScintillaBase::SCI_CLEARDOCUMENTSTYLE);
        ed->recolor();
    }
}

// The values are set outright, not just offered as defaults, so that a change of scheme replaces
// those already in use.
void SchemeLexer::applyStyles()
{
    setDefaultFont(defaultFont(tcDefault));
    setDefaultPaper(m_scheme.paper);
    setDefaultColor(defaultColor(tcDefault));
    for (int s = 0; s < TokenClassCount; ++s) {
        setColor(defaultColor(s), s);
        setPaper(defaultPaper(s), s);
        setFont(defaultFont(s), s);
    }
}

const char* SchemeLexer::language() const
{
    return m_language.constData();
}

QString SchemeLexer::description(int style) const
{
    // QScintilla treats styles without a description as unused.
    return style >= 0 && style < TokenClassCount ? tokenClassName(TokenClass(style)) : QString();
}

// A class without a colour of its own takes the default text colour, and black if the scheme has
// none either.
QColor SchemeLexer::defaultColor(int style) const
{
    if (style < 0 || style >= TokenClassCount)
        return QsciLexerCustom::defaultColor(style);
    const QColor own = m_scheme.styles[size_t(style)].foreground;
    if (own.isValid())
        return own;
    const QColor text = m_scheme.styles[tcDefault].foreground;
    return text.isValid() ? text : QColor(Qt::black);
}

QColor SchemeLexer::defaultPaper(int style) const
{
    if (style < 0 || style >= TokenClassCount)
        return m_scheme.paper;
    const QColor own = m_scheme.styles[size_t(style)].background;
    return own.isValid() ? own : m_scheme.paper;
}

// Every class shares the scheme's family and size; only bold, italic and underline differ. A style
// outside the token classes gets the plain font.
QFont SchemeLexer::defaultFont(int style) const
{
    QFont f(m_scheme.fontFamily, m_scheme.fontSize);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    if (style >= 0 && style < TokenClassCount) {
        const TokenStyle& s = m_scheme.styles[size_t(style)];
        f.setBold(s.bold);
        f.setItalic(s.italic);
        f.setUnderline(s.underline);
    }
    return f;
}

bool SchemeLexer::caseSensitive() const
{
    return m_scheme.caseSensitive;
}

// Styling is widened to whole lines, since a state is known only at line ends. An end position at
// the very start of a line brings that line in too.
void SchemeLexer::styleText(int start, int end)
{
    QsciScintilla* ed = editor();
    if (!ed || end <= start)
        return;
    using Sci = QsciScintillaBase;
    const long docLength = ed->SendScintilla(Sci::SCI_GETLENGTH);
    const int firstLine = int(ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start)));
    const int lastLine = int(ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end)));
    int state = firstLine > 0 ? int(ed->SendScintilla(Sci::SCI_GETLINESTATE, static_cast<unsigned long>(firstLine - 1))) : 0;
    // A stored state the present tokenizer has no block for is read as 0.
    if (state < 0 || state > m_tokenizer->blockCount())
        state = 0;
    const long firstStart = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
    startStyling(int(firstStart));
    for (int line = firstLine; line <= lastLine; ++line) {
        const long lineStart = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const long contentEnd = ed->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        // The next line's start takes in the line break; the last line has none and runs to the
        // end of the document.
        const long nextStart = line + 1 < int(ed->SendScintilla(Sci::SCI_GETLINECOUNT))
            ? ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
            : docLength;
        const long length = contentEnd - lineStart;
        const char* bytes = length > 0
            ? reinterpret_cast<const char*>(ed->SendScintilla(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(lineStart), length))
            : "";
        // The pointer leads into Scintilla's own buffer, so the bytes are copied out at once.
        const QString text = QString::fromUtf8(bytes, length);
        // Byte offset of every UTF-16 position, for Scintilla's byte positions.
        m_bytes.assign(size_t(text.size()) + 1, 0);
        long offset = 0;
        // For an ASCII letter, a Cyrillic letter and a surrogate pair the offsets are 0, 1, 3, 3
        // and the end is 7. Both halves of a pair point at the same byte.
        for (qsizetype i = 0; i < text.size(); ++i) {
            m_bytes[size_t(i)] = int(offset);
            const char16_t u = text[i].unicode();
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                m_bytes[size_t(i + 1)] = int(offset);
                offset += 4;
                ++i;
            } else {
                offset += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
            }
        }
        m_bytes[size_t(text.size())] = int(offset);
        m_spans.clear();
        int endState = state;
        // Invalid bytes decode to replacement characters counted as three bytes each. A total that
        // differs from the real length means the offsets don't fit the buffer.
        if (offset == length) {
            endState = m_tokenizer->tokenizeLine(text, state, m_spans);
        } else {
            m_spans.clear(); // bytes that are not UTF-8: the line keeps the default style
            endState = 0;
        }
        // Scintilla styles onward from where the last run stopped, so the runs must add up to the
        // whole line. Spans at bytes 0 to 3 and 5 to 6 of an 8-byte line give runs of 3, 2, 1 and
        // 2, the gap and the tail in the default style.
        int at = 0;
        for (const TokenSpan& s : m_spans) {
            const int from = m_bytes[size_t(s.start)];
            const int to = m_bytes[size_t(s.start + s.length)];
            if (from > at)
                setStyling(from - at, tcDefault);
            setStyling(to - from, s.cls);
            at = to;
        }
        const int rest = int(nextStart - lineStart) - at;
        if (rest > 0)
            setStyling(rest, tcDefault);
        // Stored for a later call that starts on the next line, and handed on directly to the next
        // turn of this loop.
        ed->SendScintilla(Sci::SCI_SETLINESTATE, static_cast<unsigned long>(line), static_cast<long>(endState));
        state = endState;
    }
}

} // namespace vmo::ide
