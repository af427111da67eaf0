/*
 * Stands in for a user: questions get answers fixed in the environment, and messages, prompts and
 * reports leave a line on the standard error stream. The same events are appended to a transcript
 * as one JSON object a line, if a path is set. The environment is read once, in the constructor,
 * so the answers stay the same for the object's life.
 */
#include "fiscalole/server/headless_interaction.h"

#include "fiscalole/core/report_grid.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace vmo::fiscal {

// Anything but "yes" in any letter case, an unset variable included, answers no.
HeadlessInteraction::HeadlessInteraction()
    : m_transcript(qEnvironmentVariable("VELMORA_UI_TRANSCRIPT"))
    , m_yes(qEnvironmentVariable("VELMORA_UI_YESNO").compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
{
    // A variable that is set but empty is an empty answer; only an unset one counts as cancelled.
    if (qEnvironmentVariableIsSet("VELMORA_UI_INPUT"))
        m_input = qEnvironmentVariable("VELMORA_UI_INPUT");
}

void HeadlessInteraction::record(const QJsonObject& entry) const
{
    if (m_transcript.isEmpty())
        return;
    // Opened and closed for each entry, so earlier entries are already handed over if the program
    // stops. A file that cannot be opened is skipped without a message.
    QFile f(m_transcript);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

void HeadlessInteraction::showMessage(const QString& title, const QString& text, Icon icon)
{
    // A carriage return would send a terminal back to the start of the line; the transcript keeps
    // the text unchanged.
    std::fprintf(stderr, "fiscalole: %s: %s\n", qPrintable(title),
        qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
    record({ { QStringLiteral("kind"), QStringLiteral("message") }, { QStringLiteral("title"), title },
        { QStringLiteral("text"), text }, { QStringLiteral("error"), icon == Icon::Error } });
}

bool HeadlessInteraction::askYesNo(const QString& title, const QString& question)
{
    std::fprintf(
        stderr, "fiscalole: %s: %s -> %s\n", qPrintable(title), qPrintable(question), m_yes ? "yes" : "no");
    record({ { QStringLiteral("kind"), QStringLiteral("question") }, { QStringLiteral("text"), question },
        { QStringLiteral("answer"), m_yes } });
    return m_yes;
}

// Both records tell only whether there was an answer, not its value, which may be a PIN.
std::optional<QString> HeadlessInteraction::askText(
    const QString& title, const QString& prompt, const QString&, bool)
{
    std::fprintf(stderr, "fiscalole: %s: %s -> %s\n", qPrintable(title), qPrintable(prompt),
        m_input ? "answered" : "cancelled");
    record({ { QStringLiteral("kind"), QStringLiteral("input") }, { QStringLiteral("text"), prompt },
        { QStringLiteral("answered"), bool(m_input) } });
    return m_input;
}

void HeadlessInteraction::showProgress(const ProgressState&)
{
}

void HeadlessInteraction::showReport(const ReportGrid& grid)
{
    QJsonArray rows;
    for (const GridRow& r : grid.rows()) {
        // Category rows are not listed themselves; their caption is copied to the rows below them
        // through `parent`, an index into the same list. A negative index gives an empty category.
        if (r.isCategory)
            continue;
        const QString category = r.parent >= 0 ? grid.rows()[size_t(r.parent)].caption : QString();
        rows.append(QJsonObject { { QStringLiteral("category"), category },
            { QStringLiteral("caption"), r.caption }, { QStringLiteral("name"), r.rowName },
            { QStringLiteral("value"), QJsonValue::fromVariant(r.value) } });
    }
    std::fprintf(
        stderr, "fiscalole: report \"%s\" with %d rows\n", qPrintable(grid.caption), int(rows.size()));
    record({ { QStringLiteral("kind"), QStringLiteral("report") },
        { QStringLiteral("caption"), grid.caption }, { QStringLiteral("rows"), rows } });
}

} // namespace vmo::fiscal
