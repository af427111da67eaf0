/*
 * Builds a tree of items in memory, from code or from an indented text, and writes it to a storage
 * file in one pass. The text is first cut into lines of tokens; a stack of open items then decides
 * which item each line belongs to, and the same setters that code uses are called on it. Default
 * names, scripts and forms are worked out when they are asked for or written, so a name may be
 * given after the form is left out. Faults in a description are thrown as DescriptionError, while
 * storage failures come back as an HRESULT.
 */
#include "framework/testing/app_file_builder.h"

#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/project/package_list.h"

#include "platform/storage/attribute_codec.h"
#include "platform/storage/stg_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vmo::kx::testing {

using namespace stg;

// For "frmOrders" and "TOrders" the middle line is "object frmOrders: TOrders". Both values go
// into one arg() call, so a "%2" inside the name is not replaced.
QByteArray minimalForm(const QString& name, const QString& className)
{
    return QStringLiteral("component-text 1\nobject %1: %2\nend\n").arg(name, className).toUtf8();
}

// ---- ItemBuilder ----

ItemBuilder::ItemBuilder(const Guid& kind, const QString& caption, bool bareStorage)
    : m_kind(kind)
    , m_caption(caption)
    , m_bare(bareStorage)
{
}

// Changes the stored "Name" and the object name in a default form; the sub-storage is still named
// by the caption.
ItemBuilder& ItemBuilder::name(const QString& n)
{
    m_name = n;
    return *this;
}

ItemBuilder& ItemBuilder::autoLoad(bool on)
{
    m_autoLoad = on;
    return *this;
}

// Replaces only the stored "Index", which otherwise is the position among the siblings. The item
// is not moved.
ItemBuilder& ItemBuilder::index(int i)
{
    m_index = i;
    return *this;
}

ItemBuilder& ItemBuilder::script(const QString& text)
{
    m_script = text;
    return *this;
}

// The bytes are kept as given and not parsed here; checkApplication() is what reads them.
ItemBuilder& ItemBuilder::form(const QByteArray& componentText)
{
    m_form = componentText;
    return *this;
}

// Wins over script(): the stream is left out even when a text was given.
ItemBuilder& ItemBuilder::noScript()
{
    m_noScript = true;
    return *this;
}

// Wins over form() in the same way.
ItemBuilder& ItemBuilder::noForm()
{
    m_noForm = true;
    return *this;
}

// One call leads to two things in the file: a line in "METAINFO" and an attribute stream of this
// name holding the value.
ItemBuilder& ItemBuilder::meta(const QString& name, const QString& description, const Variant& value)
{
    m_meta.push_back({ name, description, value });
    return *this;
}

// Appends without looking for an earlier entry of the same name. Entries are written in this
// order, and attributeValue() searches from the end to agree with that.
ItemBuilder& ItemBuilder::attribute(const QString& name, const Variant& value)
{
    m_attributes.emplace_back(name, value);
    return *this;
}

ItemBuilder& ItemBuilder::stream(const QString& name, const QByteArray& bytes)
{
    m_streams.emplace_back(name, bytes);
    return *this;
}

// Returns the child, not this item, so chained calls go down a level: add(folder).add(unit) puts
// the unit in the folder. The deque does not move existing elements when it grows at the end,
// which keeps earlier references good.
ItemBuilder& ItemBuilder::add(const Guid& kind, const QString& caption)
{
    return m_children.emplace_back(kind, caption);
}

ItemBuilder& ItemBuilder::storage(const Guid& clsid, const QString& caption)
{
    return m_children.emplace_back(clsid, caption, true);
}

// Has to give the same bytes as ItemWriter::write() stores, or the check would read something
// other than the file's form. Without a given form, an unknown kind or bare storage yields empty
// bytes.
QByteArray ItemBuilder::formText() const
{
    const TItemFactory* kind = m_bare ? nullptr : ProjectItemManager().GetItemFactory(m_kind);
    return m_form.value_or(kind ? minimalForm(itemName(), kind->VCLClass) : QByteArray());
}

// The same condition guards the "RCDATA" stream in ItemWriter::write(); change both together.
bool ItemBuilder::writesForm() const
{
    const TItemFactory* kind = m_bare ? nullptr : ProjectItemManager().GetItemFactory(m_kind);
    return kind && hasContent(kind->Contents, icVisual) && !m_noForm;
}

// Paired in the same way with the "SCRIPT" stream.
bool ItemBuilder::writesScript() const
{
    const TItemFactory* kind = m_bare ? nullptr : ProjectItemManager().GetItemFactory(m_kind);
    return kind && hasContent(kind->Contents, icCode) && !m_noScript;
}

// An empty argument leaves that source as it was, so the form and the script can be set by
// separate calls.
void ItemBuilder::setSources(const QString& form, const QString& script)
{
    if (!form.isEmpty())
        m_formSource = form;
    if (!script.isEmpty())
        m_scriptSource = script;
}

// The last value set wins, and names compare without case. Only entries made through attribute()
// are found, not the name, the index or meta values.
std::optional<Variant> ItemBuilder::attributeValue(const QString& name) const
{
    for (auto it = m_attributes.rbegin(); it != m_attributes.rend(); ++it)
        if (it->first.compare(name, Qt::CaseInsensitive) == 0)
            return it->second;
    return std::nullopt;
}

// ---- writing ----

namespace {

// Structured storage expects child streams and storages to be opened for exclusive use.
constexpr uint32_t ReadWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// STGM_CREATE replaces a stream that already has this name, which lets later writes override
// earlier ones.
HRESULT writeStream(Storage& storage, const QString& name, const QByteArray& bytes)
{
    StreamPtr s;
    HRESULT hr = storage.CreateStream(name, ReadWrite | STGM_CREATE, s);
    if (Succeeded(hr))
        hr = s->Write(bytes);
    return hr;
}

// A value that cannot be encoded returns its error before a stream is created.
HRESULT writeAttribute(Storage& storage, const QString& name, const Variant& value)
{
    QByteArray bytes;
    const HRESULT hr = encodeAttribute(value, bytes);
    return Failed(hr) ? hr : writeStream(storage, name, bytes);
}

// Runs the step only while all is well, otherwise hands the earlier error on. A chain of calls
// thus stops working at the first failure and returns that one.
template <class F>
HRESULT each(HRESULT hr, F&& step)
{
    return Failed(hr) ? hr : step();
}

} // namespace

// A friend of ItemBuilder, so it reads the private fields, including which values were never
// given.
class ItemWriter {
public:
    // Writes one item and then, by recursion, its children. The position is the place among the
    // siblings and becomes the default "Index"; the root gets -1.
    static HRESULT write(Storage& storage, const ItemBuilder& b, int position, bool isRoot)
    {
        HRESULT hr = storage.SetClass(b.m_kind);
        const TItemFactory* kind = b.m_bare ? nullptr : ProjectItemManager().GetItemFactory(b.m_kind);
        const TItemContents contents = kind ? kind->Contents : 0;
        const QString name = b.m_name.value_or(b.m_caption);
        // A bare storage gets just its class id, the explicit attributes and streams, and its
        // children.
        if (!b.m_bare) {
            hr = each(hr, [&] { return writeAttribute(storage, QStringLiteral("Name"), Variant(name)); });
            hr = each(hr, [&] { return writeAttribute(storage, QStringLiteral("AutoLoad"), Variant(b.m_autoLoad)); });
            hr = each(hr, [&] { return writeAttribute(storage, QStringLiteral("Index"), Variant(b.m_index.value_or(position))); });
            // A child's caption is kept as the name of its sub-storage; the root has no such name
            // and needs an attribute.
            if (isRoot)
                hr = each(hr, [&] { return writeAttribute(storage, QStringLiteral("Caption"), Variant(b.m_caption)); });
            if (hasContent(contents, icCode) && !b.m_noScript)
                hr = each(hr, [&] { return writeStream(storage, QStringLiteral("SCRIPT"), encodeStoredText(b.m_script.value_or(QString()))); });
            if (hasContent(contents, icVisual) && !b.m_noForm)
                hr = each(hr, [&] {
                    return writeStream(storage, QStringLiteral("RCDATA"), b.m_form.value_or(minimalForm(name, kind->VCLClass)));
                });
            if (!b.m_meta.empty()) {
                // Each entry is "NAME=DESCRIPTION", or the name alone when there is no
                // description. The value goes into its own attribute below.
                QStringList lines;
                for (const auto& m : b.m_meta)
                    lines << (m.description.isEmpty() ? m.name : m.name + u'=' + m.description);
                hr = each(hr, [&] { return writeAttribute(storage, QStringLiteral("METAINFO"), Variant(joinTextLines(lines))); });
                for (const auto& m : b.m_meta)
                    hr = each(hr, [&] { return writeAttribute(storage, m.name, m.value); });
            }
        }
        // Comes after the standard attributes, so an explicit "Caption" on the root replaces the
        // one written above.
        for (const auto& [n, v] : b.m_attributes)
            hr = each(hr, [&] { return writeAttribute(storage, n, v); });
        for (const auto& [n, bytes] : b.m_streams)
            hr = each(hr, [&] { return writeStream(storage, n, bytes); });
        // Bare storages are counted too: for a form, a bare storage and a unit, the form gets
        // index 0 and the unit 2.
        int i = 0;
        for (const ItemBuilder& c : b.m_children) {
            StoragePtr sub;
            // Unlike writeStream(), this does not pass STGM_CREATE, so a sibling with the same
            // caption is not replaced.
            hr = each(hr, [&] { return storage.CreateStorage(c.m_caption, ReadWrite, sub); });
            // The storage pointer is followed only if the creation above succeeded, because each()
            // skips this step otherwise.
            hr = each(hr, [&] { return write(*sub, c, i, false); });
            ++i;
        }
        return hr;
    }
};

AppFileBuilder::AppFileBuilder(const Guid& rootKind, const QString& caption)
    : m_root(rootKind, caption)
{
}

HRESULT AppFileBuilder::write(const QString& fileName) const
{
    StoragePtr root;
    HRESULT hr = StgUtils::CreateRootStorage(fileName, root, StgUtils::IfExists::Replace);
    if (Succeeded(hr))
        hr = ItemWriter::write(*root, m_root, -1, true);
    // Committed once, after the whole tree is written; a failed item returns its error without a
    // commit.
    if (Succeeded(hr))
        hr = root->Commit();
    return hr;
}

// ---- the text form ----

namespace {

// Numbers start at 1 and count blank and comment lines too, though those are not kept. The indent
// is in spaces.
struct Line {
    int number = 0;
    int indent = 0;
    QStringList tokens;
};

[[noreturn]] void fail(int line, const QString& what)
{
    throw DescriptionError(QStringLiteral("line %1: %2").arg(line).arg(what).toStdString());
}

// Words, "quoted text" (with \n \r \t \" \\) and "=" as tokens; "#" outside quotes ends the line.
QStringList tokenize(const QString& text, int lineNo)
{
    // The line meta Version "V" = 2 gives five tokens: meta, Version, marked V, = and 2. Spaces
    // around "=" are optional, as it also ends a word.
    QStringList out;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'#') {
            break;
        } else if (c == u'=') {
            out << QStringLiteral("=");
            ++i;
        } else if (c == u'"') {
            QString s;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                const QChar d = text[i++];
                if (d == u'"') {
                    closed = true;
                    break;
                }
                // A backslash at the very end has nothing to escape and is kept; the text then
                // fails as unterminated.
                if (d == u'\\' && i < text.size()) {
                    const QChar e = text[i++];
                    s += e == u'n' ? QChar(u'\n') : e == u'r' ? QChar(u'\r') : e == u't' ? QChar(u'\t') : e;
                } else {
                    s += d;
                }
            }
            if (!closed)
                fail(lineNo, QStringLiteral("unterminated text"));
            // The mark keeps a quoted "true" or "2" as text in valueOf(), and a quoted "=" from
            // passing as the sign.
            out << u'\x01' + s; // marked as quoted
        } else {
            QString w;
            // Takes at least one character, since the branches above have dealt with the ones that
            // stop it. A quote inside a word is part of the word.
            while (i < text.size() && !text[i].isSpace() && text[i] != u'=' && text[i] != u'#')
                w += text[i++];
            out << w;
        }
    }
    return out;
}

bool quoted(const QString& token)
{
    return token.startsWith(u'\x01');
}

QString unquote(const QString& token)
{
    return quoted(token) ? token.mid(1) : token;
}

Variant valueOf(const QString& token)
{
    if (quoted(token))
        return Variant(token.mid(1));
    if (token.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return Variant(true);
    if (token.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return Variant(false);
    bool ok = false;
    const int i = token.toInt(&ok);
    if (ok)
        return Variant(i);
    const double d = token.toDouble(&ok);
    if (ok)
        return Variant(d);
    return Variant(token);
}

// An absolute name is used as it is, since QDir::filePath() only joins relative ones.
QByteArray readFile(const QString& baseDir, const QString& name, int lineNo)
{
    QFile f(QDir(baseDir).filePath(name));
    if (!f.open(QIODevice::ReadOnly))
        fail(lineNo, QStringLiteral("cannot read %1").arg(f.fileName()));
    return f.readAll();
}

// Returns null when no kind has this key, which makes the caller treat the line as a property.
const TItemFactory* kindByKey(const QString& key)
{
    TItemClassManager& m = ProjectItemManager();
    for (int i = 0; i < m.GetFactoryCount(); ++i)
        if (m.GetFactory(i)->Key == key) // upper case: "FORM" is a kind, "form" a property
            return m.GetFactory(i);
    return nullptr;
}

// Handles one property line of the item. The first token is there for certain, as lines without
// tokens were dropped.
void applyProperty(ItemBuilder& item, const Line& l, const QString& baseDir, const QString& descName)
{
    // For example "shop.desc:12". The check recognises inline text by the number at the end, so
    // keep this shape.
    const QString here = QStringLiteral("%1:%2").arg(descName).arg(l.number);
    const QStringList& t = l.tokens;
    const QString key = t[0].toLower();
    // The count includes the keyword: need(2) asks for one value, need(1) for none.
    const auto need = [&](int n) {
        if (t.size() != n)
            fail(l.number, QStringLiteral("'%1' takes %2 value(s)").arg(t[0]).arg(n - 1));
    };
    if (key == QLatin1String("name")) {
        need(2);
        item.name(unquote(t[1]));
    } else if (key == QLatin1String("autoload")) {
        need(1);
        item.autoLoad();
    } else if (key == QLatin1String("index")) {
        need(2);
        item.index(t[1].toInt());
    } else if (key == QLatin1String("script")) {
        need(2);
        item.script(QString::fromUtf8(readFile(baseDir, unquote(t[1]), l.number)));
        // The name is recorded as the description gives it, without the base directory, so
        // messages show it that way.
        item.setSources(QString(), unquote(t[1]));
    } else if (key == QLatin1String("script-text")) {
        need(2);
        item.script(unquote(t[1]));
        item.setSources(QString(), here);
    } else if (key == QLatin1String("form")) {
        need(2);
        item.form(readFile(baseDir, unquote(t[1]), l.number));
        item.setSources(unquote(t[1]), QString());
    } else if (key == QLatin1String("form-text")) {
        need(2);
        item.form(unquote(t[1]).toUtf8());
        item.setSources(here, QString());
    } else if (key == QLatin1String("no-script")) {
        item.noScript();
    } else if (key == QLatin1String("no-form")) {
        item.noForm();
    } else if (key == QLatin1String("meta")) {
        // meta NAME "DESCRIPTION" = VALUE, or meta NAME = VALUE
        if (t.size() == 5 && t[3] == QLatin1String("="))
            item.meta(unquote(t[1]), unquote(t[2]), valueOf(t[4]));
        else if (t.size() == 4 && t[2] == QLatin1String("="))
            item.meta(unquote(t[1]), QString(), valueOf(t[3]));
        else
            fail(l.number, QStringLiteral("meta NAME \"DESCRIPTION\" = VALUE"));
    } else if (key == QLatin1String("attr")) {
        if (t.size() != 4 || t[2] != QLatin1String("="))
            fail(l.number, QStringLiteral("attr NAME = VALUE"));
        item.attribute(unquote(t[1]), valueOf(t[3]));
    } else if (key == QLatin1String("title") || key == QLatin1String("caption") || key == QLatin1String("language")) {
        need(2);
        // The file needs these exact names, while the keyword was lowered above. A caption set
        // here changes the attribute only, not the name of the item's storage.
        const QString attr = key == QLatin1String("title") ? QStringLiteral("Title")
            : key == QLatin1String("caption")           ? QStringLiteral("Caption")
                                                         : QStringLiteral("Language");
        item.attribute(attr, Variant(unquote(t[1])));
    } else if (key == QLatin1String("stream")) {
        need(3);
        item.stream(unquote(t[1]), unquote(t[2]).toUtf8());
    } else {
        fail(l.number, QStringLiteral("unknown word '%1'").arg(t[0]));
    }
}

} // namespace

AppFileBuilder AppFileBuilder::fromDescription(const QString& text, const QString& baseDir, const QString& descName)
{
    std::vector<Line> lines;
    int number = 0;
    for (const QString& raw : splitTextLines(text)) {
        ++number;
        Line l;
        l.number = number;
        // Only spaces count; a tab ends the indent.
        while (l.indent < raw.size() && raw[l.indent] == u' ')
            ++l.indent;
        l.tokens = tokenize(raw, number);
        if (!l.tokens.isEmpty())
            lines.push_back(l);
    }
    if (lines.empty())
        fail(number, QStringLiteral("no application"));
    const Line& first = lines.front();
    const TItemFactory* rootKind = kindByKey(first.tokens[0]);
    // Needs a kind that may be a root and exactly one caption.
    if (!rootKind || !rootKind->GetIsRoot() || first.tokens.size() != 2)
        fail(first.number, QStringLiteral("the first line names the application: PROJECT \"Caption\" or LIBRARY \"Caption\""));
    AppFileBuilder app(rootKind->ClassID, unquote(first.tokens[1]));

    // Items open a level; each line belongs to the nearest item less indented than it.
    std::vector<std::pair<int, ItemBuilder*>> stack { { first.indent, &app.m_root } };
    // The stack holds the open items with their indents, the root at the bottom.
    for (size_t i = 1; i < lines.size(); ++i) {
        const Line& l = lines[i];
        // Closes items at the same depth or deeper. With the root at 0 and a FORM at 2, a FOLDER
        // at 2 closes the FORM and belongs to the root, while a name at 4 stays with the FORM. The
        // root is never popped.
        while (stack.size() > 1 && l.indent <= stack.back().first)
            stack.pop_back();
        // Only the root can be left here, so the line is level with it or further left and would
        // start a second application.
        if (l.indent <= stack.back().first)
            fail(l.number, QStringLiteral("only one application per description"));
        ItemBuilder& owner = *stack.back().second;
        if (l.tokens[0] == QLatin1String("storage")) {
            Guid clsid;
            if (l.tokens.size() != 3 || !Guid::fromString(l.tokens[1], clsid))
                fail(l.number, QStringLiteral("storage {GUID} \"Caption\""));
            // Opens a level as well, so attributes, streams and items can be nested in a bare
            // storage.
            stack.push_back({ l.indent, &owner.storage(clsid, unquote(l.tokens[2])) });
        } else if (const TItemFactory* kind = kindByKey(l.tokens[0]); kind && !quoted(l.tokens[0])) {
            if (l.tokens.size() != 2)
                fail(l.number, QStringLiteral("%1 \"Caption\"").arg(l.tokens[0]));
            stack.push_back({ l.indent, &owner.add(kind->ClassID, unquote(l.tokens[1])) });
        } else {
            // A property opens no level; a line indented further below it still belongs to the
            // same item.
            applyProperty(owner, l, baseDir, descName);
        }
    }
    return app;
}

AppFileBuilder AppFileBuilder::fromDescriptionFile(const QString& fileName)
{
    QFile f(fileName);
    // Thrown directly, because no line number exists yet for fail() to give.
    if (!f.open(QIODevice::ReadOnly))
        throw DescriptionError(QStringLiteral("cannot read %1").arg(fileName).toStdString());
    // Files named in the description are looked up beside it, and messages use its bare file name.
    return fromDescription(QString::fromUtf8(f.readAll()), QFileInfo(fileName).absolutePath(), QFileInfo(fileName).fileName());
}

} // namespace vmo::kx::testing
