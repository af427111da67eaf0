/*
 * Turns a PosType number into a strategy object for one card-terminal library and gives every
 * strategy the same way to call that library, wait for it and report back. A strategy passes its
 * arguments to call(), which uses the strategy's own outParameters() to separate the result from
 * the values handed back by reference. For longer operations it takes waitDeadline() once and then
 * loops on pace(), which lets events run between polls. Those events may destroy the owner, so the
 * wait ends in an exception and the reporting methods test the owner first.
 */
#include "devices/bank/ole_library.h"

#include "devices/bank/ole_libraries.h"

#include "platform/automation/automation_error.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace vmo::devices {

OleLibrary::OleLibrary(automation::AutomationObjectPtr object, std::shared_ptr<OleTerminalState> state, OleTerminalEvents& events,
                       QPointer<QObject> owner)
    : m_object(std::move(object)), m_state(std::move(state)), m_events(events), m_owner(std::move(owner))
{
}

OleLibrary::~OleLibrary() = default;

QString OleLibrary::progIdFor(int posType)
{
    switch (posType) {
    case 0:
        return QStringLiteral("ECRCommX.ECRLibSgn");
    case 1:
        return QStringLiteral("ECRCommX.BPOS1Lib");
    case 2:
        return QStringLiteral("AXECR98Lib.AxECRClass98");
    case 3:
        return QStringLiteral("BluePad50v2.Borica");
    case 4:
        return QStringLiteral("CardPay.PosApi");
    default:
        return {};
    }
}

std::unique_ptr<OleLibrary> OleLibrary::make(int posType, automation::AutomationObjectPtr object, std::shared_ptr<OleTerminalState> state,
                                             OleTerminalEvents& events, QPointer<QObject> owner)
{
    // The numbers pair with those in progIdFor, so a library added or renumbered in one switch has
    // to follow in the other.
    switch (posType) {
    case 0:
        return std::make_unique<EcrLibSgn>(std::move(object), std::move(state), events, std::move(owner));
    case 1:
        return std::make_unique<Bpos1Lib>(std::move(object), std::move(state), events, std::move(owner));
    case 2:
        return std::make_unique<AxEcrControl>(std::move(object), std::move(state), events, std::move(owner));
    case 3:
        return std::make_unique<BluePadBorica>(std::move(object), std::move(state), events, std::move(owner));
    case 4:
        return std::make_unique<CardPayPosApi>(std::move(object), std::move(state), events, std::move(owner));
    default:
        return nullptr;
    }
}

bool OleLibrary::purchase(int, int, int) { return false; }
bool OleLibrary::purchaseReturn(int, const QString&, const QString&, int) { return false; }
bool OleLibrary::xReport(int) { return false; }
bool OleLibrary::zReport(int) { return false; }

OleLibrary::OutParameters OleLibrary::declare(std::initializer_list<std::pair<const char*, std::vector<int>>> members)
{
    OutParameters out;
    // Keys are stored in lower case because call() looks them up that way; of two names differing
    // only in case, the later entry wins.
    for (const auto& [name, positions] : members)
        out[QString::fromLatin1(name).toLower()] = positions;
    return out;
}

QVariant OleLibrary::call(const QString& name, QVariantList& args)
{
    const QVariant answer = m_object->invoke(name, args);
    const OutParameters& declared = outParameters();
    const auto it = declared.find(name.toLower());
    if (it == declared.end() || it->second.empty())
        return answer; // the result alone, whatever its shape
    // With positions {1, 3} and the answer [0, "a", "b"], args[1] becomes "a", args[3] becomes "b"
    // and 0 is returned.
    const std::vector<int>& byRef = it->second;
    const QVariantList all = answer.toList();
    // The type is tested as well as the length, because toList() also converts other list types,
    // such as a string list.
    if (answer.typeId() != QMetaType::QVariantList || all.size() != qsizetype(byRef.size()) + 1)
        throw automation::AutomationError(DISP_E_TYPEMISMATCH,
                                          QStringLiteral("%1 did not answer its result and %2 by-reference values").arg(name).arg(byRef.size()));
    // A position past the end of args is skipped, so a caller may leave out trailing arguments.
    for (size_t i = 0; i < byRef.size(); ++i)
        if (byRef[i] < args.size())
            args[byRef[i]] = all[qsizetype(i) + 1];
    return all[0];
}

// Inside the body args is an lvalue, so this reaches the overload above; by-reference values land
// in the temporary list and are lost to the caller.
QVariant OleLibrary::call(const QString& name, QVariantList&& args) { return call(name, args); }

QVariant OleLibrary::get(const QString& name) { return m_object->invoke(name, {}); }

void OleLibrary::put(const QString& name, const QVariant& value) { m_object->setProperty(name, value); }

qint64 OleLibrary::waitDeadline() const { return QDeadlineTimer::current().deadline() + m_state->waitLimitMs; }

void OleLibrary::checkOwner() const
{
    if (!m_owner)
        throw Freed {};
}

bool OleLibrary::pace(qint64 deadline)
{
    // The deadline is tested before the pause, so a wait can overrun it by one pause, and one that
    // has already expired reports its error without sleeping.
    if (QDeadlineTimer::current().deadline() >= deadline) {
        error(-111, QStringLiteral("Термінал не відповідає: час очікування вичерпано"));
        return false;
    }
    pause(50);
    return true;
}

void OleLibrary::pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Must stay after the loop and before any other use of the component: the owner may have been
    // destroyed by an event the loop ran.
    checkOwner();
}

void OleLibrary::log(const QString& text)
{
    if (m_owner)
        m_events.log(text);
}

void OleLibrary::error(int code, const QString& text)
{
    if (m_owner)
        m_events.error(code, text);
}

void OleLibrary::status(int code, const QString& text)
{
    if (m_owner)
        m_events.status(code, text);
}

} // namespace vmo::devices
