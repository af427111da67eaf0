/*
 * Drives the fiscal printer through a table of library functions and turns its answers into
 * component state. A command goes through send, the library calls back into receive, and the
 * copied answer in m_ret is then analysed and logged before send returns. Public operations run
 * inside frame, or a similar sequence of their own, which opens the port, keeps it open for nested
 * calls and restores everything afterwards, even when an exception passes. sendSale adds
 * bookkeeping of receipt lines so that a sale whose answer was lost is not registered twice. The
 * callbacks find their printer through one shared pointer.
 */
#include "fiscal/component/fiscal_printer.h"

#include "fiscal/component/answer_decoding.h"

#include "platform/base/codepage.h"
#include "platform/rtti/dispatch.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

namespace vmo::fiscal {

// Used as a prefix: frame adds the text of the skipped operation directly behind it, which is why
// it ends in a space.
const char* const cAlertEnabledModeON = "Включен режим без фискального регистртора. ";

namespace {

// The library's callbacks are static and carry no object, so this pointer tells them which printer
// the answer belongs to. One printer at a time can receive answers.
TwDatecsFP3530* g_current = nullptr;
const QString kLf = QStringLiteral("\n\r");
// Resends of a command whose answer was lost.
constexpr int kResends = 2;

QString u(const char* text) { return QString::fromUtf8(text); }

// Replaces the given comma-separated fields, counted from 0: "1,0000,5" with { 1 } gives
// "1,****,5". Numbers past the last field are ignored, so a short command is no problem.
QString maskFields(const QString& data, std::initializer_list<int> fields)
{
    QStringList parts = data.split(QLatin1Char(','));
    for (int f : fields)
        if (f < parts.size())
            parts[f] = QStringLiteral("****");
    return parts.join(QLatin1Char(','));
}

} // namespace

// The newest printer takes over as the current one, even if an older one is still alive.
TwDatecsFP3530::TwDatecsFP3530(QObject* owner) : vmo::vcl::Component(owner), m_api(&linkedFprinterApi())
{
    m_logFile = new TwLogFile(this);
    // Sized once here because receive assigns the items by index and does not grow the list.
    m_ret.RetItem = QStringList(FP_RET_ITEMS, QString());
    g_current = this;
}

TwDatecsFP3530::~TwDatecsFP3530()
{
    // An older printer may be destroyed while a newer one is current; only the current one may
    // clear the pointer.
    if (g_current == this)
        g_current = nullptr;
}

TwDatecsFP3530* TwDatecsFP3530::current() { return g_current; }
void TwDatecsFP3530::setCurrent(TwDatecsFP3530* instance) { g_current = instance; }

void TwDatecsFP3530::setWriteToLog(bool on)
{
    // Assigning the same value again leaves the log file alone, so an Active flag that was changed
    // on it directly survives.
    if (on == m_writeToLog)
        return;
    m_writeToLog = on;
    if (m_logFile)
        m_logFile->setActive(on);
}

// Stores "salt$digest" in hexadecimal: 32 characters of salt, the dollar sign and 64 characters of
// SHA-256. A fresh salt on every call makes the same password give a different text each time.
void TwDatecsFP3530::setPassWord(const QString& password)
{
    // An empty password is kept as an empty digest, which checkPassWord reads as "no password
    // set".
    if (password.isEmpty()) {
        m_passwordDigest.clear();
        return;
    }
    QByteArray salt(16, Qt::Uninitialized);
    // Four 32-bit words fill exactly the 16 bytes reserved above, which are uninitialised until
    // then.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    const QByteArray digest = QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
    m_passwordDigest = QString::fromLatin1(salt.toHex() + '$' + digest.toHex());
}

bool TwDatecsFP3530::checkPassWord(const QString& password) const
{
    const qsizetype dollar = m_passwordDigest.indexOf(QLatin1Char('$'));
    // Without a dollar sign there is no digest to compare with. An empty password matches an empty
    // setting; any other text without the sign matches nothing.
    if (dollar < 0)
        return password.isEmpty() && m_passwordDigest.isEmpty();
    const QByteArray salt = QByteArray::fromHex(m_passwordDigest.left(dollar).toLatin1());
    // Salt first and password second, the same order as in setPassWord; otherwise no stored digest
    // would match.
    const QByteArray digest = QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
    return m_passwordDigest.mid(dollar + 1).toLatin1() == digest.toHex();
}

// Tracks how deeply operations are nested. Coming back to 0 ends the outermost one and drops its
// collected error text. A script that raises the depth itself before several calls keeps
// ErrorMessage across them, since each call then returns to 1 instead of 0.
void TwDatecsFP3530::setCallStackDeep(int depth)
{
    m_depth = depth;
    if (depth == 0) {
        isAddedStateMessagesInMesasge = false;
        m_errorMessage.clear();
    }
}

void TwDatecsFP3530::log(int level, const QString& text)
{
    if (m_logFile)
        m_logFile->Add(level, text);
}

bool TwDatecsFP3530::raises(int option) const
{
    // An option is a bit number in the mask: option 3 with mask 8 gives (8 >> 3) & 1 = 1 and
    // raises. The range test has to come before the shift, because shifting a 32-bit value by 32
    // or more is undefined.
    return option == egoAlways || (option >= 0 && option < 32 && (ExceptionGenerateOptions >> option) & 1u);
}

QByteArray TwDatecsFP3530::toPrinterText(const QString& text) const { return vmo::encode(text); }

// ---- results ----

int32_t TwDatecsFP3530::PrinterResults(TRetData* block)
{
    // With no current printer the answer is dropped, and send then finds m_answered still false.
    if (g_current && block)
        g_current->receive(*block);
    return 0;
}

// Receives the answers to resent commands, where the result block arrives as a pointer packed into
// lParam.
void TwDatecsFP3530::PostedResults(intptr_t, uint32_t, intptr_t, intptr_t lParam)
{
    if (g_current && lParam)
        g_current->receive(*reinterpret_cast<const TRetData*>(lParam));
}

// Copies the whole block into m_ret, so later code does not depend on the library's buffers, and
// then updates the state from it.
void TwDatecsFP3530::receive(const TRetData& block)
{
    // Runs inside the library's call: nothing may unwind through it.
    try {
        // Set before anything that can throw, so send knows an answer came even if decoding it
        // fails.
        m_answered = true;
        m_ret.Count = block.Count;
        m_ret.CmdCode = block.CmdCode;
        m_ret.UserData = block.UserData;
        m_ret.Status = block.Status;
        m_ret.CmdName = block.CmdName ? vmo::decode(block.CmdName) : QString();
        m_ret.SendStr = block.SendStr ? vmo::decode(block.SendStr) : QString();
        m_ret.Whole = block.Whole ? vmo::decode(block.Whole) : QString();
        // Items beyond Count, or null ones, are emptied; otherwise values from the previous answer
        // would remain and be taken for new ones.
        for (int i = 0; i < FP_RET_ITEMS; ++i)
            m_ret.RetItem[i] = i < block.Count && block.RetItem[i] ? vmo::decode(block.RetItem[i]) : QString();
        std::memcpy(m_ret.OrigStat, block.OrigStat, sizeof m_ret.OrigStat);
        AnalyseState();
    } catch (...) {
        // Keeps the first exception, the one nearest the cause. send throws it again once the
        // library's call has returned.
        if (!m_callbackError)
            m_callbackError = std::current_exception();
    }
}

// Runs one command and returns the library's code. Only an answer flagged as lost is resent, at
// most twice, so a command goes out three times at the most. A negative code or no answer at all
// ends the loop.
int32_t TwDatecsFP3530::send(const Call& call)
{
    m_callbackError = nullptr;
    m_answered = false;
    int32_t rc = call(0, &TwDatecsFP3530::PrinterResults, 0);
    for (int attempt = 0; rc >= 0 && m_answered && attempt < kResends
         && (m_ret.Status & (FP_TIMEOUT | FP_NACK_RECEIVED | FP_PROTOCOL_ERROR));
         ++attempt) {
        log(llERROR, u("Ответ регистратора потерян, повтор команды с тем же номером: ") + m_ret.CmdName);
        // SendLast takes no callback, so its answer is collected through the post handler, which
        // is set just for this call and removed right after it.
        m_api->SetPostHandler(&TwDatecsFP3530::PostedResults);
        // Without this reset, a resend that brings no answer would be judged by the flag of the
        // previous attempt.
        m_answered = false;
        rc = m_api->SendLast(0);
        m_api->SetPostHandler(nullptr);
    }
    if (m_callbackError) {
        // Cleared before it is thrown, so the stored exception does not linger in the object.
        std::exception_ptr e = m_callbackError;
        m_callbackError = nullptr;
        std::rethrow_exception(e);
    }
    return rc;
}

bool TwDatecsFP3530::answerLost() const
{
    // m_ret.Status still belongs to an earlier command when nothing came back, so m_answered is
    // asked first.
    return !m_answered || (m_ret.Status & (FP_TIMEOUT | FP_NACK_RECEIVED | FP_PROTOCOL_ERROR));
}

// Asks how many lines the open receipt has: 0 when none is open, -1 when the answer is lost or
// unreadable. It is a command of its own and so overwrites m_ret and may change FatalError.
int TwDatecsFP3530::readReceiptLines()
{
    const int32_t rc = send([this](intptr_t w, FPCallback c, int32_t d) { return m_api->GetFiscalClosureStatus(w, c, d, 0); });
    if (rc < 0 || answerLost())
        return -1;
    const std::optional<int> open = decodeAnswerInteger(m_ret.item(0));
    if (open && *open == 0)
        return 0;
    const std::optional<int> lines = decodeAnswerInteger(m_ret.item(1));
    return open && lines && *lines >= 0 ? *lines : -1;
}

// Sells one line and returns true only if it is on the receipt. The line count before and after
// decides the matter when the answer is lost; if even that cannot be read, the line is remembered
// and the next call settles it first.
bool TwDatecsFP3530::sendSale(const QByteArray& line, const Call& call)
{
    // The cached count spares a query before each sale. It is -1 when unknown, for instance after
    // the port was closed.
    int before = m_receiptLines;
    if (m_uncertainSale || before < 0) {
        before = readReceiptLines();
        if (m_uncertainSale) {
            const UncertainSale earlier = *m_uncertainSale;
            const bool known = before >= 0 && earlier.linesBefore >= 0;
            // The receipt had 4 lines before the lost sale and has 5 now, and the same line is
            // being offered again: it was registered, so success is reported without sending it.
            if (known && before == earlier.linesBefore + 1 && earlier.line == line) {
                m_uncertainSale.reset();
                m_receiptLines = before;
                FatalError = false;
                log(llINFO, u("Строка была зарегистрирована регистратором при прошлой попытке, ответ на которую потерян: "
                              "повторно не отправляется."));
                return true;
            }
            // The same line is offered but its fate is still unknown. It is refused and
            // m_uncertainSale is kept, so a later attempt asks the printer again instead of
            // risking a double sale.
            if (!(known && before == earlier.linesBefore) && earlier.line == line) {
                log(llERROR, u("Регистратор не сообщил, зарегистрирована ли эта строка при прошлой попытке: строка не "
                               "отправлена, проверьте чек (GetReceiptStatus)."));
                return false;
            }
            if (!known)
                log(llERROR, u("Неизвестно, зарегистрирована ли строка, ответ на которую потерян; продается следующая строка."));
            // Two ways lead here: the receipt did not grow, so the earlier line may be sent again,
            // or another line is being sold and the old question is closed.
            m_uncertainSale.reset();
        }
        if (before < 0) {
            log(llERROR, u("Регистратор не сообщил состояние открытого чека: строка не отправлена."));
            return false;
        }
    }
    const int32_t rc = send(call);
    if (rc < 0)
        return false;
    if (!answerLost()) {
        // A refused line is not on the receipt.
        m_receiptLines = FatalError ? before : before + 1;
        return !FatalError;
    }
    // Every resend's answer is lost too: the receipt's line count tells what became of it.
    const int after = readReceiptLines();
    // An unknown result, -1, is stored as well and forces a fresh query before the next sale.
    m_receiptLines = after;
    if (after >= 0 && after == before + 1) {
        // Left over from the lost answers; the sale itself did succeed.
        FatalError = false;
        log(llINFO, u("Ответ на продажу потерян, но регистратор зарегистрировал строку."));
        return true;
    }
    // The count did not move, so the line is certainly absent and the caller may send it again
    // without further questions.
    if (after >= 0 && after == before) {
        log(llERROR, u("Ответ на продажу потерян, регистратор строку не зарегистрировал."));
        return false;
    }
    // The count from before the sale is stored with the line, as the next call compares both.
    m_uncertainSale = UncertainSale { line, before };
    log(llERROR, u("Ответ на продажу потерян, и регистратор не сообщил, зарегистрирована ли строка: повтор этой строки "
                   "сначала спросит регистратор."));
    return false;
}

// ---- state ----

void TwDatecsFP3530::AnalyseState()
{
    // The raw answer is logged first, so it is on record before its meaning is worked out.
    // FatalError is then replaced by each new answer, which is why callers test it directly after
    // send.
    AddToLogRetData();
    m_state = analyseState(m_ret.Status, m_ret.OrigStat);
    FatalError = m_state.fatal;
}

// Writes the last answer to the log item by item, if the option for it is set. It runs inside
// receive, so an exception raised here reaches the caller by way of m_callbackError.
void TwDatecsFP3530::AddToLogRetData()
{
    const bool raise = raises(egoAddToLogRetData);
    if (!(LogOptions & loAddToLogRetDataInAllActions)) {
        log(llINFO, u("Опция AddToLogRetDataInAllActions = false"));
        log(llINFO, u("Пропускаем запись в лог RetData"));
        return;
    }
    try {
        QString sendStr = m_ret.SendStr;
        // The fields are masked in a local copy; m_ret.SendStr keeps the text as it was sent.
        if (m_ret.CmdCode == 0x30 || m_ret.CmdCode == 0x66)
            sendStr = maskFields(sendStr, { 1 });
        else if (m_ret.CmdCode == 0x65)
            sendStr = maskFields(sendStr, { 1, 2 });
        QStringList lines { QStringLiteral("RetData:"), QStringLiteral("Count = %1").arg(m_ret.Count),
                            QStringLiteral("CmdCode = %1").arg(m_ret.CmdCode),
                            QStringLiteral("UserData = %1").arg(m_ret.UserData),
                            QStringLiteral("Status = %1").arg(m_ret.Status), QStringLiteral("CmdName = ") + m_ret.CmdName,
                            QStringLiteral("SendStr = ") + sendStr, QStringLiteral("Whole = ") + m_ret.Whole };
        // The log counts items from 1, while m_ret.item counts from 0.
        for (int i = 1; i <= FP_RET_ITEMS; ++i)
            lines << QStringLiteral("RetItem[%1] = %2").arg(i).arg(m_ret.item(i - 1));
        for (int i = 1; i <= 6; ++i)
            lines << QStringLiteral("OrigStat[%1] = %2").arg(i).arg(m_ret.OrigStat[i - 1]);
        if (m_logFile)
            m_logFile->AddStrings(llTRACE, lines);
    } catch (const std::exception& e) {
        LogException(llERROR, u("Ошибка при записи данных из RetData в лог:"), &e, raise);
    }
}

// Composes an error message, logs it, adds it to ErrorMessage and finally throws if raise is set.
// Without an exception to describe, the text of the current errno is used.
void TwDatecsFP3530::LogException(int level, const QString& text, const std::exception* e, bool raise)
{
    QString message;
    if (e) {
        const auto* re = dynamic_cast<const rtti::Error*>(e);
        const QString cls = re && !re->className().isEmpty() ? re->className() : QStringLiteral("Exception");
        const QString what = re ? re->message() : QString::fromUtf8(e->what());
        message = kLf + text + kLf + cls + QStringLiteral(" : ") + what + kLf;
    } else {
        message = kLf + text + QStringLiteral("\r\r") + QStringLiteral("SysErrorMessage:")
            + QString::fromLocal8Bit(std::strerror(errno)) + kLf;
    }
    log(level, message);
    // Only the first error of an outermost operation enters ErrorMessage together with the
    // printer's states. The flag is lifted when the depth returns to 0.
    if (!isAddedStateMessagesInMesasge) {
        if (!m_state.texts.isEmpty()) {
            message += u("Состояния регистратора:") + kLf;
            for (const QString& t : m_state.texts)
                message += t;
            if (m_logFile)
                m_logFile->AddStrings(llERROR, m_state.texts);
        }
        m_errorMessage += message;
        isAddedStateMessagesInMesasge = true;
    }
    // Comes last, so that the log and ErrorMessage are complete before control leaves.
    if (raise)
        throw rtti::Error(message, QStringLiteral("Exception"));
}

// ---- the frame ----

bool TwDatecsFP3530::frame(int option, const QString& skipText, const QString& startText, const QString& errorText,
                           bool clearFatal, const Body& body)
{
    const bool raise = raises(option);
    // A disabled printer counts as success: neither the port nor the body is touched, and scripts
    // can run without the device.
    if (!Enabled) {
        log(llINFO, u(cAlertEnabledModeON) + skipText);
        return true;
    }
    const bool keep = KeepOpened;
    setCallStackDeep(m_depth + 1);
    bool result = true;
    std::exception_ptr escaped;
    try {
        try {
            if (!Open()) {
                result = false;
            } else {
                // Makes the Open and Close of operations nested in the body skip the port, so the
                // whole body uses one connection.
                KeepOpened = true;
                if (!startText.isEmpty())
                    log(llINFO, startText);
                if (!body()) {
                    // Done before LogException, which may throw and would otherwise leave the flag
                    // set.
                    if (clearFatal)
                        FatalError = false;
                    result = false;
                    LogException(llERROR, errorText, nullptr, raise);
                }
            }
        } catch (const std::exception& e) {
            result = false;
            LogException(llERROR, errorText, &e, raise);
        }
    } catch (...) {
        result = false;
        // Held back until the port, KeepOpened and the depth are put in order below.
        escaped = std::current_exception();
    }
    // Has to precede Close, which skips the port while KeepOpened is true. If the caller had it on
    // already, the port stays open.
    KeepOpened = keep;
    if (result)
        log(llINFO, u("Успешно."));
    Close();
    setCallStackDeep(m_depth - 1);
    if (escaped)
        std::rethrow_exception(escaped);
    return result;
}

// ---- connection ----

namespace {

const char* const kOpenSkipped = "Подключение к регистратору пропущено.  Включен режим держать подключение к регистратору.";
const char* const kCloseSkipped = "Отключение пропущено.  Включен режим держать подключение к регистратору.";

} // namespace

bool TwDatecsFP3530::Open()
{
    static const PortStep step { egoOpen, "Подключаемся к регистратору. ",
                                 "Включен режим без фискального регистртора. Подключение к регистратору пропущено. ",
                                 "Ошибка при подключении к регистратору. ", &TwDatecsFP3530::OnBeforeOpen,
                                 &TwDatecsFP3530::OnAfterOpen };
    // Reports success without looking at the port, so whoever sets KeepOpened must have opened the
    // port, for example with Connect.
    if (KeepOpened) {
        log(llTRACE, u(kOpenSkipped));
        return true;
    }
    return switchPort(step, true);
}

// Opens the port even when KeepOpened is set, which Open would refuse to do.
bool TwDatecsFP3530::Connect()
{
    static const PortStep step { egoConnect, "Подключаемся к регистратору вне зависимости от KeepOpened. ",
                                 "Включен режим без фискального регистртора. Подключение к регистратору вне зависимости от "
                                 "KeepOpened пропущено. ",
                                 "Ошибка при подключении  вне зависимости от KeepOpened к регистратору. ",
                                 &TwDatecsFP3530::OnBeforeConnect, &TwDatecsFP3530::OnAfterConnect };
    return switchPort(step, true);
}

bool TwDatecsFP3530::Close()
{
    static const PortStep step { egoClose, "Отключаемся от регистратора. ",
                                 "Отключение пропущено. Включен режим без фискального регистртора. ",
                                 "Ошибка при отключении от регистратора. ", &TwDatecsFP3530::OnBeforeClose,
                                 &TwDatecsFP3530::OnAfterClose };
    if (KeepOpened) {
        log(llTRACE, u(kCloseSkipped));
        return true;
    }
    return switchPort(step, false);
}

// The counterpart of Connect: it gives up the port whatever KeepOpened says.
bool TwDatecsFP3530::DisConnect()
{
    static const PortStep step { egoDisConnect, "Отключаемся от регистратора в не зависимости от флага KeepOpened. ",
                                 "Отключение от регистратора в не зависимости от флага KeepOpened пропущено. Включен режим без "
                                 "фискального регистртора. ",
                                 "Ошибка при отключении от регистратора  в не зависимости от флага KeepOpened.",
                                 &TwDatecsFP3530::OnBeforeDisConnect, &TwDatecsFP3530::OnAfterDisConnect };
    return switchPort(step, false);
}

// The common course of the four port operations. The step supplies the texts, the exception option
// and the two events, and open chooses the direction.
bool TwDatecsFP3530::switchPort(const PortStep& step, bool open)
{
    const bool raise = raises(step.option);
    setCallStackDeep(m_depth + 1);
    bool result = true;
    log(llINFO, u(step.start));
    if (!Enabled) {
        log(llINFO, u(step.skip));
        setCallStackDeep(m_depth - 1);
        return true;
    }
    std::exception_ptr escaped;
    try {
        try {
            if (LogOptions & loAddToLogConnectParams) {
                log(llTRACE, QStringLiteral("  Serialport:%1").arg(SerialPortNumber));
                log(llTRACE, QStringLiteral("  BaudRate:%1").arg(BaudRate));
            }
            fire(this->*step.before);
            // Closing leaves this at 0, so a close can fail only through FatalError or an
            // exception.
            int32_t handle = 0;
            if (open) {
                handle = m_api->InitFPport(SerialPortNumber, BaudRate);
            } else {
                m_api->CloseFPport();
                // Another program may use the printer while the port is given up.
                m_receiptLines = -1;
            }
            fire(this->*step.after);
            // Tested after the second event, so a handler that sets FatalError can still turn the
            // operation into a failure.
            if (handle < 0 || FatalError) {
                FatalError = false;
                result = false;
                LogException(llERROR, u(step.error), nullptr, raise);
            }
            // Connected tells whether the port is open.
            m_connected = open && result;
        } catch (const std::exception& e) {
            m_connected = false;
            result = false;
            LogException(llERROR, u(step.error), &e, raise);
        }
    } catch (...) {
        escaped = std::current_exception();
    }
    setCallStackDeep(m_depth - 1);
    if (escaped)
        std::rethrow_exception(escaped);
    return result;
}

// ---- status queries ----

bool TwDatecsFP3530::GetRegistratorStatus()
{
    const bool raise = raises(egoGetRegistratorStatus);
    if (!Enabled) {
        log(llINFO, u("Включен режим без фискального регистртора. Получение данных о состоянии регистратора пропущено."));
        return true;
    }
    const bool keep = KeepOpened;
    setCallStackDeep(m_depth + 1);
    bool result = true;
    std::exception_ptr escaped;
    try {
        try {
            if (Open()) {
                KeepOpened = true;
                log(llINFO, u("Получение данных о сосотонии регистратора."));
                const int32_t rc = send([this](intptr_t w, FPCallback c, int32_t d) { return m_api->GetStatus(w, c, d, 0); });
                if (rc < 0) {
                    result = false;
                    LogException(llERROR, u("Ошибка при получении данных о состоянии регистратора."), nullptr, raise);
                }
                // The raise is forced here, whatever the options say: it carries control to the
                // handler below, which sets result to false and then applies the configured
                // option.
                if (FatalError) {
                    FatalError = false;
                    LogException(llERROR, u("На предиидущем шаге произошла фатальная ошибка регистратора!"), nullptr, true);
                }
            } else {
                result = false;
            }
        } catch (const std::exception& e) {
            result = false;
            LogException(llERROR, u("Ошибка при получении данных о состоянии регистратора."), &e, raise);
        }
    } catch (...) {
        escaped = std::current_exception();
    }
    // Restored before Close for the same reason as in frame.
    KeepOpened = keep;
    if (result)
        log(llINFO, u("Успешно."));
    Close();
    setCallStackDeep(m_depth - 1);
    if (escaped)
        std::rethrow_exception(escaped);
    return result;
}

bool TwDatecsFP3530::GetReceiptStatus()
{
    if (!Enabled) {
        log(llINFO, u("Включен режим без фискального регистртора. Определение статуса счета пропущено."));
        return true;
    }
    return frame(egoAlways, QString(), u("Отпределение статуса счета."), u("Ошибка при определении статуса счета."), false,
                 [this] {
                     const int32_t flag = (ReturnOption & roIsReturnInfoSAboutPayLastReceipt) ? 1 : 0;
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) {
                         return m_api->GetFiscalClosureStatus(w, c, d, flag);
                     });
                     if (rc < 0 || FatalError)
                         return false;
                     // Reads an item as an integer and throws when it is none; frame catches that
                     // and reports it as an error of this operation.
                     auto number = [this](int i) {
                         bool ok = false;
                         const qlonglong v = m_ret.item(i).trimmed().toLongLong(&ok);
                         if (!ok)
                             throw rtti::Error(QStringLiteral("'%1' is not a valid integer value").arg(m_ret.item(i)),
                                               QStringLiteral("EConvertError"));
                         return v;
                     };
                     const qlonglong open = number(0);
                     // All three numbers are read before any field changes, so an unreadable item
                     // leaves the earlier sums and text in place.
                     const qlonglong stored = number(2), paid = number(3);
                     ReceiptStateText.clear();
                     StoredByReceipt = fromKopecks(stored);
                     PayByReceipt = fromKopecks(paid);
                     if (open == 0) {
                         ReceiptStateText = u("Нет открытых чеков");
                         return true;
                     }
                     if (m_state.flags[11]) // NONFISCAL_OPEN
                         ReceiptStateText = u("Открыт не вискальный чек! Необходимо аннулировать!");
                     // Assigns instead of appending, so the text of a sale or return receipt
                     // replaces the non-fiscal one if both are flagged.
                     if (m_state.flags[10] || m_state.fiscalReceiptOpen)
                         ReceiptStateText = m_state.flags[7] ? u("Открыт возвратный чек!") : u("Открыт чек продажи!");
                     // With 1500 stored, 1500 paid asks to close the receipt, 1000 paid asks for
                     // the rest, and 0 paid asks to cancel it.
                     if (paid != 0)
                         ReceiptStateText += paid == stored ? u("Необходимо закрыть чек!")
                                                            : u("Нужно дооплатить чек! Проверьте счет и сумму дооплаты!");
                     else
                         ReceiptStateText += u("Нужно аннулировать!");
                     return true;
                 });
}

} // namespace vmo::fiscal
