/*
 * Reads tab-separated text tables from the resources, turns them into rows for one form class and
 * writes one language's column into a form. The first request reads both tables, and the rows of
 * each class are then kept in a cache. A class with rows in the document table uses those alone;
 * otherwise its rows are Tfrmtreeguide's, changed by the differences listed under its own name.
 * Writing goes through the class registry for plain properties and through the string list for
 * combo entries, and whatever cannot be found is passed over silently.
 */
#include "templates/texts/guide_texts.h"

#include "templates/member_access.h"

#include "platform/rtti/registration.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/component.h"
#include "platform/vcl/strings.h"

#include <QFile>
#include <QHash>

namespace vmo::templates {

namespace {

struct RawRow {
    QString formClass;
    QString component;
    QString property;
    QStringList texts; // four, or "@skip" alone
};

// A resource that cannot be opened gives an empty table, so the forms simply keep the texts of
// their layouts.
std::vector<RawRow> readTable(const QString& resource)
{
    QFile file(resource);
    std::vector<RawRow> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QString all = QString::fromUtf8(file.readAll());
    for (const QString& line : all.split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList cols = line.split(u'\t'); // trailing blanks of texts stay
        // Three names and at least one further column: a "@skip" row has exactly four columns and
        // must pass. Whether all four languages are there is checked by the users of the rows.
        if (cols.size() < 4)
            continue;
        rows.push_back({ cols[0], cols[1], cols[2], cols.mid(3) });
    }
    return rows;
}

// The separator keeps the two names apart, so "ab" with "c" and "a" with "bc" give different keys.
// Lower case lets a class match a base row it spells differently.
QString key(const QString& component, const QString& property)
{
    return component.toLower() + u'\x1f' + property.toLower();
}

// Lays a class's differences over the base rows. A base row A, B, -, D with the difference =, X,
// =, - becomes A, X, none, none. A class without differences gets the base rows unchanged.
std::vector<TextRow> resolve(const std::vector<RawRow>& raw, const QString& formClass)
{
    const QString base = QStringLiteral("Tfrmtreeguide");
    std::vector<TextRow> rows;
    // Maps a key to its position in rows. Positions stay valid because nothing is erased while the
    // differences are read; skipped rows are only marked and left out at the end.
    QHash<QString, size_t> at;
    auto text = [](const QString& t) -> std::optional<QString> {
        if (t == QLatin1String("-"))
            return std::nullopt;
        return t;
    };
    for (const RawRow& r : raw) {
        if (r.formClass.compare(base, Qt::CaseInsensitive) != 0 || r.texts.size() < 4)
            continue;
        TextRow row { r.component, r.property, {} };
        for (int i = 0; i < 4; ++i)
            row.text[i] = text(r.texts[i]);
        at.insert(key(r.component, r.property), rows.size());
        rows.push_back(row);
    }
    if (formClass.compare(base, Qt::CaseInsensitive) == 0)
        return rows;
    std::vector<bool> dropped(rows.size(), false);
    for (const RawRow& r : raw) {
        if (r.formClass.compare(formClass, Qt::CaseInsensitive) != 0)
            continue;
        const QString k = key(r.component, r.property);
        const auto found = at.constFind(k);
        if (!r.texts.isEmpty() && r.texts[0] == QLatin1String("@skip")) {
            if (found != at.constEnd())
                dropped[*found] = true;
            continue;
        }
        if (r.texts.size() < 4)
            continue;
        if (found != at.constEnd()) {
            // The class's own spelling of the name; "=" keeps Tfrmtreeguide's text.
            TextRow& row = rows[*found];
            row.component = r.component;
            for (int i = 0; i < 4; ++i)
                if (r.texts[i] != QLatin1String("="))
                    row.text[i] = text(r.texts[i]);
        } else {
            // There is no base text to refer to here, so "=" means the same as a dash: the
            // property is left alone.
            TextRow row { r.component, r.property, {} };
            for (int i = 0; i < 4; ++i)
                row.text[i] = r.texts[i] == QLatin1String("=") ? std::nullopt : text(r.texts[i]);
            at.insert(k, rows.size());
            rows.push_back(row);
            // Keeps the marks as long as rows, so that a later "@skip" for this new row, and the
            // final copy, index within bounds.
            dropped.push_back(false);
        }
    }
    std::vector<TextRow> kept;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!dropped[i])
            kept.push_back(rows[i]);
    return kept;
}

// Sets a published property through the class registry; false when the class has none.
bool setProperty(QObject* object, const QString& name, const QString& value)
{
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassMember m = r.findMember(r.chain(object->metaObject()), name);
    if (m.kind != rtti::MemberKind::Property)
        return false;
    const auto* p = static_cast<const rtti::PropertyInfo*>(m.info);
    // A property without a setter is read-only and counts as not settable.
    if (!p->set)
        return false;
    p->set(object, Variant(value));
    return true;
}

// The list of a combo: its Items, or its Properties.Items.
vcl::Strings* comboItems(QObject* component)
{
    if (auto* items = qobject_cast<vcl::Strings*>(objectProperty(component, QStringLiteral("Items"))))
        return items;
    if (QObject* properties = objectProperty(component, QStringLiteral("Properties")))
        return qobject_cast<vcl::Strings*>(objectProperty(properties, QStringLiteral("Items")));
    return nullptr;
}

} // namespace

const std::vector<TextRow>& textRows(const QString& formClass)
{
    // Function statics: each table is read once, on the first call.
    static const std::vector<RawRow> raw = readTable(QStringLiteral(":/velmora/templates/reference_books.tsv"));
    // The document forms have tables of their own, complete for each class.
    static const std::vector<RawRow> documents = readTable(QStringLiteral(":/velmora/templates/documents.tsv"));
    // Keyed by the lower-case class name, so all spellings share one entry. Use the returned
    // reference before asking for another class, as an insertion can move the stored values.
    static QHash<QString, std::vector<TextRow>> cache;
    const QString k = formClass.toLower();
    auto it = cache.find(k);
    if (it != cache.end())
        return *it;
    std::vector<TextRow> own;
    for (const RawRow& r : documents) {
        if (r.formClass.compare(formClass, Qt::CaseInsensitive) != 0 || r.texts.size() < 4)
            continue;
        TextRow row { r.component, r.property, {} };
        for (int i = 0; i < 4; ++i)
            if (r.texts[i] != QLatin1String("-"))
                row.text[i] = r.texts[i];
        own.push_back(row);
    }
    return *cache.insert(k, own.empty() ? resolve(raw, formClass) : own);
}

void applyTexts(vcl::Component* form, const QString& formClass, int lang)
{
    // The range check also guards the index into the four-element text array below.
    if (!form || lang < 0 || lang > 3)
        return;
    for (const TextRow& row : textRows(formClass)) {
        const std::optional<QString>& text = row.text[lang];
        if (!text)
            continue;
        vcl::Component* c = form->findComponent(row.component);
        if (!c)
            continue;
        // The number after "entry " counts from zero. A number that does not parse, a component
        // without a list or an index past its end skips the row; an entry is replaced, never
        // added.
        if (row.property.startsWith(QLatin1String("entry "))) {
            bool ok = false;
            const int index = row.property.mid(6).toInt(&ok);
            vcl::Strings* items = comboItems(c);
            if (ok && items && index >= 0 && index < items->count())
                items->put(index, *text);
            continue;
        }
        setProperty(c, row.property, *text);
    }
}

} // namespace vmo::templates
