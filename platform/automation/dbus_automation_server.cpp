/*
 * Serves one AutomationClass over D-Bus as a factory and the objects it hands out. publish()
 * registers a single handler for the factory path and all paths below it; handleMessage() passes
 * calls to serve(), or queues them while one is running, and dispatch() routes them by path and
 * interface. An object is only a path with its owner's bus name, so all objects share the state of
 * the one m_class. They go away by Release or when their owner leaves the bus, and checkUnused()
 * then decides whether to announce that the server is no longer needed.
 */
#include "platform/automation/dbus_automation_server.h"

#include "platform/automation/automation_error.h"
#include "platform/automation/dbus_names.h"
#include "platform/automation/dbus_value.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <exception>

namespace vmo::automation {

AutomationClass::~AutomationClass() = default;

namespace {

// Answered by introspect() for the factory path, so it has to stay in step with what dispatch()
// accepts there.
const QString kFactoryXml = QStringLiteral("  <interface name=\"org.velmora.Automation.ClassFactory\">\n"
                                           "    <method name=\"CreateInstance\">\n"
                                           "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
                                           "    </method>\n"
                                           "  </interface>\n");

const QString kObjectXml = QStringLiteral("  <interface name=\"org.velmora.Automation.Object\">\n"
                                          "    <method name=\"Release\"/>\n"
                                          "  </interface>\n");

QDBusMessage failed(const QDBusMessage& m, const QString& name, const QString& text)
{
    return m.createErrorReply(name, text);
}

// The <interface> element of one interface, as it stands in the document.
QString interfaceElement(const QString& xml, const QString& name)
{
    // The quote after the name is part of the search, so looking for "a.B" does not stop at
    // "a.Bc". A missing opening or closing tag gives an empty string.
    const qsizetype start = xml.indexOf(QStringLiteral("<interface name=\"%1\"").arg(name));
    if (start < 0)
        return {};
    const QString end = QStringLiteral("</interface>");
    const qsizetype stop = xml.indexOf(end, start);
    return stop < 0 ? QString()
                    : QStringLiteral("  ") + xml.mid(start, stop + end.size() - start) + QLatin1Char('\n');
}

} // namespace

DBusAutomationServer::DBusAutomationServer(QDBusConnection connection, AutomationClass& cls, Options options)
    : m_connection(std::move(connection))
    , m_class(cls)
    , m_options(std::move(options))
{
    const QString xml = m_class.contractXml();
    // A contract that cannot be parsed does not throw; the reason waits in m_error and makes
    // publish() return false.
    if (auto parsed = DBusInterfaceDescription::parse(xml, m_class.interfaceName()))
        m_contract = *parsed;
    else
        m_error = QStringLiteral("the contract does not describe %1").arg(m_class.interfaceName());
    m_contractInterfaceXml = interfaceElement(xml, m_class.interfaceName());

    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_connection);
    // Only the loss of a name matters: a client that ends or crashes without calling Release still
    // has its objects dropped by releaseOwner().
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &DBusAutomationServer::releaseOwner);

    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &DBusAutomationServer::checkUnused);
}

DBusAutomationServer::~DBusAutomationServer()
{
    m_connection.unregisterObject(m_options.factoryPath, QDBusConnection::UnregisterTree);
}

bool DBusAutomationServer::publish(const QString& busName)
{
    if (!m_error.isEmpty())
        return false;
    if (!m_connection.isConnected()) {
        m_error = QStringLiteral("no session bus: %1").arg(m_connection.lastError().message());
        return false;
    }
    // SubPath brings calls for all paths below the factory to handleMessage(), so objects need no
    // registration of their own. This comes before taking the bus name, since clients may call as
    // soon as the name is owned.
    if (!m_connection.registerVirtualObject(m_options.factoryPath, this, QDBusConnection::SubPath)) {
        m_error = QStringLiteral("cannot register %1").arg(m_options.factoryPath);
        return false;
    }
    if (!m_connection.registerService(busName)) {
        m_error = QStringLiteral("cannot own the bus name %1: %2")
                      .arg(busName, m_connection.lastError().message());
        m_connection.unregisterObject(m_options.factoryPath, QDBusConnection::UnregisterTree);
        return false;
    }
    // Gives a freshly started server time for its first CreateInstance; if none comes, the timeout
    // leads to checkUnused().
    if (m_options.exitWhenUnused)
        m_idle.start(m_options.idleGrace);
    return true;
}

bool DBusAutomationServer::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    // Returning false leaves the message to QtDBus, which answers introspection by way of
    // introspect().
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Introspection is answered at once; it touches no state.
    if (message.interface() == kIntrospectableInterface)
        return false;
    // Tells QtDBus not to answer by itself when this method returns; serve() sends the reply,
    // possibly much later for a queued call.
    message.setDelayedReply(true);
    // A class method that runs an event loop lets further messages arrive here before it has
    // returned. Queuing them keeps m_class from being entered a second time.
    if (m_busy) {
        m_queue.push_back(message);
        return true;
    }
    serve(message);
    return true;
}

void DBusAutomationServer::serve(const QDBusMessage& message)
{
    m_busy = true;
    QDBusMessage reply;
    // No exception may pass into Qt's event handling, so each one becomes an error reply. The
    // client maps kFailedError back to DISP_E_EXCEPTION.
    try {
        reply = dispatch(message);
    } catch (const AutomationError& e) {
        reply = failed(message, kFailedError, e.message());
    } catch (const std::exception& e) {
        reply = failed(message, kFailedError, QString::fromUtf8(e.what()));
    } catch (...) {
        reply = failed(message, kFailedError, QStringLiteral("unexpected error"));
    }
    if (!message.isReplyRequired() && reply.type() == QDBusMessage::ReplyMessage) {
        // A client that asked for no reply gets none.
    } else {
        m_connection.send(reply);
    }
    m_busy = false;
    // The next call is started from the event loop and not from here, so a long queue does not
    // deepen the stack and other events get their turn.
    if (!m_queue.empty())
        QTimer::singleShot(0, this, &DBusAutomationServer::drainQueue);
    else
        checkUnused();
}

void DBusAutomationServer::drainQueue()
{
    // A new message may have been taken between setting the timer and this point. If it is still
    // running, the end of its serve() sets another timer, so the queue is not forgotten.
    if (m_busy || m_queue.empty())
        return;
    const QDBusMessage next = m_queue.front();
    m_queue.pop_front();
    serve(next);
}

QDBusMessage DBusAutomationServer::dispatch(const QDBusMessage& m)
{
    const QString path = m.path();
    if (path == m_options.factoryPath) {
        // D-Bus lets a caller leave out the interface, so an empty one is accepted here and for
        // the calls to objects below.
        if ((m.interface().isEmpty() || m.interface() == kFactoryInterface)
            && m.member() == QLatin1String("CreateInstance")) {
            // Numbers are not reused while the server runs, so the path of a released object
            // cannot come to mean a newer one. With m_nextId at 7 the path ends in "/7" and the
            // next one in "/8".
            const QString object = m_options.factoryPath + QStringLiteral("/%1").arg(m_nextId++);
            // The sender's bus name is kept as the owner; releaseOwner() compares against it when
            // that name disappears.
            m_instances.insert(object, m.service());
            m_watcher->addWatchedService(m.service());
            m_everUsed = true;
            m_idle.stop();
            return m.createReply(QVariant::fromValue(QDBusObjectPath(object)));
        }
        return failed(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
            QStringLiteral("No such method %1.%2").arg(m.interface(), m.member()));
    }
    if (!m_instances.contains(path))
        return failed(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
            QStringLiteral("No automation object at %1").arg(path));
    if (m.interface() == kPropertiesInterface)
        return properties(m);
    // Release without an interface means the object's own. A contract method of that name is
    // reached only when the call names the contract's interface.
    if (m.interface() == kObjectInterface
        || (m.interface().isEmpty() && m.member() == QLatin1String("Release"))) {
        if (m.member() != QLatin1String("Release"))
            return failed(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), m.member());
        m_instances.remove(path);
        return m.createReply();
    }
    if (!m.interface().isEmpty() && m.interface() != m_contract.name)
        return failed(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"), m.interface());
    return callMember(m);
}

QDBusMessage DBusAutomationServer::callMember(const QDBusMessage& m)
{
    const DBusMember* method = m_contract.method(m.member(), Qt::CaseSensitive);
    if (!method)
        return failed(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
            QStringLiteral("No member %1 in %2").arg(m.member(), m_contract.name));
    // Comparing whole signatures checks count, order and types before the class is called: a
    // method declared "is" refuses both "i" and "si".
    if (m.signature() != method->inSignature())
        return failed(m, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
            QStringLiteral("%1 takes (%2), not (%3)")
                .arg(method->name, method->inSignature(), m.signature()));
    QVariantList args;
    for (const QVariant& a : m.arguments())
        args << fromDBusValue(a);
    const QVariantList results = m_class.call(method->name, args);
    QVariantList out;
    // The reply always has the declared number of values. With two declared and one returned, the
    // second is converted from an invalid QVariant; surplus results are dropped.
    for (size_t i = 0; i < method->out.size(); ++i)
        out << toDBusValue(
            i < size_t(results.size()) ? results[qsizetype(i)] : QVariant(), method->out[i].type);
    return m.createReply(out);
}

QDBusMessage DBusAutomationServer::properties(const QDBusMessage& m)
{
    const QVariantList a = m.arguments();
    const auto wrongInterface = [&](const QString& iface) {
        return failed(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"), iface);
    };
    // The signature is tested together with the name, which is what makes indexing into the
    // arguments valid: "s" guarantees a[0], "ss" and "ssv" also a[1] and a[2].
    if (m.member() == QLatin1String("GetAll") && m.signature() == QLatin1String("s")) {
        if (a[0].toString() != m_contract.name)
            return wrongInterface(a[0].toString());
        QVariantMap all;
        for (const DBusMember& p : m_contract.properties)
            if (p.readable)
                all.insert(p.name, toDBusValue(m_class.property(p.name), p.type));
        return m.createReply(all);
    }
    if ((m.member() == QLatin1String("Get") && m.signature() == QLatin1String("ss"))
        || (m.member() == QLatin1String("Set") && m.signature() == QLatin1String("ssv"))) {
        // Get and Set accept an empty interface name, as the D-Bus specification allows; GetAll
        // above needs the exact one.
        if (a[0].toString() != m_contract.name && !a[0].toString().isEmpty())
            return wrongInterface(a[0].toString());
        const DBusMember* p = m_contract.property(a[1].toString(), Qt::CaseSensitive);
        if (!p)
            return failed(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                QStringLiteral("No property %1 in %2").arg(a[1].toString(), m_contract.name));
        if (m.member() == QLatin1String("Get")) {
            const QVariant value = toDBusValue(m_class.property(p->name), p->type);
            return m.createReply(QVariant::fromValue(QDBusVariant(value)));
        }
        // The "v" in the signature admits a value of whatever type, so it is unwrapped and then
        // converted to the declared type before the class sees it.
        m_class.setProperty(p->name, toDBusValue(fromDBusValue(a[2]), p->type));
        return m.createReply();
    }
    return failed(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), m.member());
}

void DBusAutomationServer::releaseOwner(const QString& owner)
{
    // erase() returns the following entry, so the iterator advances only when nothing was removed.
    // One owner may hold several objects, hence the full pass.
    for (auto it = m_instances.begin(); it != m_instances.end();) {
        if (it.value() == owner)
            it = m_instances.erase(it);
        else
            ++it;
    }
    m_watcher->removeWatchedService(owner);
    checkUnused();
}

void DBusAutomationServer::checkUnused()
{
    // A running or queued call counts as use even without objects, since a queued CreateInstance
    // may be about to make one.
    if (!m_options.exitWhenUnused || m_busy || !m_queue.empty() || !m_instances.isEmpty())
        return;
    // Once an object has been created, the signal comes as soon as the last one is gone. Before
    // that, a stray call during the grace period does not end the server, because m_idle is still
    // active; in its own timeout the single-shot timer is already inactive, so the signal is sent.
    if (m_everUsed || !m_idle.isActive())
        emit unused();
}

// Works from the path alone and does not wait for a running call. Clients such as
// CreateOleObject() build their member list from this answer, so live objects show the contract's
// interface exactly as the class's XML words it.
QString DBusAutomationServer::introspect(const QString& path) const
{
    if (path == m_options.factoryPath)
        return kFactoryXml;
    if (m_instances.contains(path))
        return m_contractInterfaceXml + kObjectXml;
    return {};
}

} // namespace vmo::automation
