#pragma once
// Where each line of a text starts, found once, so that the outline services can take the
// text of many lines without scanning the text again for each one.

#include <QString>

#include <vector>

namespace vmo::script {

class LineIndex {
public:
    explicit LineIndex(const QString& text) : m_text(text)
    {
        m_starts.push_back(0);
        for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1))
            m_starts.push_back(i + 1);
    }

    // The 1-based line without its line feed; empty past the end.
    QStringView line(int number) const
    {
        if (number < 1 || size_t(number) > m_starts.size())
            return {};
        const qsizetype start = m_starts[size_t(number) - 1];
        const qsizetype end = size_t(number) < m_starts.size() ? m_starts[size_t(number)] - 1 : m_text.size();
        return QStringView(m_text).mid(start, end - start);
    }

private:
    const QString& m_text;
    std::vector<qsizetype> m_starts;
};

} // namespace vmo::script
