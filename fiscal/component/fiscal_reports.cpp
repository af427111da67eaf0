// Non-fiscal receipts, the customer display, X and Z reports, cash in and out, sums, the
// last receipt number, header lines, the clock and operator names.
#include "fiscal/component/fiscal_printer.h"

#include "fiscal/component/answer_decoding.h"

#include "platform/base/codepage.h"
#include "platform/rtti/dispatch.h"

#include <cmath>

namespace vmo::fiscal {

namespace {

// The Russian literals are decoded as UTF-8 explicitly, so this source has to stay saved in UTF-8
// or the log texts and printed titles turn into garbage.
QString tr6(const char* text) { return QString::fromUtf8(text); }

// Callers test an optional and dereference it right after this call, which holds because the
// function ends in a throw and does not return. Keep it that way, or an empty optional would be
// read.
[[noreturn]] void conversionError(const QString& text, const char* what)
{
    throw rtti::Error(QStringLiteral("'%1' is not a valid %2 value").arg(text, QLatin1String(what)),
                      QStringLiteral("EConvertError"));
}

// Fixed formats on the wire, whatever the locale.
QString twoDigits(int v) { return QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0')); }

} // namespace

// The pattern used by most commands here: frame gets the option bit, the texts for skipped,
// running and failed, a flag, and the work as a lambda that answers true or false. Inside it, send
// supplies the window, callback and command arguments of the driver call.
bool TwDatecsFP3530::NonfiscalReceiptOpen()
{
    return frame(egoNonfiscalReceiptOpen, tr6("Открытие не фискального чека пропущено."), tr6("Открытие не фискального чека."),
                 tr6("Ошибка при открытие не фискального чека."), false, [&] {
                     GetRegistratorStatus();
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->OpenNonfiscalReceipt(w, c, d); });
                     // Success takes two things: a return code that is not negative, and
                     // FatalError still clear once the call is back. A code of 0 counts as
                     // success.
                     return rc >= 0 && !FatalError;
                 });
}

bool TwDatecsFP3530::NonfiscalReceiptClose()
{
    return frame(egoNonfiscalReceiptClose, tr6("Закрытие не фискального чека пропущено."), tr6("Закрытие не фискального чека."),
                 tr6("Ошибка при закрытие не фискального чека."), false, [&] {
                     GetRegistratorStatus();
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->CloseNonfiscalReceipt(w, c, d); });
                     return rc >= 0 && !FatalError;
                 });
}

bool TwDatecsFP3530::PrintFiscalTextOnVisit(const QString& text)
{
    return frame(egoPrintFiscalTextOnVisit, tr6("Печать фискального текста пропущена пропущена."),
                 tr6("Печать фискального текста.") + text, tr6("Ошибка при печати фискального текста."), true, [&] {
                     // The event fires inside the frame, before the status request, so whatever a
                     // handler throws is dealt with like a failure of the print itself.
                     fire(OnBeforePrintFiscalTextOnVisit);
                     GetRegistratorStatus();
                     // The driver call receives a bare pointer into this array, so the array is a
                     // named local that outlives the send; a temporary made outside the call would
                     // leave the pointer dangling.
                     const QByteArray bytes = toPrinterText(text);
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->PrintFiscalText(w, c, d, bytes.constData()); });
                     // The outcome is fixed before the closing event, so a handler that changes
                     // FatalError does not alter what is returned.
                     const bool ok = rc >= 0 && !FatalError;
                     fire(OnAfterPrintFiscalTextOnVisit);
                     return ok;
                 });
}

bool TwDatecsFP3530::PrintNonfiscalTextOnVisit(const QString& text)
{
    return frame(egoPrintNonfiscalTextOnVisit, tr6("Печать не фискального текста пропущена пропущена."),
                 tr6("Печать не фискального текста.") + text, tr6("Ошибка при печати не фискального текста."), true, [&] {
                     fire(OnBeforePrintNonfiscalTextOnVisit);
                     GetRegistratorStatus();
                     const QByteArray bytes = toPrinterText(text);
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->PrintNonfiscalText(w, c, d, bytes.constData()); });
                     fire(OnAfterPrintNonfiscalTextOnVisit);
                     // Here FatalError is read after the closing event, unlike in
                     // PrintFiscalTextOnVisit, so a change made by a handler counts in the result.
                     return rc >= 0 && !FatalError;
                 });
}

// Runs without frame and drops the return code of the send, so an unsuccessful clear is not
// reported to the caller. PrintEmptyReceipt relies on this: a bad code from clearing the display
// does not turn a printed receipt into a failed one.
void TwDatecsFP3530::ClrScr()
{
    fire(OnBeforeClrScr);
    send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->ClearDisplay(w, c, d); });
    fire(OnAfterClrScr);
}

// Prints a non-fiscal receipt with the zero-receipt title between two blank lines, by chaining the
// public methods above. It does by hand what a single command leaves to frame, because several
// commands have to share one opened connection. If Open answers false, nothing is sent and the
// result is false.
bool TwDatecsFP3530::PrintEmptyReceipt()
{
    const bool raise = raises(egoPrintEmptyReceipt);
    const QString errorText = tr6("Ошибка при печти нулевого чека.");
    const bool keep = KeepOpened;
    setCallStackDeep(m_depth + 1);
    bool result = false;
    std::exception_ptr escaped;
    try {
        try {
            if (Open()) {
                // Set for the length of the sequence so that the nested methods, which do their
                // own opening and closing, leave the connection up between steps. The caller's
                // value was saved in keep.
                KeepOpened = true;
                const QByteArray title = toPrinterText(tr6("НУЛЕВОЙ ЧЕК"));
                send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->DisplayTextUL(w, c, d, title.constData()); });
                // The steps run strictly in this order, since text lines belong between opening
                // and closing the receipt. Keeping them as callables lets one loop test each
                // answer and stop at the first false.
                const std::function<bool()> steps[] = {
                    [&] { return NonfiscalReceiptOpen(); },
                    [&] { return PrintNonfiscalTextOnVisit(QString()); },
                    [&] { return PrintNonfiscalTextOnVisit(tr6("НУЛЕВОЙ ЧЕК")); },
                    [&] { return PrintNonfiscalTextOnVisit(QString()); },
                    [&] { return NonfiscalReceiptClose(); },
                };
                result = true;
                for (const auto& step : steps)
                    if (!(result = step())) {
                        // A step that answers false is logged here with raising switched off,
                        // whatever the option bit says; the raise flag applies to exceptions
                        // caught below. With a failure at the second step, the result is false,
                        // the remaining steps are not run and the display is not cleared.
                        LogException(llERROR, errorText, nullptr, false);
                        break;
                    }
                if (result)
                    ClrScr();
            }
        } catch (const std::exception& e) {
            result = false;
            LogException(llERROR, errorText, &e, raise);
        }
    } catch (...) {
        // LogException may throw again when raising is on. The exception is parked here so that
        // the restoring code below runs on both paths, and is rethrown after it.
        escaped = std::current_exception();
    }
    // Restored before Close, so that Close acts on the caller's setting: an outer sequence that
    // holds the connection keeps it, and otherwise the temporary true would still be in force. The
    // call depth is put back last, matching the increment above.
    KeepOpened = keep;
    Close();
    setCallStackDeep(m_depth - 1);
    if (escaped)
        std::rethrow_exception(escaped);
    return result;
}

bool TwDatecsFP3530::Report_X()
{
    return frame(egoReport_X, tr6("Печать Х - отчета пропущена."), tr6("Печать Х - отчета."), tr6("Ошибка при печати Х - отчета."),
                 true, [&] {
                     // The X report shows its title on the customer display when this option bit
                     // is set; Report_Z does so unconditionally.
                     if (DisplayOption & doDisplayWhileReportX) {
                         const QByteArray title = toPrinterText(tr6("Печать Х - отчета."));
                         send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->DisplayTextUL(w, c, d, title.constData()); });
                     }
                     GetRegistratorStatus();
                     fire(OnBeforeReport_X);
                     // X and Z reports go through the same driver call, and this last character is
                     // what tells them apart: '3' here, '0' in Report_Z. Swapping the two would
                     // print the other report.
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->FiscalClosure(w, c, d, '3'); });
                     fire(OnAfterReport_X);
                     return rc >= 0 && !FatalError;
                 });
}

bool TwDatecsFP3530::Report_Z()
{
    return frame(egoReport_Z, tr6("Печать Z - отчета пропущена."), tr6("Печать Z - отчета."), tr6("Ошибка при печати Z - отчета."),
                 false, [&] {
                     const QByteArray title = toPrinterText(tr6("Печать Z - отчета."));
                     send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->DisplayTextUL(w, c, d, title.constData()); });
                     GetRegistratorStatus();
                     fire(OnBeforeReport_Z);
                     // The after event fires whether or not this call succeeded, so a handler
                     // cannot take its arrival as proof that the report was printed.
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->FiscalClosure(w, c, d, '0'); });
                     fire(OnAfterReport_Z);
                     return rc >= 0 && !FatalError;
                 });
}

// Passes egoAlways rather than an option bit of its own. Both dates must be valid: an invalid
// QDate gives 0 for day, month and year, which would be sent as "000000".
bool TwDatecsFP3530::FullPeriodicalReportByDate(const QDateTime& from, const QDateTime& to)
{
    return frame(egoAlways, tr6("Печать периодического отчета пропущена."), tr6("Печать периодического отчета."),
                 tr6("Ошибка при печати Печать периодического отчета."), false, [&] {
                     GetRegistratorStatus();
                     auto ddmmyy = [](const QDateTime& dt) {
                         const QDate d = dt.date();
                         // Day, month and year are joined without separators, so 5 March 2024
                         // becomes "050324". The year keeps its last two digits, which makes 1999
                         // and 2099 look the same on the wire.
                         return (twoDigits(d.day()) + twoDigits(d.month()) + twoDigits(d.year())).toLatin1();
                     };
                     const QByteArray a = ddmmyy(from), b = ddmmyy(to);
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) {
                         return m_api->PrintFiscalMemoryByDate(w, c, d, a.constData(), b.constData(), 0);
                     });
                     return rc >= 0 && !FatalError;
                 });
}

bool TwDatecsFP3530::ServiceInOut(double amount)
{
    // The sign picks the wording for cash in or cash out; the driver call is the same for both and
    // gets the signed value. Zero falls on the cash out side for the texts.
    const bool in = amount > 0;
    // The amount check inside the lambda comes before the event and any traffic. Finiteness is
    // tested first because NaN would slip through the comparisons. The last test refuses fractions
    // of a kopeck: 12.34 gives 1234 and passes, 12.345 gives 1234.5, which is 0.5 from the nearest
    // whole number and is refused. The small tolerance absorbs binary rounding of the product.
    const bool result = frame(egoServiceInOut, in ? tr6("Служебное внесение пропущено.") : tr6("Служебное вынесение пропущено."),
                              in ? tr6("Служебное внесение.") : tr6("Служебное вынесение."),
                              in ? tr6("Ошибка Служебном внесении.") : tr6("Ошибка Служебном вынесении."), true, [&] {
                                  // Refused like any failure: raising is for the option bit to decide.
                                  if (!std::isfinite(amount) || std::fabs(amount) > 99999999.99
                                      || std::fabs(amount * 100 - std::round(amount * 100)) > 1e-6)
                                      throw rtti::Error(tr6("Поле \"Сумма\": недопустимое значение %1.").arg(amount),
                                                        QStringLiteral("EFiscalArgument"));
                                  fire(OnBeforeServiceInOut);
                                  GetRegistratorStatus();
                                  // Going through whole kopecks sends the value rebuilt from an
                                  // integer count, not the caller's double with whatever tiny
                                  // error the check above tolerated.
                                  const double value = fromKopecks(toKopecks(amount));
                                  const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) {
                                      return m_api->ServiceInputOutput(w, c, d, value);
                                  });
                                  fire(OnAfterServiceInOut);
                                  return rc >= 0 && !FatalError;
                              });
    // Refreshes the number after a refused or failed movement as well, as long as frame returned
    // normally; an exception leaving frame skips it. ReceiptNo takes whatever GetLastReceiptNo
    // answers, including its -1 for a failed read.
    if (Enabled)
        ReceiptNo = GetLastReceiptNo();
    return result;
}

bool TwDatecsFP3530::GetRegistratorSums()
{
    return frame(egoGetRegistratorSums, tr6("Пропускаем считываение сумм работы фискального регистратора!"),
                 tr6("Считываем сумм работы фискального регистратора!"),
                 tr6("Ошибка при считывании сумм работы фискального регистратора!") + QStringLiteral("\n\r"), true, [&] {
                     fire(OnBeforeGetRegistratorSums);
                     GetRegistratorStatus();
                     // The sums are obtained with the cash in and out command and an amount of
                     // zero; the answer carries them in its first three items.
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->ServiceInputOutput(w, c, d, 0.0); });
                     // Fires before the answer is checked or decoded, so a handler still sees the
                     // previous CashSum, ServiceIn and ServiceOut.
                     fire(OnAfterGetRegistratorSums);
                     if (rc < 0 || FatalError)
                         return false; // the sums of a failed answer are not used
                     // The order must match the answer: item 0 is the cash sum, item 1 the cash
                     // in, item 2 the cash out. Each field is stored as soon as its item is
                     // decoded, so if item 1 cannot be read, CashSum is already new while the
                     // other two keep their old values.
                     double* targets[] = { &CashSum, &ServiceIn, &ServiceOut };
                     for (int i = 0; i < 3; ++i) {
                         const std::optional<int64_t> hundredths = decodeAnswerSum(m_ret.item(i));
                         if (!hundredths)
                             conversionError(m_ret.item(i), "integer");
                         *targets[i] = fromKopecks(*hundredths);
                     }
                     return true;
                 });
}

// Answers three kinds of result: the decoded number, 0 when the component is disabled or Open
// answers false, and -1 when the request fails or its answer cannot be decoded and raising is off.
// Callers have to tell 0 and -1 from a real number.
int TwDatecsFP3530::GetLastReceiptNo()
{
    const bool raise = raises(egoGetLastReceiptNo);
    if (!Enabled) {
        log(llINFO, QString::fromUtf8(cAlertEnabledModeON) + tr6("Пропущено получение последнего номер чека."));
        return 0;
    }
    const QString errorText = tr6("Ошибка при получении последнего номера чека.");
    const bool keep = KeepOpened;
    setCallStackDeep(m_depth + 1);
    int result = 0;
    std::exception_ptr escaped;
    try {
        try {
            if (Open()) {
                KeepOpened = true;
                int number = 0;
                OnBeforeGetLastReceiptNo(this, FatalError, number);
                GetRegistratorStatus();
                const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->GetLastReceipt(w, c, d); });
                if (rc < 0 || FatalError) {
                    // Cleared because other commands here take a set FatalError as their own
                    // failure; the failed read is reported through -1 and the log instead.
                    FatalError = false;
                    result = -1;
                    LogException(llERROR, errorText, nullptr, raise);
                } else {
                    const std::optional<int> decoded = decodeAnswerInteger(m_ret.item(0));
                    if (!decoded)
                        conversionError(m_ret.item(0), "integer");
                    number = *decoded;
                    OnAfterGetLastReceiptNo(this, FatalError, number);
                    // Copied after the event, so a handler able to write to number decides what is
                    // returned.
                    result = number;
                }
            }
        } catch (const std::exception& e) {
            result = -1;
            LogException(llERROR, errorText, &e, raise);
        }
    } catch (...) {
        escaped = std::current_exception();
    }
    // Same closing order as in PrintEmptyReceipt: the saved flag first, then Close, then the
    // depth, and the parked exception last.
    KeepOpened = keep;
    Close();
    setCallStackDeep(m_depth - 1);
    if (escaped)
        std::rethrow_exception(escaped);
    return result;
}

// The two events sit outside frame, so they fire even when the option bit makes frame skip the
// work. An exception leaving frame skips the closing event.
bool TwDatecsFP3530::SetHeadeFooters()
{
    fire(OnBeforeSetHeadeFooters);
    const bool result = frame(egoSetHeadeFooters, tr6("Установка заголовка счета пропущена."), tr6("Установка заголовка счета ."),
                              tr6("Ошибка при установке заголовка счета ."), true, [&] {
                                  bool ok = true;
                                  for (int i = 0; i < HeaderLines.size(); ++i) {
                                      log(llINFO, tr6("Устанавливаем строку № ") + QString::number(i));
                                      log(llINFO, HeaderLines[i]);
                                      GetRegistratorStatus();
                                      const QByteArray line = toPrinterText(HeaderLines[i]);
                                      const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) {
                                          // The line's position in HeaderLines, counted from zero,
                                          // is also its number in the printer, so inserting a line
                                          // in the list shifts the ones after it.
                                          return m_api->SetHeaderFooter(w, c, d, i, line.constData());
                                      });
                                      if (rc < 0 || FatalError) {
                                          // Without this reset, the flag left by one bad line
                                          // could make the following lines count as failed too.
                                          // The failure itself is remembered in ok.
                                          FatalError = false;
                                          ok = false;
                                          LogException(llERROR, tr6("Ошибка при установке заголовка счета ."), nullptr,
                                                       raises(egoSetHeadeFooters));
                                      }
                                  }
                                  return ok;
                              });
    fire(OnAfterSetHeadeFooters);
    return result;
}

bool TwDatecsFP3530::SetRegistratorDateTime(const QDateTime& dt)
{
    return frame(egoSetRegistratorDateTime, tr6("Установка даты времени регистратора пропущена."),
                 tr6("Установка даты времени регистратора."), tr6("Ошибка при установке даты времени регистратора."), false, [&] {
                     GetRegistratorStatus();
                     const QDate d = dt.date();
                     const QTime t = dt.time();
                     // Unlike the periodical report, the clock takes separators: 5 March 2024,
                     // 07:08:09 goes out as "05-03-24" and "07:08:09". The zero padding keeps both
                     // strings at a fixed width.
                     const QByteArray date = (twoDigits(d.day()) + QLatin1Char('-') + twoDigits(d.month()) + QLatin1Char('-')
                                              + twoDigits(d.year()))
                                                 .toLatin1();
                     // The printer takes the time with its seconds.
                     const QByteArray time = (twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(':')
                                              + twoDigits(t.second()))
                                                 .toLatin1();
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t dd) {
                         return m_api->SetDateTime(w, c, dd, date.constData(), time.constData());
                     });
                     return rc >= 0 && !FatalError;
                 });
}

bool TwDatecsFP3530::GetRegistratorDateTime(QDateTime& dt)
{
    return frame(egoAlways, tr6("Получение даты / времени регистратора пропущено."), tr6("Получение даты / времени регистратора."),
                 tr6("Ошибка при Получение даты / времени регистратора."), false, [&] {
                     GetRegistratorStatus();
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) { return m_api->GetDateTime(w, c, d); });
                     if (rc < 0 || FatalError)
                         return false; // a failed answer leaves dt as it was
                     // The answer holds the date in item 0 and the time in item 1, decoded
                     // together. If they cannot be read, the error is thrown before the
                     // assignment, so dt keeps its old value in that case too.
                     const std::optional<QDateTime> parsed = decodeAnswerDateTime(m_ret.item(0), m_ret.item(1));
                     if (!parsed)
                         conversionError(m_ret.item(0) + QLatin1Char(' ') + m_ret.item(1), "date and time");
                     dt = *parsed;
                     return true;
                 });
}

bool TwDatecsFP3530::ProgrammedOperatorNameByNamber(int number, const QString& name, const QString& password)
{
    // The name becomes part of the message text, but the password does not; keep it out of these
    // strings, as they are meant for the log.
    return frame(egoProgrammedOperatorNameByNamber, tr6("Программирование имени оператора пропущено."),
                 tr6("Программирование имени оператора:") + name, tr6("Ошибка при программировании имени оператора."), false,
                 [&] {
                     GetRegistratorStatus();
                     const QByteArray p = toPrinterText(password), n = toPrinterText(name);
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) {
                         // The password goes before the name. Both are plain character pointers,
                         // so exchanging them would still compile and would program the wrong
                         // values.
                         return m_api->SetOperatorName(w, c, d, number, p.constData(), n.constData());
                     });
                     return rc >= 0 && !FatalError;
                 });
}

// Feeds the current operator's number, name and password to ProgrammedOperatorNameByNamber,
// holding the connection open around it. A false from Open or from the nested call is returned
// without a further log entry here.
bool TwDatecsFP3530::ProgrammedCurrentOperatorName()
{
    const bool raise = raises(egoProgrammedCurrentOperatorName);
    const bool keep = KeepOpened;
    setCallStackDeep(m_depth + 1);
    bool result = false;
    std::exception_ptr escaped;
    try {
        try {
            if (Open()) {
                KeepOpened = true;
                result = ProgrammedOperatorNameByNamber(int(CurrentOperatorNumber), CurrentOperatorName, CurrentOperatorPassword);
            }
        } catch (const rtti::Error& e) {
            // The component's own error is handled separately so that its QString message is
            // logged as it stands; other exceptions have their what() text decoded as UTF-8.
            LogException(llERROR, e.message(), &e, raise);
        } catch (const std::exception& e) {
            LogException(llERROR, QString::fromUtf8(e.what()), &e, raise);
        }
    } catch (...) {
        escaped = std::current_exception();
    }
    KeepOpened = keep;
    Close();
    setCallStackDeep(m_depth - 1);
    if (escaped)
        std::rethrow_exception(escaped);
    return result;
}

} // namespace vmo::fiscal
