#include "devices/bank/bank_ole_device.h"

#include "devices/common/device_lines.h"

#include "platform/automation/create_ole_object.h"
#include "platform/automation/script_bridge.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/binding_types.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace vmo::devices {

namespace {

TBankPOS::ObjectFactory& objectFactory()
{
    static TBankPOS::ObjectFactory f = [](const QString& progId) { return automation::CreateOleObject(progId); };
    return f;
}

const QString kWaitPlease = QStringLiteral("Зачекайте будь ласка...");
const QString kNoTerminal = QStringLiteral("Нема зв'язку з терміналом");

struct BusyGuard {
    explicit BusyGuard(bool& b) : busy(b) { busy = true; }
    ~BusyGuard() { busy = false; }
    bool& busy;
};

} // namespace

TBankPOS::TBankPOS(QObject* owner) : vcl::Component(owner) { }

TBankPOS::~TBankPOS()
{
    markDestroying();
    if (m_lib && !designing() && !m_busy) {
        try {
            disconnectTerminal();
        } catch (...) {
        }
        log(QStringLiteral("Заверщення роботи"));
    }
    OnLog.clear();
    OnError.clear();
    OnStatus.clear();
    m_lib.reset();
}

void TBankPOS::setObjectFactory(ObjectFactory factory)
{
    objectFactory() = factory ? std::move(factory) : [](const QString& progId) { return automation::CreateOleObject(progId); };
}

QString TBankPOS::progIdFor(int posType)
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

Variant TBankPOS::ecrInstance() const
{
    if (!m_lib)
        return Variant();
    return Variant(ObjectPtr(std::make_shared<automation::AutomationDispatch>(m_lib)));
}

void TBankPOS::log(const QString& text)
{
    try {
        OnLog(this, deviceLine(this, text));
    } catch (...) {
    }
}

void TBankPOS::error(int code, const QString& text)
{
    try {
        OnError(this, code, deviceLine(this, text));
    } catch (...) {
    }
}

void TBankPOS::status(int code, const QString& text)
{
    try {
        OnStatus(this, code, deviceLine(this, text));
    } catch (...) {
    }
}

QVariant TBankPOS::call(const QString& name, QVariantList& args)
{
    const QVariant r = m_lib->invoke(name, args);
    if (!args.isEmpty() && r.typeId() == QMetaType::QVariantList) {
        const QVariantList all = r.toList();
        if (all.size() == args.size() + 1) {
            for (qsizetype i = 0; i < args.size(); ++i)
                args[i] = all[i + 1];
            return all[0];
        }
    }
    return r;
}

QVariant TBankPOS::call(const QString& name, QVariantList&& args) { return call(name, args); }

QVariant TBankPOS::get(const QString& name) { return m_lib->invoke(name, {}); }

void TBankPOS::put(const QString& name, const QVariant& value) { m_lib->setProperty(name, value); }

int TBankPOS::lastError()
{
    if (!m_lib)
        return 0;
    switch (m_posType) {
    case 0:
        m_lastErrorMsg = getText(QStringLiteral("GetLastErrorText"));
        return getInt(QStringLiteral("GetLastErrorCode"));
    case 1:
        m_lastErrorMsg = getText(QStringLiteral("LastErrorDescription"));
        return getInt(QStringLiteral("LastErrorCode"));
    case 2:
        m_lastErrorMsg = QStringLiteral("AXErrorCode");
        return m_completionCode;
    case 3:
        m_lastErrorMsg = getText(QStringLiteral("LastErrorMsg"));
        return getInt(QStringLiteral("LastErrorCode"));
    default:
        return 0;
    }
}

bool TBankPOS::operation(const QString& logLine, const std::function<bool()>& body)
{
    log(logLine);
    if (m_busy) {
        error(-2, QStringLiteral("Термінал зайнятий іншою операцією"));
        return false;
    }
    if (!m_lib)
        return false;
    BusyGuard guard(m_busy);
    m_completed = false;
    return body();
}

bool TBankPOS::pace(qint64 deadline)
{
    if (QDeadlineTimer::current().deadline() >= deadline) {
        error(-111, QStringLiteral("Термінал не відповідає: час очікування вичерпано"));
        return false;
    }
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    return true;
}

void TBankPOS::takeControlEvents()
{
    for (int i = 0; i < 100; ++i) {
        const QString e = getText(QStringLiteral("NextEvent"));
        if (e.isEmpty())
            return;
        if (e.startsWith(QLatin1String("MsgReceived:"))) {
            status(0, e.mid(12));
        } else if (e.startsWith(QLatin1String("TrxComplete:"))) {
            m_completionCode = e.mid(12).toInt();
            m_completed = true;
        }
    }
}

bool TBankPOS::wait()
{
    log(QStringLiteral("Цикл очікування"));
    const qint64 deadline = QDeadlineTimer::current().deadline() + m_waitLimitMs;
    switch (m_posType) {
    case 0: {
        int r = getInt(QStringLiteral("GetLastResult"));
        while (r == 2) {
            status(0, kWaitPlease);
            if (!pace(deadline))
                return false;
            r = getInt(QStringLiteral("GetLastResult"));
        }
        if (r == 1) {
            const int code = getInt(QStringLiteral("GetLastErrorCode"));
            error(code, getText(QStringLiteral("GetLastErrorText")));
            return false;
        }
        return true;
    }
    case 1: {
        int r = getInt(QStringLiteral("LastResult"));
        while (r == 2) {
            const QString d = getText(QStringLiteral("LastStatMsgDescription"));
            if (!d.trimmed().isEmpty())
                status(getInt(QStringLiteral("LastStatMsgCode")), d);
            if (!pace(deadline))
                return false;
            r = getInt(QStringLiteral("LastResult"));
        }
        if (r == 1) {
            const int code = lastError();
            error(code, m_lastErrorMsg);
        }
        return r == 0;
    }
    case 2:
        takeControlEvents();
        while (!m_completed) {
            status(0, QString());
            if (!pace(deadline))
                return false;
            takeControlEvents();
        }
        return m_completionCode == 0;
    default:
        return true;
    }
}

bool TBankPOS::init()
{
    log(QStringLiteral("Ініціалізація об'єкту"));
    if (m_busy) {
        error(-2, QStringLiteral("Термінал зайнятий іншою операцією"));
        return false;
    }
    if (!m_lib) {
        const QString progId = progIdFor(m_posType);
        if (!progId.isEmpty()) {
            try {
                m_lib = objectFactory()(progId);
            } catch (const std::exception& e) {
                m_lib.reset();
                m_lastErrorMsg = QStringLiteral("Неможливо створити OLE об'єкт. ") + QString::fromUtf8(e.what());
                error(-100, m_lastErrorMsg);
            }
        }
    }
    if (!m_lib)
        return false;
    BusyGuard guard(m_busy);
    switch (m_posType) {
    case 0:
        m_libVersion = getText(QStringLiteral("LibraryVersion"));
        if (m_timeOut > 0) {
            QVariantList a { m_timeOut };
            call(QStringLiteral("SetUserTimeOut"), a);
            m_timeOut = a[0].toInt();
        }
        break;
    case 1: {
        m_libVersion = getText(QStringLiteral("LibraryVersion"));
        QVariantList a { m_log ? 1 : 0, m_log ? m_logFile : QString() };
        call(QStringLiteral("useLogging"), a);
        if (m_log)
            m_logFile = a[1].toString();
        QVariantList l { m_language };
        call(QStringLiteral("SetErrorLang"), l);
        m_language = l[0].toInt();
        break;
    }
    case 2: {
        m_libVersion = getText(QStringLiteral("DLLVersion"));
        QVariantList a { m_logFile };
        call(QStringLiteral("PathToLogging"), a);
        m_logFile = a[0].toString();
        call(m_log ? QStringLiteral("LoggingON") : QStringLiteral("LoggingOFF"));
        break;
    }
    case 3:
        put(QStringLiteral("SaveLog"), m_log);
        put(QStringLiteral("LogFileName"), m_logFile);
        break;
    case 4:
        m_libVersion = getText(QStringLiteral("POS_SOFT_VER"));
        break;
    default:
        break;
    }
    return true;
}

bool TBankPOS::connectTerminal()
{
    log(QStringLiteral("Починаємо з'єднання з терміналом"));
    if (m_busy || !m_lib) {
        if (m_busy)
            error(-2, QStringLiteral("Термінал зайнятий іншою операцією"));
        return false;
    }
    BusyGuard guard(m_busy);
    m_completed = false;
    bool ok = false;
    switch (m_posType) {
    case 0: {
        QVariantList a { m_comPort, m_comPortRate };
        call(QStringLiteral("SetCommNum"), a);
        ok = wait();
        break;
    }
    case 1:
        if (m_comPort != 0)
            call(QStringLiteral("CommOpen"), { m_comPort, m_comPortRate });
        else if (!m_ip.trimmed().isEmpty())
            call(QStringLiteral("CommOpenTCP"), { m_ip, QString::number(m_ipPort) });
        else
            return false;
        ok = wait();
        break;
    case 2: {
        put(QStringLiteral("TransportType"), 0);
        if (m_comPort == 0) {
            put(QStringLiteral("PosIP"), m_ip);
            put(QStringLiteral("PosPort"), m_ipPort);
            put(QStringLiteral("TransportType"), 2);
        }
        QVariantList a { m_comPort };
        call(QStringLiteral("PosOpen"), a);
        call(QStringLiteral("PosEchoTest"));
        ok = wait();
        if (!ok && m_completed)
            error(lastError(), m_lastErrorMsg);
        break;
    }
    case 3: {
        QVariantList a { QStringLiteral("COM%1").arg(m_comPort), m_comPortRate };
        ok = call(QStringLiteral("OpenPort"), a).toBool() && call(QStringLiteral("Ping")).toBool();
        break;
    }
    case 4: {
        const QString where = m_comPort ? QStringLiteral("COM%1").arg(m_comPort) : m_ip + QLatin1Char(':') + QString::number(m_ipPort);
        QVariantList a { where, m_logFile };
        ok = call(QStringLiteral("pos_open"), a).toInt() == 1;
        break;
    }
    default:
        break;
    }
    log(ok ? QStringLiteral("З'єдналися") : QStringLiteral("Не з'єдналися"));
    return ok;
}

bool TBankPOS::disconnectTerminal()
{
    return operation(QStringLiteral("Відключення терміналу"), [this] {
        switch (m_posType) {
        case 0:
            call(QStringLiteral("ClosePort"));
            return true;
        case 1: {
            call(QStringLiteral("CommClose"));
            QEventLoop loop;
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
            loop.exec();
            return wait();
        }
        case 2:
            call(QStringLiteral("PosClose"));
            return true;
        case 3:
            return call(QStringLiteral("ClosePort")).toBool();
        case 4:
            return call(QStringLiteral("pos_close")).toInt() == 1;
        default:
            return false;
        }
    });
}

bool TBankPOS::deviceInfo()
{
    return operation(QStringLiteral("Спроба отримати дані про термінал"), [this] {
        switch (m_posType) {
        case 0: {
            QVariantList a { QString() };
            return call(QStringLiteral("TerminalInfo"), a).toBool();
        }
        case 1: {
            call(QStringLiteral("PosGetInfo"));
            if (!wait())
                return false;
            const QString info = getText(QStringLiteral("TerminalInfo")).trimmed();
            log(info);
            const qsizetype blank = info.indexOf(QLatin1Char(' '));
            m_deviceModelName = blank < 0 ? info : info.left(blank);
            if (blank >= 0) {
                const qsizetype slash = info.indexOf(QLatin1Char('/'), blank + 1);
                m_deviceTerminalId = info.mid(blank + 1, slash < 0 ? -1 : slash - blank - 1);
            }
            return true;
        }
        case 2:
            return call(QStringLiteral("PosGetInfo")).toBool();
        case 3: {
            QVariantList a { m_deviceModelName, m_deviceSerialNumber, m_deviceSoftVer, m_deviceTerminalId, false };
            const bool ok = call(QStringLiteral("GetPinpadInfo"), a).toBool();
            m_deviceModelName = a[0].toString();
            m_deviceSerialNumber = a[1].toString();
            m_deviceSoftVer = a[2].toString();
            m_deviceTerminalId = a[3].toString();
            return ok;
        }
        default:
            return false;
        }
    });
}

bool TBankPOS::test()
{
    return operation(QStringLiteral("Починаємо тест терміналу"), [this] {
        switch (m_posType) {
        case 1: {
            call(QStringLiteral("Ping"));
            const bool ok = wait();
            if (lastError() == 0 && ok) {
                log(QStringLiteral("Є зв'язок з банком"));
                return true;
            }
            error(-1, kNoTerminal);
            return false;
        }
        case 2:
            call(QStringLiteral("PosEchoTest"));
            return wait() && lastError() == 0;
        case 3: {
            if (!call(QStringLiteral("Ping")).toBool()) {
                error(-1, kNoTerminal);
                return false;
            }
            log(QStringLiteral("Є зв'язок з терміналом"));
            QVariantList a { QString() };
            call(QStringLiteral("TestConnection"), a);
            const QString text = a[0].toString();
            log(text);
            const QString code = parseBlue(text, 2);
            if (code == QLatin1String("0")) {
                log(QStringLiteral("Є зв'язок з банком"));
                return true;
            }
            log(QStringLiteral("Нема зв'язку з банком"));
            bool isNumber = false;
            const int c = code.toInt(&isNumber);
            error(isNumber ? c : -1, errorBlue(code));
            return false;
        }
        case 4:
            return true;
        default:
            return false;
        }
    });
}

bool TBankPOS::blueResult(const QString& text, const std::function<void()>& onSuccess)
{
    const QString code = parseBlue(text, 2);
    if (code == QLatin1String("0")) {
        onSuccess();
        return true;
    }
    bool isNumber = false;
    const int c = code.toInt(&isNumber);
    error(isNumber ? c : -1, errorBlue(code));
    return false;
}

void TBankPOS::readDetailsOf1()
{
    const auto read = [this](const char* name, QString& into) {
        try {
            const QString v = getText(QString::fromLatin1(name)).trimmed();
            if (!v.isEmpty())
                into = v;
        } catch (...) {
        }
    };
    read("PAN", m_pan);
    read("IssuerName", m_issuerName);
    read("MerchantID", m_merchantId);
    read("TerminalID", m_terminalId);
}

bool TBankPOS::purchase(int amount, int extra, int merchant)
{
    m_rrn.clear();
    m_transactionId.clear();
    m_pan.clear();
    m_issuerName.clear();
    m_merchantId.clear();
    m_terminalId.clear();
    return operation(QStringLiteral("Починаємо оплату"), [&] {
        switch (m_posType) {
        case 0: {
            QVariantList a { amount, extra, QString() };
            call(QStringLiteral("PosPurchase"), a);
            wait();
            if (getInt(QStringLiteral("GetLastResult")) != 0)
                return false;
            m_rrn = getText(QStringLiteral("getRRN"));
            m_transactionId = getText(QStringLiteral("InvoiceNum"));
            return true;
        }
        case 1: {
            QVariantList a { amount, extra, merchant };
            call(QStringLiteral("Purchase"), a);
            if (!wait() || getInt(QStringLiteral("LastResult")) != 0)
                return false;
            m_rrn = getText(QStringLiteral("RRN"));
            m_transactionId = QString::number(getInt(QStringLiteral("InvoiceNum")));
            m_authId = getText(QStringLiteral("AuthCode"));
            readDetailsOf1();
            call(QStringLiteral("Confirm"));
            if (const QString v = getText(QStringLiteral("RRN")); !v.trimmed().isEmpty())
                m_rrn = v;
            if (const int n = getInt(QStringLiteral("InvoiceNum")); n != 0)
                m_transactionId = QString::number(n);
            if (const QString v = getText(QStringLiteral("AuthCode")); !v.trimmed().isEmpty())
                m_authId = v;
            readDetailsOf1();
            if (!wait() || getInt(QStringLiteral("LastResult")) != 0)
                return false;
            call(QStringLiteral("ReqCurrReceipt"));
            return wait() && getInt(QStringLiteral("LastResult")) == 0;
        }
        case 2: {
            QVariantList a { amount, 0, merchant };
            call(QStringLiteral("PosPurchaseMer"), a);
            if (!wait()) {
                if (m_completed)
                    error(lastError(), m_lastErrorMsg);
                return false;
            }
            m_rrn = getText(QStringLiteral("TrxRRNp"));
            m_transactionId = getText(QStringLiteral("Receipt"));
            return true;
        }
        case 3: {
            QVariantList a { amount, QString() };
            call(QStringLiteral("Purchase"), a);
            const QString text = a[1].toString();
            log(text);
            return blueResult(text, [&] {
                m_rrn = parseBlue(text, 3);
                m_transactionId = parseBlue(text, 6);
                m_authId = parseBlue(text, 8);
                log(m_transactionId + QLatin1Char(' ') + m_rrn);
            });
        }
        case 4:
            return exchange(QStringLiteral("ACTION_PAYMENT"), amount, true);
        default:
            return false;
        }
    });
}

bool TBankPOS::purchaseReturn(int amount, const QString& rrnIn, const QString& voidRef, int merchant)
{
    m_rrn.clear();
    m_transactionId.clear();
    return operation(QStringLiteral("Починаємо оплату"), [&] {
        switch (m_posType) {
        case 2: {
            QVariantList a { -amount, 0, merchant };
            call(QStringLiteral("PosPurchaseMer"), a);
            if (!wait()) {
                if (m_completed)
                    error(lastError(), m_lastErrorMsg);
                return false;
            }
            m_rrn = getText(QStringLiteral("TrxRRNp"));
            m_transactionId = getText(QStringLiteral("Receipt"));
            m_authId = getText(QStringLiteral("AuthCode"));
            return true;
        }
        case 3: {
            QVariantList a;
            QString text;
            if (!voidRef.isEmpty()) {
                a = { amount, rrnIn, voidRef, QString() };
                call(QStringLiteral("VoidOfPurchase"), a);
                text = a[3].toString();
            } else {
                a = { amount, rrnIn, QString() };
                call(QStringLiteral("PurchaseReturn"), a);
                text = a[2].toString();
            }
            log(text);
            return blueResult(text, [&] {
                m_rrn = parseBlue(text, 3);
                m_transactionId = parseBlue(text, 8);
                log(m_transactionId + QLatin1Char(' ') + m_rrn);
            });
        }
        default:
            return false;
        }
    });
}

bool TBankPOS::xReport(int merchant)
{
    return operation(QStringLiteral("Х звіт"), [&] {
        switch (m_posType) {
        case 0: {
            QVariantList a { merchant };
            call(QStringLiteral("PosXBalanceMer"), a);
            wait();
            return false;
        }
        case 1: {
            QVariantList a { merchant };
            call(QStringLiteral("GetBatchTotals"), a);
            const bool ok = wait();
            m_totals[0] = getInt(QStringLiteral("TotalsDebitAmt"));
            m_totals[1] = getInt(QStringLiteral("TotalsDebitNum"));
            m_totals[2] = getInt(QStringLiteral("TotalsCreditAmt"));
            m_totals[3] = getInt(QStringLiteral("TotalsCreditNum"));
            m_totals[4] = getInt(QStringLiteral("TotalsCancelledAmt"));
            m_totals[5] = getInt(QStringLiteral("TotalsCancelledNum"));
            QVariantList p { merchant };
            call(QStringLiteral("PrintBatchTotals"), p);
            call(QStringLiteral("ReqCurrReceipt"));
            return ok;
        }
        case 3: {
            QVariantList a { QString() };
            const bool ok = call(QStringLiteral("GetXReport"), a).toBool();
            const QString text = a[0].toString();
            log(text);
            for (int i = 1; i <= 3; ++i) {
                const QString entry = parseBlue(text, i);
                const QString kind = parseBlue(entry, 1, QLatin1Char(' '));
                const QString op = parseBlue(entry, 3, QLatin1Char(' '));
                const int count = parseBlue(entry, 4, QLatin1Char(' ')).toInt();
                const int sum = parseBlue(entry, 5, QLatin1Char(' ')).toInt();
                if (op == QLatin1String("R") && (kind == QLatin1String("D") || kind == QLatin1String("C"))) {
                    m_totals[4] = sum;
                    m_totals[5] = count;
                } else if (op == QLatin1String("O") && kind == QLatin1String("D")) {
                    m_totals[0] = sum;
                    m_totals[1] = count;
                } else if (op == QLatin1String("O") && kind == QLatin1String("C")) {
                    m_totals[2] = sum;
                    m_totals[3] = count;
                }
            }
            return ok;
        }
        case 4:
            call(QStringLiteral("pos_set"), { get(QStringLiteral("POS_REPORT")), 2 });
            return exchange(QStringLiteral("ACTION_REPORT"), 0, false);
        default:
            return false;
        }
    });
}

bool TBankPOS::zReport(int merchant)
{
    return operation(QStringLiteral("Z звіт"), [&] {
        switch (m_posType) {
        case 0: {
            QVariantList a { merchant };
            call(QStringLiteral("PosSettleMer"), a);
            wait();
            return false;
        }
        case 1: {
            QVariantList a { merchant };
            call(QStringLiteral("Settlement"), a);
            wait();
            call(QStringLiteral("ReqCurrReceipt"));
            wait();
            return false;
        }
        case 3: {
            QVariantList a { QString() };
            call(QStringLiteral("EndOfDay"), a);
            const QString text = a[0].toString();
            log(text);
            return blueResult(text, [] {});
        }
        case 4:
            call(QStringLiteral("pos_set"), { get(QStringLiteral("POS_REPORT")), 2 });
            return exchange(QStringLiteral("ACTION_CLOSE_DAY"), 0, false);
        default:
            return false;
        }
    });
}

bool TBankPOS::exchange(const QString& action, int amount, bool payment)
{
    if (payment) {
        call(QStringLiteral("pos_set"), { get(QStringLiteral("POS_AMOUNT")), QString::number(amount) });
        call(QStringLiteral("pos_set"), { get(QStringLiteral("POS_CURRENCY")), QStringLiteral("980") });
    }
    if (call(QStringLiteral("pos_send"), { get(action) }).toInt() == 0)
        error(-110, QStringLiteral("Неможливо відправити дані та термінал!"));
    const qint64 deadline = QDeadlineTimer::current().deadline() + m_waitLimitMs;
    bool confirmed = false;
    for (;;) {
        const int r = call(QStringLiteral("pos_receive"), { 30000 }).toInt();
        log(QStringLiteral("response = ") + QString::number(r));
        const int timeoutCode = getInt(QStringLiteral("RESP_TIMEOUT"));
        if (r > 0 && r != timeoutCode)
            readResponseParameters(r);
        if (r == 0) {
            QVariantList a { get(QStringLiteral("POS_TRANS_STATUS")), m_lastStatusMsg };
            call(QStringLiteral("pos_get"), a);
            m_lastStatusMsg = a[1].toString();
            error(-110, QStringLiteral("Операція не успішна!\r\n") + m_lastStatusMsg);
        }
        if (r == getInt(QStringLiteral("RESP_CONFIRM")))
            confirmed = true;
        if (r != getInt(QStringLiteral("RESP_MESSAGE")) && r != timeoutCode && r != getInt(QStringLiteral("RESP_IDENTIFIER")))
            break;
        if (!pace(deadline))
            return false;
    }
    return confirmed;
}

void TBankPOS::readResponseParameters(int r)
{
    log(QStringLiteral("response = ") + QString::number(r));
    QVariantList a { QString(), QString() };
    bool more = call(QStringLiteral("pos_get_first"), a).toBool();
    for (int n = 0; more && n < 1000; ++n) {
        const QString name = a[0].toString(), value = a[1].toString();
        status(0, name + QLatin1Char(' ') + value);
        log(QStringLiteral("param =") + name + QStringLiteral(" Val = ") + value);
        const QString key = name.toLower();
        if (key == QLatin1String("rrn"))
            m_rrn = value;
        else if (key == QLatin1String("approval"))
            m_authId = value;
        else if (key == QLatin1String("trans_rcpt"))
            m_transactionId = value;
        a = { QString(), QString() };
        more = call(QStringLiteral("pos_get_next"), a).toBool();
    }
}

QString TBankPOS::parseBlue(const QString& text, int n, QChar separator)
{
    QStringList fields;
    QString current;
    int run = 0;
    for (QChar c : text) {
        if (c == separator) {
            // One separator ends a field; a second in a row leaves an empty one; more add none.
            if (run < 2)
                fields << current;
            current.clear();
            ++run;
            continue;
        }
        run = 0;
        current += c;
    }
    fields << current;
    if (n < 1 || n > fields.size())
        return QStringLiteral("-1");
    const QString f = fields[n - 1];
    return f.isEmpty() ? QStringLiteral("-1") : f;
}

QString TBankPOS::errorBlue(const QString& code)
{
    static const std::pair<int, const char*> texts[] = {
        { 0, " no error" }, { 1, " some error" }, { 2, " no valid command or subcommand code" }, { 3, " invalid paremeter" },
        { 4, " address is outside limits" }, { 5, " value is outside limits" }, { 6, " length is outside limiuts" },
        { 7, " the action is not permit in current state" }, { 8, " there is no data to be returned" }, { 9, " timeout is occur" },
        { 10, " invalid key number" }, { 11, " invalid key attributes(ussage)" }, { 12, " calling of non-existing device" },
        { 13, " (no used in this FW version)" }, { 14, " Pin entering limit exceed" }, { 15, " some error in flash commands" },
        { 16, " some hardware error" }, { 17, " (no used in this FW version)" }, { 18, " the button \"CANCEL\" is pressed" },
        { 19, " invalid signature" }, { 20, " invalid data in header" }, { 21, " incorrent password" }, { 22, " invalid key format" },
        { 23, " some error in smart card reader" }, { 24, " error code is returned from HAL functions" },
        { 25, " invalid key (may be no pressent)" }, { 26, " the PIN length is <4 or >12" },
        { 27, " Issuer or ICC key invalid remainder length" }, { 28, " (no used in this FW version)" },
        { 29, " (no used in this FW version)" }, { 30, " (no used in this FW version)" }, { 31, " The action is not permited" },
        { 32, " TMK is not loaded. The action cannot be executed" }, { 33, " Wrong kek format" }, { 34, " Dublicated key" },
        { 35, " general keyboard error" }, { 36, " the keyboard is no calibrated" }, { 37, " keyboard bug detected" },
        { 38, " the device is busy, tray again" }, { 39, " the devicete in security tampered" }, { 40, " error in encrypted head" },
        { 41, " the button \"OK\" is pressed" }, { 42, " wrong PAN" }, { 43, " no enought memory" }, { 44, " some EMV error" },
        { 45, " cryptographic error" }, { 46, " something is received" }, { 47, " wrong version. update to old firmware for example" },
        { 48, " printer is out of paper" }, { 49, " printer is overheating" }, { 50, " the device is not connected" },
        { 51, " use the chip reader" }, { 52, " end the day first" }, { 56, " error open socket" },
    };
    bool ok = false;
    const int c = code.toInt(&ok);
    if (!ok || code.trimmed() != code)
        return {};
    for (const auto& [n, t] : texts)
        if (n == c)
            return QString::fromLatin1(t);
    return {};
}

void registerBankOle()
{
    using rtti::ClassBinding;
    vcl::registerEventType("TLogEvent", "Sender: TObject; const Str: String");
    vcl::registerEventType("TStatusEvent", "Sender: TObject; const ACode: Integer; const AStr: String");
    using T = TBankPOS;
    ClassBinding<T>("TBankPOS", "TComponent")
        .factory()
        .property("PosType", &T::posType, &T::setPosType)
        .defaultValue(-1)
        .property("logfile", &T::logFile, &T::setLogFile)
        .defaultValue(QString())
        .property("log", &T::logging, &T::setLogging)
        .defaultValue(false)
        .property("ComPort", &T::comPort, &T::setComPort)
        .defaultValue(0)
        .property("ComPortRate", &T::comPortRate, &T::setComPortRate)
        .defaultValue(115200)
        .property("IP", &T::ip, &T::setIp)
        .defaultValue(QString())
        .property("IPPort", &T::ipPort, &T::setIpPort)
        .defaultValue(0)
        .property("TimeOut", &T::timeOut, &T::setTimeOut)
        .defaultValue(0)
        .property("Language", &T::language, &T::setLanguage)
        .defaultValue(2)
        .property("RRN", &T::rrn, &T::setRrn)
        .defaultValue(QString())
        .property("TransactionID", &T::transactionId)
        .property("AuthID", &T::authId)
        .property("PAN", &T::pan, &T::setPan)
        .defaultValue(QString())
        .property("IssuerName", &T::issuerName, &T::setIssuerName)
        .defaultValue(QString())
        .property("MerchantID", &T::merchantId, &T::setMerchantId)
        .defaultValue(QString())
        .property("TerminalID", &T::terminalId, &T::setTerminalId)
        .defaultValue(QString())
        .property("DeviceModelName", &T::deviceModelName)
        .property("DeviceSerialNumber", &T::deviceSerialNumber)
        .property("DeviceSoftVer", &T::deviceSoftVer)
        .property("DeviceTerminalID", &T::deviceTerminalId)
        .property("LibVersion", &T::libVersion)
        .property("LastError", &T::lastError)
        .property("LastErrorMsg", &T::lastErrorMsg, &T::setLastErrorMsg)
        .defaultValue(QString())
        .property("LastStatusMsg", &T::lastStatusMsg, &T::setLastStatusMsg)
        .defaultValue(QString())
        .property("LastStatus", &T::lastStatus)
        .property("TotalsDebitAmt", &T::totalsDebitAmt, &T::setTotalsDebitAmt)
        .defaultValue(0)
        .property("TotalsDebitNum", &T::totalsDebitNum, &T::setTotalsDebitNum)
        .defaultValue(0)
        .property("TotalsCreditAmt", &T::totalsCreditAmt, &T::setTotalsCreditAmt)
        .defaultValue(0)
        .property("TotalsCreditNum", &T::totalsCreditNum, &T::setTotalsCreditNum)
        .defaultValue(0)
        .property("TotalsCancelledAmt", &T::totalsCancelledAmt, &T::setTotalsCancelledAmt)
        .defaultValue(0)
        .property("TotalsCancelledNum", &T::totalsCancelledNum, &T::setTotalsCancelledNum)
        .defaultValue(0)
        .property("IEcrInst", &T::ecrInstance)
        .unpublished()
        .method("Init", &T::init)
        .method("IsInit", &T::isInit)
        .method("Connect", &T::connectTerminal)
        .method("Disconnect", &T::disconnectTerminal)
        .method("DeviceInfo", &T::deviceInfo)
        .method("Test", &T::test)
        .method("Purchase", &T::purchase)
        .method("PurchaseReturn", &T::purchaseReturn)
        .method("XReport", &T::xReport)
        .method("ZReport", &T::zReport)
        .event("OnLog", "TLogEvent", vcl::eventSlot(&T::OnLog))
        .event("OnError", "TStatusEvent", vcl::eventSlot(&T::OnError))
        .event("OnStatus", "TStatusEvent", vcl::eventSlot(&T::OnStatus));
}

} // namespace vmo::devices
