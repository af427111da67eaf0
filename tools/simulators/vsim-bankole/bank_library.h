#pragma once
// The five outside card-terminal libraries as automation classes, each answering the members
// that TBankPOS calls, with a scripted outcome for the operations: approve, decline with a
// code, or hang (the terminal never finishes). Every method answers its result followed by
// the values after the call of the arguments it takes by reference (its contract lists them
// as out arguments), and of no others; every argument and property is a variant.

#include "platform/automation/dbus_automation_server.h"

#include <QMap>
#include <QStringList>

#include <deque>
#include <vector>

namespace vmo::vsim {

struct BankOutcome {
    enum Kind { Approve, Decline, Hang } kind = Approve;
    QString code = QStringLiteral("05");
    int pendingPolls = 2; // "in progress" answers before the final one
};

class BankLibrary : public automation::AutomationClass {
public:
    BankLibrary(int posType, BankOutcome& outcome);

    static QString progId(int posType);
    QString contractXml() const override;
    QString interfaceName() const override;
    QVariantList call(const QString& method, const QVariantList& args) override;
    QVariant property(const QString& name) override;
    void setProperty(const QString& name, const QVariant& value) override;

    // The operations started, in order ("Purchase 1250", "PosOpen", ...).
    const QStringList& operations() const { return m_operations; }

private:
    struct Member {
        QString name;
        int args = 0;
        std::vector<int> byRef; // positions of the arguments passed back
    };
    const std::vector<Member>& methods() const;
    QStringList propertyNames() const;
    // Starts an operation whose end the component waits for.
    void begin(const QString& what);
    QVariant result(const QString& method, QVariantList& args);
    int lastResult();

    int m_type;
    BankOutcome& m_outcome;
    QMap<QString, QVariant> m_props;
    QStringList m_operations;
    int m_polls = 0;
    int m_final = 0; // the last operation's final result
    bool m_running = false;
    std::deque<QString> m_events;
    std::deque<std::pair<QString, QString>> m_params;
    int m_receives = 0;
};

} // namespace vmo::vsim
