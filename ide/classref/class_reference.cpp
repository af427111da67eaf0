/*
 * Turns the class registry into a folder of linked HTML pages plus a keyword list for context
 * help. writeClassReference drives the work: it writes one page per registered class through
 * classPage, then the class list, the globals page, the contents page and last keywords.txt. One
 * Keywords object and one ReferenceFigures are filled along the way, so the keyword file and the
 * totals on the contents page have to come after the pages they cover. The helpers for links,
 * types, parameters and signatures return finished HTML, which must not be escaped again.
 */
#include "ide/classref/class_reference.h"

#include "platform/rtti/registry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace vmo::ide {

QString htmlText(const QString& text)
{
    return text.toHtmlEscaped();
}

namespace {

const char* const Style = "<style>body{font-family:sans-serif;font-size:10pt}"
                          "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:2px 6px;text-align:left}"
                          "th{background:#e8e8f0}code{font-family:monospace}</style>";

// The title is plain text and is escaped here, while body must already be HTML. All three values
// go into one arg call, so a %1 inside a property default or a constant in the body stays as it
// is; chained arg calls would replace it.
QString page(const QString& title, const QString& body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>%2</head><body>\n%3\n</body></html>\n")
        .arg(htmlText(title), QLatin1String(Style), body);
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves an earlier page intact. The conditions run left to right: nothing is written after a
// failed open, and nothing is committed after a failed write.
void writeFile(const QString& path, const QString& text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()).toStdString());
}

// Page files and the links to them both take their name from here, so they agree. The result is
// not escaped; classLink does that for the href.
QString fileOf(const QString& cls)
{
    return cls + QStringLiteral(".html");
}

// An empty name gives empty text, which leaves the base class cell blank for a class without a
// base. A class the registry does not know becomes plain code text instead of a link.
QString classLink(const rtti::Registry& r, const QString& cls)
{
    if (cls.isEmpty())
        return QString();
    const rtti::ClassInfo* info = r.findClass(cls);
    if (!info)
        return QStringLiteral("<code>%1</code>").arg(htmlText(cls));
    // Target and visible text both use the name stored in the registry entry, the one the page
    // file is named after, not the spelling that was passed in.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(htmlText(fileOf(info->name)), htmlText(info->name));
}

// Only an object type whose class is found becomes a link; the rest show displayName(), escaped
// here.
QString typeText(const rtti::Registry& r, const rtti::TypeRef& type)
{
    const QString name = type.displayName();
    if (type.kind == rtti::TypeKind::Object && r.findClass(type.name))
        return classLink(r, type.name);
    return htmlText(name);
}

QString paramsText(const rtti::Registry& r, const rtti::ParamList& params)
{
    QStringList parts;
    for (const rtti::ParamInfo& p : params) {
        // The first matching flag wins in the order out, var, const, so a parameter with both
        // isOut and byRef set prints as out. A const A and a by-reference B, both of type Integer,
        // give "const A: Integer; var B: Integer".
        QString prefix = p.isOut ? QStringLiteral("out ") : p.byRef ? QStringLiteral("var ") : p.isConst ? QStringLiteral("const ") : QString();
        parts << prefix + htmlText(p.name) + QStringLiteral(": ") + typeText(r, p.type);
    }
    return parts.join(QStringLiteral("; "));
}

// Parentheses appear only when there are parameters, and the result only when it is not Void. Find
// with a parameter S: String and an Integer result reads Find(S: String): Integer, while a
// procedure Clear without parameters reads just Clear.
QString signature(const rtti::Registry& r, const QString& name, const rtti::ParamList& params, const rtti::TypeRef& result)
{
    QString s = QStringLiteral("<code>%1").arg(htmlText(name));
    if (!params.empty())
        s += QStringLiteral("(") + paramsText(r, params) + QStringLiteral(")");
    if (result.kind != rtti::TypeKind::Void)
        s += QStringLiteral(": ") + typeText(r, result);
    return s + QStringLiteral("</code>");
}

// The kind prefix keeps a property, an event and a method of the same name apart on one page:
// Change becomes prop-Change, event-Change or method-Change. Page anchors and keyword targets must
// both be built here, or help jumps would miss.
QString anchor(const char* kind, const QString& name)
{
    return QLatin1String(kind) + QLatin1Char('-') + name;
}

// Collects the lines of keywords.txt in the order they are added. A property Caption of class TBox
// adds two, "TBox,Caption" and "Caption", each followed by a tab and TBox.html#prop-Caption.
struct Keywords {
    QStringList lines;
    void add(const QString& keyword, const QString& target) { lines << keyword + QLatin1Char('\t') + target; }
};

// Builds the page of one class as a string and leaves the writing to the caller. It also appends
// to keys and adds to members, which are shared by all classes of a run, so a second call for the
// same class would list and count its members twice.
QString classPage(const rtti::Registry& r, const rtti::ClassInfo& cls, Keywords& keys, int& members)
{
    const QString file = fileOf(cls.name);
    QString b = QStringLiteral("<h1>%1</h1>\n").arg(htmlText(cls.name));
    QStringList chain;
    // The class itself is skipped, and bases not marked registered are left out because no page is
    // written for them.
    for (const rtti::ClassInfo* c : r.chain(&cls))
        if (c != &cls && c->registered)
            chain << classLink(r, c->name);
    if (!chain.isEmpty())
        b += QStringLiteral("<p>Базовые классы: %1</p>\n").arg(chain.join(QStringLiteral(" &rarr; ")));
    b += QStringLiteral("<p>Модуль: %1%2</p>\n")
             .arg(htmlText(r.moduleName(cls.module)), cls.factory ? QStringLiteral("; создаётся скриптами") : QString());

    // Copies raw pointers out of the owning list and sorts those, so the registry's own order
    // stays untouched. The pointers are valid only as long as the registry keeps its entries.
    // list.front() stands inside decltype and is not evaluated, so an empty list is fine.
    auto own = [&](const auto& list, auto nameOf) {
        std::vector<decltype(&*list.front())> out;
        for (const auto& p : list)
            out.push_back(p.get());
        std::sort(out.begin(), out.end(), [&](auto* x, auto* y) { return nameOf(x).compare(nameOf(y), Qt::CaseInsensitive) < 0; });
        return out;
    };
    const auto props = own(cls.properties, [](const rtti::PropertyInfo* p) { return p->name; });
    b += QStringLiteral("<h2>Свойства</h2>\n");
    // Ordinary and indexed properties share one table, so the notice appears only when both lists
    // are empty.
    if (props.empty() && cls.indexedProperties.empty()) {
        b += QStringLiteral("<p>Нет собственных свойств.</p>\n");
    } else {
        b += QStringLiteral("<table><tr><th>Имя</th><th>Тип</th><th>Доступ</th><th>По умолчанию</th></tr>\n");
        for (const rtti::PropertyInfo* p : props) {
            QString access = p->get && p->set ? QStringLiteral("чтение и запись") : p->get ? QStringLiteral("только чтение") : QStringLiteral("только запись");
            if (!p->published)
                access += QStringLiteral(", только для скриптов");
            b += QStringLiteral("<tr><td><a name=\"%1\"></a><code>%2</code></td><td>%3</td><td>%4</td><td>%5</td></tr>\n")
                     .arg(anchor("prop", p->name), htmlText(p->name), typeText(r, p->type), access,
                         p->hasDefault ? htmlText(p->defaultValue.toString()) : QString());
            // Class,Name is specific to this class, while the bare name can be added again by
            // another class that has its own member of that name.
            keys.add(cls.name + QLatin1Char(',') + p->name, file + QLatin1Char('#') + anchor("prop", p->name));
            keys.add(p->name, file + QLatin1Char('#') + anchor("prop", p->name));
            ++members;
        }
        // Indexed properties follow in registry order, unsorted, and add only the Class,Name
        // keyword. Items indexed by Integer shows as Items[Integer]; the access column holds the
        // default marker instead of access rights.
        for (const auto& ip : cls.indexedProperties) {
            QStringList idx;
            for (const rtti::TypeRef& t : ip->indexTypes)
                idx << typeText(r, t);
            b += QStringLiteral("<tr><td><a name=\"%1\"></a><code>%2[%3]</code></td><td>%4</td><td>%5</td><td></td></tr>\n")
                     .arg(anchor("prop", ip->name), htmlText(ip->name), idx.join(QStringLiteral(", ")), typeText(r, ip->type),
                         ip->isDefault ? QStringLiteral("по умолчанию") : QString());
            keys.add(cls.name + QLatin1Char(',') + ip->name, file + QLatin1Char('#') + anchor("prop", ip->name));
            ++members;
        }
        b += QStringLiteral("</table>\n");
    }

    const auto events = own(cls.events, [](const rtti::EventInfo* e) { return e->name; });
    b += QStringLiteral("<h2>События</h2>\n");
    if (events.empty()) {
        b += QStringLiteral("<p>Нет собственных событий.</p>\n");
    } else {
        b += QStringLiteral("<table><tr><th>Имя</th><th>Тип</th><th>Параметры</th></tr>\n");
        for (const rtti::EventInfo* e : events) {
            // The event holds only the name of its type, so the parameters come from a lookup that
            // may find nothing; the cell is then empty and the type name still shows.
            const rtti::EventTypePtr type = r.eventType(e->typeName);
            const QString params = type ? paramsText(r, type->params) : QString();
            b += QStringLiteral("<tr><td><a name=\"%1\"></a><code>%2</code></td><td>%3</td><td><code>%4</code></td></tr>\n")
                     .arg(anchor("event", e->name), htmlText(e->name), htmlText(e->typeName), params);
            keys.add(cls.name + QLatin1Char(',') + e->name, file + QLatin1Char('#') + anchor("event", e->name));
            keys.add(e->name, file + QLatin1Char('#') + anchor("event", e->name));
            ++members;
        }
        b += QStringLiteral("</table>\n");
    }

    const auto methods = own(cls.methods, [](const rtti::MethodInfo* m) { return m->name; });
    b += QStringLiteral("<h2>Методы</h2>\n");
    if (methods.empty()) {
        b += QStringLiteral("<p>Нет собственных методов.</p>\n");
    } else {
        b += QStringLiteral("<ul>\n");
        for (const rtti::MethodInfo* m : methods) {
            b += QStringLiteral("<li><a name=\"%1\"></a>%2%3</li>\n")
                     .arg(anchor("method", m->name), m->isClassMethod ? QStringLiteral("class ") : QString(),
                         signature(r, m->name, m->params, m->result));
            keys.add(cls.name + QLatin1Char(',') + m->name, file + QLatin1Char('#') + anchor("method", m->name));
            keys.add(m->name, file + QLatin1Char('#') + anchor("method", m->name));
            ++members;
        }
        b += QStringLiteral("</ul>\n");
    }
    // chain holds only the linked bases, so a class without a registered base does not get this
    // note.
    if (!chain.isEmpty())
        b += QStringLiteral("<p>Унаследованные свойства, события и методы описаны на страницах базовых классов.</p>\n");
    b += QStringLiteral("<p><a href=\"classes.html\">Все классы</a> &middot; <a href=\"index.html\">Содержание</a></p>\n");
    return page(cls.name, b);
}

} // namespace

// The first failed write ends the run by exception, and the pages written before it stay in the
// folder. Existing files are replaced by name; pages of classes that are no longer registered are
// not removed.
ReferenceFigures writeClassReference(const rtti::Registry& r, const QString& folder)
{
    // mkpath also succeeds when the folder is already there, so the reference can be written again
    // into the same place.
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("cannot create %1").arg(folder).toStdString());
    ReferenceFigures figures;
    Keywords keys;
    QStringList names = r.classNames();
    // Base classes first, so that a member's bare name leads to the class that introduced it.
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        // Depth is the length of the inheritance chain, so a class with a chain of 2 comes before
        // one with a chain of 3. A name that is not found counts as 0 and is skipped by the loop
        // below. Equal depths keep the order of classNames().
        const rtti::ClassInfo* ca = r.findClass(a);
        const rtti::ClassInfo* cb = r.findClass(b);
        return (ca ? r.chain(ca).size() : 0) < (cb ? r.chain(cb).size() : 0);
    });
    QStringList listed;
    for (const QString& name : names) {
        const rtti::ClassInfo* cls = r.findClass(name);
        if (!cls || !cls->registered)
            continue;
        keys.add(cls->name, fileOf(cls->name));
        writeFile(QDir(folder).filePath(fileOf(cls->name)), classPage(r, *cls, keys, figures.members));
        listed << cls->name;
        ++figures.classes;
    }
    std::sort(listed.begin(), listed.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString list = QStringLiteral("<h1>Классы</h1>\n<table><tr><th>Класс</th><th>Базовый класс</th><th>Модуль</th></tr>\n");
    // Each name in listed came from a class found in the loop above, so this second lookup is used
    // without a null check.
    for (const QString& name : listed) {
        const rtti::ClassInfo* cls = r.findClass(name);
        list += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>\n")
                    .arg(classLink(r, name), classLink(r, cls->baseName), htmlText(r.moduleName(cls->module)));
    }
    list += QStringLiteral("</table>\n<p><a href=\"index.html\">Содержание</a></p>\n");
    writeFile(QDir(folder).filePath(QStringLiteral("classes.html")), page(QStringLiteral("Классы"), list));

    QStringList globals = r.globalNames();
    std::sort(globals.begin(), globals.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString procs, consts, vars, enums;
    for (const QString& name : globals) {
        const rtti::GlobalEntry* g = r.findGlobal(name);
        if (!g)
            continue;
        // Anchor and keyword target are both built from the name the global is registered under,
        // not from the name inside its info, so they match.
        const QString target = QStringLiteral("globals.html#") + anchor("global", name);
        switch (g->kind) {
        case rtti::GlobalKind::Procedure: {
            // kind tells which type info really has. The cast is unchecked, so each case must name
            // the matching type.
            auto* p = static_cast<const rtti::ProcInfo*>(g->info.get());
            procs += QStringLiteral("<li><a name=\"%1\"></a>%2%3</li>\n")
                         .arg(anchor("global", name), signature(r, p->name, p->params, p->result),
                             p->variadic ? QStringLiteral(" …") : QString());
            break;
        }
        case rtti::GlobalKind::Constant: {
            auto* c = static_cast<const rtti::ConstInfo*>(g->info.get());
            consts += QStringLiteral("<tr><td><a name=\"%1\"></a><code>%2</code></td><td><code>%3</code></td></tr>\n")
                          .arg(anchor("global", name), htmlText(c->name), htmlText(c->value.toString()));
            break;
        }
        case rtti::GlobalKind::Variable:
            vars += QStringLiteral("<li><a name=\"%1\"></a><code>%2</code></li>\n").arg(anchor("global", name), htmlText(name));
            break;
        case rtti::GlobalKind::EnumType:
            if (const rtti::EnumInfo* e = r.findEnum(name))
                enums += QStringLiteral("<tr><td><a name=\"%1\"></a><code>%2</code></td><td><code>%3</code></td></tr>\n")
                             .arg(anchor("global", name), htmlText(e->name), htmlText(e->names.join(QStringLiteral(", "))));
            break;
        // continue goes on to the next global and so skips the keyword and the count below, which
        // the break of the other cases reaches. Registered classes already have their own pages
        // and keywords.
        case rtti::GlobalKind::Class:
        case rtti::GlobalKind::None:
            continue;
        }
        keys.add(name, target);
        ++figures.globals;
    }
    QString g = QStringLiteral("<h1>Глобальные процедуры, константы и перечисления</h1>\n");
    g += QStringLiteral("<h2>Процедуры и функции</h2>\n<ul>\n") + procs + QStringLiteral("</ul>\n");
    g += QStringLiteral("<h2>Переменные</h2>\n<ul>\n") + vars + QStringLiteral("</ul>\n");
    g += QStringLiteral("<h2>Перечисления</h2>\n<table><tr><th>Тип</th><th>Значения</th></tr>\n") + enums + QStringLiteral("</table>\n");
    g += QStringLiteral("<h2>Константы</h2>\n<table><tr><th>Имя</th><th>Значение</th></tr>\n") + consts + QStringLiteral("</table>\n");
    g += QStringLiteral("<p><a href=\"index.html\">Содержание</a></p>\n");
    writeFile(QDir(folder).filePath(QStringLiteral("globals.html")), page(QStringLiteral("Глобальные имена"), g));

    // Each chained arg call replaces the lowest marker left, so %1 gets the class count and %2 the
    // global count. Chaining works here because a number cannot bring in a new marker.
    const QString index = QStringLiteral("<h1>VelmoraIDE</h1>\n<p>Справочник классов, процедур и констант, доступных "
                                         "скриптам и формам.</p>\n<ul>\n<li><a href=\"classes.html\">Классы</a> (%1)</li>\n"
                                         "<li><a href=\"globals.html\">Глобальные процедуры, константы и перечисления</a> (%2)</li>\n"
                                         "</ul>\n<p>F1 на компоненте, свойстве или выделенном слове открывает его описание.</p>\n")
                              .arg(figures.classes)
                              .arg(figures.globals);
    writeFile(QDir(folder).filePath(QStringLiteral("index.html")), page(QStringLiteral("VelmoraIDE"), index));
    writeFile(QDir(folder).filePath(QStringLiteral("keywords.txt")), keys.lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return figures;
}

} // namespace vmo::ide
