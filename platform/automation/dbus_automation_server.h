#pragma once
// Serves one automation class on a D-Bus connection: the class factory object, one
// object per CreateInstance, late-bound methods and properties checked against the
// class's introspection contract, failures as error replies.
//
// Calls are served one at a time on the thread that owns the server. A call that arrives
// while another is still running (its operation processes events, for a progress window
// or a network wait) is queued and answered in order once the running one ends.
// Objects die with Release or when their client leaves the bus; a server started by the
// bus ends when its last object is gone.

#include "platform/automation/dbus_interface_description.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMap>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <deque>

class QDBusServiceWatcher;

namespace vmo::automation {

// What a server program implements. Called on the server's thread; errors are thrown
// (AutomationError or any std::exception) and reach the client as error replies.
class AutomationClass {
public:
    virtual ~AutomationClass();
    // The introspection document with the class's interface: the contract.
    virtual QString contractXml() const = 0;
    virtual QString interfaceName() const = 0;
    // Arguments arrive with the contract's types; results are converted to its out types.
    virtual QVariantList call(const QString& method, const QVariantList& args) = 0;
    virtual QVariant property(const QString& name) = 0;
    virtual void setProperty(const QString& name, const QVariant& value) = 0;
};

class DBusAutomationServer : public QDBusVirtualObject {
    Q_OBJECT
public:
    struct Options {
        QString factoryPath;
        bool exitWhenUnused = false; // started by the bus: end with the last object
        std::chrono::milliseconds idleGrace { 30000 }; // ... or when none comes this long
    };

    DBusAutomationServer(QDBusConnection connection, AutomationClass& cls, Options options);
    ~DBusAutomationServer() override;

    // Registers the objects and claims the bus name; false with errorText() on failure.
    bool publish(const QString& busName);
    QString errorText() const { return m_error; }

    int instanceCount() const { return int(m_instances.size()); }
    bool busy() const { return m_busy; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

signals:
    // Started by the bus and no object is left (or none came): time to end.
    void unused();

private:
    void serve(const QDBusMessage& message);
    void drainQueue();
    QDBusMessage dispatch(const QDBusMessage& message);
    QDBusMessage callMember(const QDBusMessage& message);
    QDBusMessage properties(const QDBusMessage& message);
    void releaseOwner(const QString& owner);
    void checkUnused();

    QDBusConnection m_connection;
    AutomationClass& m_class;
    Options m_options;
    DBusInterfaceDescription m_contract;
    QString m_contractInterfaceXml;
    QString m_error;
    QMap<QString, QString> m_instances; // object path -> owner's unique name
    quint64 m_nextId = 1;
    bool m_busy = false;
    bool m_everUsed = false;
    std::deque<QDBusMessage> m_queue;
    QDBusServiceWatcher* m_watcher = nullptr;
    QTimer m_idle;
};

} // namespace vmo::automation
