#pragma once
// The script editor's one lexer: it colours any script language by a syntax scheme. Style
// numbers are the token classes; the state at the end of each line is kept in Scintilla's
// line state, so styling restarts at any line without reading the text before it.

#include "ide/editor/scheme_tokenizer.h"
#include "ide/editor/syntax_scheme.h"

#include <Qsci/qscilexercustom.h>

#include <memory>
#include <vector>

namespace vmo::ide {

class SchemeLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    explicit SchemeLexer(const SyntaxScheme& scheme, QObject* parent = nullptr);
    ~SchemeLexer() override;

    const SyntaxScheme& scheme() const { return m_scheme; }
    // Takes another scheme: colours, fonts and rules; the text is styled again.
    void setScheme(const SyntaxScheme& scheme);
    const SchemeTokenizer& tokenizer() const { return *m_tokenizer; }

    const char* language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    bool caseSensitive() const override;
    void styleText(int start, int end) override;

private:
    void applyStyles();

    SyntaxScheme m_scheme;
    std::unique_ptr<SchemeTokenizer> m_tokenizer;
    QByteArray m_language;
    std::vector<TokenSpan> m_spans;
    std::vector<int> m_bytes;
    QByteArray m_line;
};

} // namespace vmo::ide
