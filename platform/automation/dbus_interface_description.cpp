/*
 * Streams an introspection document through QXmlStreamReader and builds a table of one interface's
 * members, which the lookups then search from front to back. parse fills a scratch description and
 * hands it over only at the interface's closing tag; until then a pointer to the member being read
 * tells nested arg and annotation elements where they belong. Lookup results point into the
 * description's own vectors, so they last only while that object lives and its vectors stay
 * unchanged. Mapping a ProgID to its bus address is separate from the parsing.
 */
#include "platform/automation/dbus_interface_description.h"

#include "platform/automation/dbus_names.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace vmo::automation {

namespace {

QString signatureOf(const std::vector<DBusArgument>& args)
{
    QString s;
    for (const auto& a : args)
        s += a.type;
    return s;
}

// The first match in document order wins, so when case is ignored, a later member differing only
// in case cannot be reached.
const DBusMember* find(const std::vector<DBusMember>& list, const QString& name, Qt::CaseSensitivity cs)
{
    for (const auto& m : list)
        if (m.name.compare(name, cs) == 0)
            return &m;
    return nullptr;
}

} // namespace

DBusAddress addressForProgId(const QString& progId)
{
    static const QRegularExpression bad(QStringLiteral("[^A-Za-z0-9_]"));
    QStringList parts;
    // Empty parts are dropped because neither a bus name nor an object path may hold an empty
    // element: "a..b" maps like "a.b".
    for (QString part : progId.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        // The mapping is not one to one: "a-b" and "a_b" give the same address.
        part.replace(bad, QStringLiteral("_"));
        // An element of a bus name may not begin with a digit, so "1x" becomes "_1x".
        if (part.isEmpty() || part[0].isDigit())
            part.prepend(QLatin1Char('_'));
        parts << part;
    }
    // An empty ProgID, or one made of dots alone, still needs one element and gives
    // "org.velmora._".
    if (parts.isEmpty())
        parts << QStringLiteral("_");
    return { QStringLiteral("org.velmora.") + parts.join(QLatin1Char('.')),
        QStringLiteral("/org/velmora/") + parts.join(QLatin1Char('/')) };
}

QString DBusMember::inSignature() const
{
    return signatureOf(in);
}

QString DBusMember::outSignature() const
{
    return signatureOf(out);
}

const DBusMember* DBusInterfaceDescription::method(const QString& name, Qt::CaseSensitivity cs) const
{
    return find(methods, name, cs);
}

const DBusMember* DBusInterfaceDescription::property(const QString& name, Qt::CaseSensitivity cs) const
{
    return find(properties, name, cs);
}

QStringList DBusInterfaceDescription::interfaceNames(const QString& xml)
{
    QStringList names;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("interface"))
            names << r.attributes().value(QLatin1String("name")).toString();
    }
    if (r.hasError())
        return {};
    return names;
}

std::optional<DBusInterfaceDescription> DBusInterfaceDescription::parse(
    const QString& xml, const QString& interfaceName)
{
    QXmlStreamReader r(xml);
    std::optional<DBusInterfaceDescription> found;
    DBusInterfaceDescription current;
    bool inWanted = false;
    DBusMember* member = nullptr; // the method or property being read
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto a = r.attributes();
            const auto name = r.name();
            if (name == QLatin1String("interface")) {
                // Once an interface has been read completely, later ones with the same name are
                // ignored.
                inWanted = !found && a.value(QLatin1String("name")) == interfaceName;
                if (inWanted)
                    current = DBusInterfaceDescription { interfaceName, {}, {} };
            } else if (inWanted && name == QLatin1String("method")) {
                current.methods.push_back(
                    DBusMember { a.value(QLatin1String("name")).toString(), {}, {}, {}, true, true, {} });
                // Taken afresh after each push_back, since growth of the vector may move the
                // members an older pointer referred to.
                member = &current.methods.back();
            } else if (inWanted && name == QLatin1String("property")) {
                const auto access = a.value(QLatin1String("access"));
                // Only "write" takes away reading and only "read" takes away writing; a missing or
                // unknown access leaves both allowed.
                DBusMember p { a.value(QLatin1String("name")).toString(), {}, {},
                    a.value(QLatin1String("type")).toString(), access != QLatin1String("write"),
                    access != QLatin1String("read"), {} };
                current.properties.push_back(p);
                member = &current.properties.back();
            } else if (inWanted && member && name == QLatin1String("arg")) {
                DBusArgument arg { a.value(QLatin1String("name")).toString(),
                    a.value(QLatin1String("type")).toString() };
                // Anything other than "out" counts as input, including a missing direction, which
                // is the D-Bus default for method arguments.
                if (a.value(QLatin1String("direction")) == QLatin1String("out"))
                    member->out.push_back(arg);
                else
                    member->in.push_back(arg);
            } else if (inWanted && member && name == QLatin1String("annotation")
                && a.value(QLatin1String("name")) == kDispIdAnnotation) {
                bool ok = false;
                const int id = a.value(QLatin1String("value")).toInt(&ok);
                if (ok)
                    member->dispId = id;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const auto name = r.name();
            // Without this reset, an annotation on the interface itself or the arguments of a
            // following signal would be added to the last member.
            if (name == QLatin1String("method") || name == QLatin1String("property"))
                member = nullptr;
            else if (name == QLatin1String("interface") && inWanted) {
                found = current;
                inWanted = false;
            }
        }
    }
    // The loop also ends on a reader error, so an interface already read in full is still rejected
    // when the document breaks further on.
    if (r.hasError())
        return std::nullopt;
    return found;
}

} // namespace vmo::automation
