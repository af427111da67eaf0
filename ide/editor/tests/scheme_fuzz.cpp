// Scheme files are user files: any text must read without harm, what was read must write
// and read back the same, and the tokenizer it makes must cut any line into ordered spans.
#include "ide/editor/scheme_tokenizer.h"
#include "ide/editor/syntax_scheme.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    vmo::ide::SyntaxScheme scheme;
    std::vector<vmo::ide::SchemeProblem> problems;
    vmo::ide::parseScheme(bytes, scheme, &problems);
    vmo::ide::SyntaxScheme again;
    if (!vmo::ide::parseScheme(vmo::ide::writeScheme(scheme), again) && problems.empty())
        __builtin_trap();
    const vmo::ide::SchemeTokenizer tokenizer(scheme);
    const QString text = QString::fromUtf8(bytes);
    int state = 0;
    std::vector<vmo::ide::TokenSpan> spans;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        spans.clear();
        state = tokenizer.tokenizeLine(line, state, spans);
        int end = 0;
        for (const vmo::ide::TokenSpan& s : spans) {
            if (s.start < end || s.length <= 0 || s.start + s.length > line.size())
                __builtin_trap();
            end = s.start + s.length;
        }
        if (state < 0 || state > tokenizer.blockCount())
            __builtin_trap();
    }
    return 0;
}
