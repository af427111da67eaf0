// Fiscal receipts: opening, sale lines, subtotal, payment, closing, the one-call
// PrintReceipt, and the bookkeeping of articles.
#include "fiscal/component/fiscal_printer.h"

#include "platform/base/codepage.h"
#include "platform/rtti/dispatch.h"

#include <cmath>

namespace vmo::fiscal {

namespace {

// Literals here are UTF-8, so the Russian text must go through this conversion before it is joined
// with other QString values or logged.
QString t(const char* text) { return QString::fromUtf8(text); }
// Gives the quoted word for a sale or a return. It ends up in log and error texts and has no
// effect on what is sent to the printer.
QString kind(bool sale) { return sale ? t("\"Продажа\"") : t("\"Возврат\""); }

// Scales the value and measures its distance to the nearest whole number. 12.35 with two decimals
// scales to about 1235 and passes, while 12.345 gives about 1234.5 and fails by 0.5. The tolerance
// is needed because binary fractions rarely scale exactly: 0.29 * 100 comes out slightly under 29.
// NaN fails, as any comparison with it is false.
bool hasAtMostDecimals(double value, int decimals)
{
    const double scaled = value * std::pow(10.0, decimals);
    return std::fabs(scaled - std::round(scaled)) < 1e-6;
}

// Amounts and percentages carry two decimals, so a threshold of 0.001 treats rounding noise as
// zero and still counts 0.01 as set.
bool nonZero(double v) { return std::fabs(v) > 0.001; }

// Turns one character into the byte the library takes. Zero stands for a blank or missing
// character, and is also the result when the character does not encode to exactly one byte, so a
// caller that must tell the two apart has to check the character first, as SaleItemMoldova does
// with knownTaxGroup.
unsigned char groupByte(QChar group)
{
    if (group.isNull() || group == QLatin1Char(' '))
        return 0;
    const QByteArray b = vmo::encode(QString(group));
    return b.size() == 1 ? static_cast<unsigned char>(b[0]) : 0;
}

// The tax groups the printer has: А, Б, В, Г in either case, "*", and a blank (or none) for А.
// The library would sell any other letter in group А without a word.
bool knownTaxGroup(QChar group)
{
    // The ranges work because А to Г and а to г are consecutive code points in Unicode. The test
    // is on the character before encoding, so a Latin A is refused although it looks like the
    // Cyrillic letter.
    const char16_t c = group.unicode();
    return c == 0 || c == u' ' || c == u'*' || (c >= u'А' && c <= u'Г') || (c >= u'а' && c <= u'г');
}

// Must be called from inside a frame body, as both sale methods do, so that the exception reaches
// the frame's error report. It is marked as not returning, so code after the call can rely on a
// known group.
[[noreturn]] void refuseGroup(const QString& group)
{
    throw rtti::Error(t("Поле \"Налоговая группа\": неизвестная группа %1 (регистратор знает группы А, Б, В, Г и *).")
                          .arg(group),
                      QStringLiteral("EFiscalArgument"));
}

// What identifies a sale line when its answer was lost: the data of its command, with the
// group as the printer takes it (a blank is А, small letters are capitals).
QByteArray saleKey(const QByteArray& name, unsigned char group, double price, double quantity, double discount)
{
    // Folding makes equal lines compare equal however the group was given: none, blank (0), а
    // (0xE0) and А (0xC0) all end as 0xC0, and б (0xE1) ends as 0xC1, the byte SaleItem builds for
    // FGroup 1. The star lies outside both ranges and stays as it is.
    if (group == 0)
        group = 0xC0;
    else if (group >= 0xE0 && group <= 0xE3)
        group -= 0x20;
    // Fixed decimals give equal numbers equal text: price 12.5, quantity 2 and no discount always
    // end the key with 12.50*2.000,0.00. The tab separates the name without ambiguity, because
    // checkSaleArguments refuses names with control characters.
    return name + '\t' + char(group) + QByteArray::number(price, 'f', 2) + '*' + QByteArray::number(quantity, 'f', 3) + ','
        + QByteArray::number(discount, 'f', 2);
}

} // namespace

// Tests the fields in order and stops at the first bad one, leaving its message in why; on success
// why is untouched. For each number the finite and range tests come before the decimals test.
// Nothing is sent or logged here, so callers can run it before talking to the printer.
bool TwDatecsFP3530::checkSaleArguments(const QString& name, double price, double quantity, double discount,
                                        QString& why) const
{
    // Length is counted in characters of the untrimmed name, so surrounding blanks use up the
    // limit, while a name of blanks alone counts as empty. The encoding test has to precede
    // vmo::encode in the callers, so that the printed name is the one given.
    if (name.trimmed().isEmpty())
        why = t("Поле \"Наименование\": пустое наименование.");
    else if (name.size() > kItemNameLength)
        why = t("Поле \"Наименование\": длиннее %1 символов.").arg(kItemNameLength);
    else if (!vmo::canEncode(name) || std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; }))
        why = t("Поле \"Наименование\": символы, которых нет в кодовой таблице регистратора.");
    else if (!std::isfinite(price) || price < 0 || price > 99999999.99)
        why = t("Поле \"Цена\": недопустимое значение %1.").arg(price);
    else if (!hasAtMostDecimals(price, 2))
        why = t("Поле \"Цена\": больше двух знаков после запятой.");
    else if (!std::isfinite(quantity) || quantity <= 0 || quantity > 99999.999)
        why = t("Поле \"Количество\": недопустимое значение %1.").arg(quantity);
    else if (!hasAtMostDecimals(quantity, 3))
        why = t("Поле \"Количество\": больше трёх знаков после запятой.");
    else if (!std::isfinite(discount) || discount <= -100 || discount > 100)
        why = t("Поле \"Скидка\": недопустимое значение %1.").arg(discount);
    else if (!hasAtMostDecimals(discount, 2))
        why = t("Поле \"Скидка\": больше двух знаков после запятой.");
    else
        return true;
    return false;
}

// Opens the receipt and starts the bookkeeping that sale lines depend on. A return receipt fails
// after the status query, before either event fires or a command is sent.
bool TwDatecsFP3530::FiscalReceiptOpen(bool sale)
{
    return frame(egoFiscalReceiptOpen, t("Открытие чек ") + kind(sale) + t(" пропущено."),
                 t("Открываем чек ") + kind(sale) + QLatin1Char('.'), t("Ошибка открытии чека ") + kind(sale) + QLatin1Char('.'),
                 false, [&] {
                     GetRegistratorStatus();
                     if (!sale)
                         return false; // the command set has no return receipt
                     fire(OnBeforeFiscalReceiptOpen);
                     // Held in a local outside the lambda because send may call the lambda again
                     // when an answer is lost, and the pointer from constData must still be valid
                     // then. The other commands keep their encoded texts in the same way.
                     const QByteArray password = vmo::encode(CurrentOperatorPassword);
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) {
                         return m_api->OpenFiscalReceipt(w, c, d, int32_t(CurrentOperatorNumber), password.constData(), 1, 1);
                     });
                     fire(OnAfterFiscalReceiptOpen);
                     if (rc < 0 || FatalError)
                         return false;
                     // Set only after the printer has accepted the command. Zero is the known
                     // starting count against which later sale lines are checked, and an uncertain
                     // line left from an earlier receipt must not be matched against this one.
                     m_receiptLines = 0;
                     m_uncertainSale.reset();
                     return true;
                 });
}

// Sells one line from plain values instead of a TItem. Bad arguments throw before the status
// query, so a refused line causes no printer traffic from this body. Unlike SaleItem it fires no
// item events and takes the group as a letter, which also makes the star group available.
bool TwDatecsFP3530::SaleItemMoldova(const QString& name, QChar group, double price, double quantity, double discount)
{
    return frame(egoSaleItem, t("Продажа артикула пропущена..."), t("Продажа артикула %1.").arg(name),
                 t("Ошибка при продаже артикула."), true, [&] {
                     log(llTRACE, t("FFPrice =") + QString::number(price));
                     log(llTRACE, t("FDiscountPercent =") + QString::number(discount));
                     log(llTRACE, t("FName =") + name);
                     log(llTRACE, t("FQuantity =") + QString::number(quantity));
                     QString why;
                     if (!checkSaleArguments(name, price, quantity, discount, why))
                         throw rtti::Error(why, QStringLiteral("EFiscalArgument"));
                     if (!knownTaxGroup(group))
                         refuseGroup(QString(group));
                     GetRegistratorStatus();
                     const QByteArray n = vmo::encode(name);
                     const double p = fromKopecks(toKopecks(price));
                     // Removes the noise that the decimals test tolerates: 1.2500000001 passes
                     // that test, scales to 1250.0000001, and is rounded to 1250 and so to 1.25.
                     // The key and the command are then built from the same cleaned values.
                     const double q = std::round(quantity * 1000.0) / 1000.0;
                     const double pct = fromKopecks(toKopecks(discount));
                     const unsigned char g = groupByte(group);
                     // The key has the group folded to a capital letter, while the command gets
                     // the byte as it was given. Both must describe the same line, because
                     // sendSale uses the key to recognise a line whose answer was lost when it is
                     // sold again.
                     return sendSale(saleKey(n, g, p, q, pct), [&](intptr_t w, FPCallback c, int32_t d) {
                         return m_api->RegisterItemExT(w, c, d, n.constData(), g, p, q, pct);
                     });
                 });
}

// Sells one visit item. A null item returns false outside the frame, without a log entry or an
// exception. The index is not used for the sale; it is passed on to the event handlers so they can
// tell which line is meant.
bool TwDatecsFP3530::SaleItem(TItem* item, int index, bool)
{
    if (!item)
        return false;
    return frame(egoSaleItem, t("Продажа артикула пропущена..."), t("Продажа артикула %1.").arg(item->FName),
                 t("Ошибка при продаже артикула."), true, [&] {
                     log(llTRACE, t("FTypeOfPayment =") + item->FTypeOfPayment);
                     log(llTRACE, t("FGroup =") + QString::number(item->FGroup));
                     log(llTRACE, t("FCode =") + QString::number(item->FCode));
                     log(llTRACE, t("FFPrice =") + QString::number(item->FFPrice));
                     log(llTRACE, t("FDiscountSum =") + QString::number(item->FDiscountSum));
                     log(llTRACE, t("FDiscountPercent =") + QString::number(item->FDiscountPercent));
                     log(llTRACE, t("FName =") + item->FName);
                     log(llTRACE, t("FItemNo =") + QString::number(item->FCode));
                     log(llTRACE, t("FQuantity =") + QString::number(item->FQuantity));
                     // Discount conflicts are logged and returned as a failure, whereas bad field
                     // values below are thrown with their own message. Both tests run before the
                     // events, so handlers see neither event for an item refused here.
                     if (nonZero(item->FDiscountSum) && nonZero(item->FDiscountPercent)) {
                         log(llERROR, t("Сумма скидки и процент скидки одновременно не равны нулю."));
                         return false;
                     }
                     if (nonZero(item->FDiscountSum)) {
                         // The sale command takes a percentage only.
                         log(llERROR, t("Скидка суммой не поддерживается командой продажи регистратора."));
                         return false;
                     }
                     QString why;
                     if (!checkSaleArguments(item->FName, item->FFPrice, item->FQuantity, item->FDiscountPercent, why))
                         throw rtti::Error(why, QStringLiteral("EFiscalArgument"));
                     // FGroup is an index, not a letter: 0 to 3 become the bytes 0xC0 to 0xC3 for
                     // А to Г. The range test keeps the addition below from producing some other
                     // character's byte.
                     if (item->FGroup < 0 || item->FGroup > 3)
                         refuseGroup(QString::number(item->FGroup));
                     bool result = true;
                     OnBeforeSaleItem(this, FatalError, result, index, item);
                     GetRegistratorStatus();
                     const QByteArray n = vmo::encode(item->FName);
                     const unsigned char group = static_cast<unsigned char>(0xC0 + item->FGroup);
                     const double p = fromKopecks(toKopecks(item->FFPrice));
                     const double q = std::round(item->FQuantity * 1000.0) / 1000.0;
                     const double pct = fromKopecks(toKopecks(item->FDiscountPercent));
                     // Replaces the initial true that was handed to the before event, so the after
                     // event and the return value both report whether the printer holds the line.
                     result = sendSale(saleKey(n, group, p, q, pct), [&](intptr_t w, FPCallback c, int32_t d) {
                         return m_api->RegisterItemExT(w, c, d, n.constData(), group, p, q, pct);
                     });
                     OnAfterSaleItem(this, FatalError, result, index, item);
                     return result;
                 });
}

// Sells the visit's items in order, each through SaleItem with its own nested frame. The before
// event is fired outside the frame, so it comes even when the frame skips its body; the after
// event follows unless the frame raises.
bool TwDatecsFP3530::SaleArticles(bool)
{
    fire(OnBeforeSaleArticles);
    bool failed = false;
    const bool result = frame(egoSaleArticles, t("Продажа артикулов пропущена."), t("Продаем артикулы..."),
                              t("Ошибка при продаже артикулов."), true, [&] {
                                  // Stops at the first line that fails, so later items are not
                                  // sent and the receipt holds no line that comes after a gap.
                                  // With an empty visit the loop does nothing and the result
                                  // depends on FatalError alone.
                                  for (int i = 0; i < m_visit.count(); ++i)
                                      if (!SaleItem(m_visit.item(i), i, true)) {
                                          failed = true;
                                          break;
                                      }
                                  return !failed && !FatalError;
                              });
    fire(OnAfterSaleArticles);
    return result;
}

bool TwDatecsFP3530::FiscalReceiptSubTotal()
{
    return frame(egoFiscalReceiptSubTotal, t("Подитог фискального чека пропущен  пропущена."), t("Подитог фискального чека."),
                 t("Ошибка при печати подитога фискального чека."), true, [&] {
                     if (nonZero(m_visit.SubTotalSum) && nonZero(m_visit.SubTotalPercent)) {
                         log(llERROR, t("Сумма и процент подитога чека не равны нулю одновременно."));
                         return false;
                     }
                     GetRegistratorStatus();
                     fire(OnBeforeFiscalReceiptSubTotal);
                     const double percent = fromKopecks(toKopecks(m_visit.SubTotalPercent));
                     // The two DisplayOption bits are independent and are passed as 1 or 0: one
                     // prints the subtotal on the receipt, the other shows it on the display.
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) {
                         return m_api->SubTotal(w, c, d, (DisplayOption & doPrintWhileSubTotal) ? 1 : 0,
                                                (DisplayOption & doDisplayWhileSubTotal) ? 1 : 0, percent);
                     });
                     fire(OnAfterFiscalReceiptSubTotal);
                     return rc >= 0 && !FatalError;
                 });
}

// Pays with the comment, payment type and sum held in the visit, so those must be set before the
// call; PrintReceipt relies on this too.
bool TwDatecsFP3530::FiscalReceiptTotal() { return total(m_visit.Comment, m_visit.PaymentType, m_visit.Total); }

bool TwDatecsFP3530::FiscalReceiptTotalMoldova(double amount, QChar payMode) { return total(QString(), payMode, amount); }

// Shared payment step of both public total methods. The amount is checked before the events and
// the status query, so a bad sum throws without reaching the printer.
bool TwDatecsFP3530::total(const QString& comment, QChar payMode, double amount)
{
    return frame(egoFiscalReceiptTotal, t("Итог фискального чека пропущен  пропущен."), t("Итог фискального чека."),
                 t("Ошибка при печати итога фискального чека."), true, [&] {
                     if (!std::isfinite(amount) || amount < 0 || amount > 99999999.99 || !hasAtMostDecimals(amount, 2))
                         throw rtti::Error(t("Поле \"Сумма\": недопустимое значение %1.").arg(amount),
                                           QStringLiteral("EFiscalArgument"));
                     fire(OnBeforeFiscalReceiptTotal);
                     GetRegistratorStatus();
                     const QByteArray text = vmo::encode(comment);
                     // No payment type chosen ("-") is cash.
                     const unsigned char mode = payMode == QLatin1Char('-') ? 0 : groupByte(payMode);
                     const double paid = fromKopecks(toKopecks(amount));
                     // The payment mode reuses groupByte, so a null or blank character gives 0
                     // just as the dash does. Text, mode and sum are captured by reference and
                     // stay alive for any resend.
                     const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) {
                         return m_api->Total(w, c, d, text.constData(), mode, paid);
                     });
                     fire(OnAfterFiscalReceiptTotal);
                     // A command that was accepted and answered can still have been refused: the
                     // printer says so with F in the first field of its answer. All three
                     // conditions are therefore needed before the receipt counts as paid.
                     if (rc >= 0 && !FatalError && m_ret.item(0) != QLatin1String("F"))
                         return true;
                     static const std::pair<const char*, const char*> explanations[] = {
                         { "E", "F - ошибка. -> E\t- вычисленная сумма отрицательна. Оплата не совершается." },
                         { "D", "F - ошибка. -> D - сумма оплаты меньше суммы чека (остаток в Сумма)." },
                         { "R", "F - ошибка. -> R - сумма оплаты больше суммы чека (остаток в Сумма)." },
                         { "I", "F - ошибка. -> I\t\t- сумма по некоторой налоговой группе отрицательна (текущая подсумма в Сумма)." },
                     };
                     // The second field of the answer gives the reason. An unknown reason adds no
                     // explanation to the log, but the payment still fails.
                     for (const auto& [code, explanation] : explanations)
                         if (m_ret.item(1) == QLatin1String(code))
                             log(llERROR, QString::fromUtf8(explanation));
                     return false;
                 });
}

bool TwDatecsFP3530::FiscalReceiptClose(bool sale)
{
    bool failedPlain = false;
    return frame(egoFiscalReceiptClose, t("Закрытие чека ") + kind(sale) + t(" пропущено."),
                              t("Закрытие чека ") + kind(sale) + QLatin1Char('.'),
                              t("Ошибка закрытие чека ") + kind(sale) + QLatin1Char('.'), true, [&] {
                                  // The status query comes first because the decision below rests
                                  // on the printer's state flags. Without an open fiscal receipt
                                  // the method fails without firing its events or sending the
                                  // close command.
                                  GetRegistratorStatus();
                                  if (!m_state.fiscalReceiptOpen) {
                                      log(llINFO, t("Нет открытого счета."));
                                      return false;
                                  }
                                  fire(OnBeforeFiscalReceiptClose);
                                  const int32_t rc = send([&](intptr_t w, FPCallback c, int32_t d) {
                                      return m_api->CloseFiscalReceipt(w, c, d);
                                  });
                                  fire(OnAfterFiscalReceiptClose);
                                  failedPlain = rc < 0 || FatalError;
                                  if (!failedPlain) {
                                      // With the receipt closed there is no line count to compare
                                      // with, so it goes back to unknown and the uncertain line is
                                      // dropped. After a failed close both are kept, since the
                                      // receipt may still be open and its lines may still matter.
                                      m_receiptLines = -1;
                                      m_uncertainSale.reset();
                                  }
                                  return !failedPlain;
                              });
}

// Runs open, sale lines, payment and close as one operation on one open port. Returns the number
// from GetLastReceiptNo on success, -1 on failure and 0 when the component is disabled. An
// exception is held back until the port, KeepOpened and the nesting depth have been dealt with and
// the finish event has fired.
int TwDatecsFP3530::PrintReceipt(bool sale)
{
    int result = 0;
    OnStartPrintReceipt(this, FatalError, result);
    // In printer-less mode nothing is opened and no step is run, but the start and finish events
    // still come as a pair.
    if (!Enabled) {
        log(llINFO, t(cAlertEnabledModeON) + t("Печать чека ") + kind(sale) + t(" пропущена") + (sale ? t(".") : QString()));
        OnFinishPrintReceipt(this, FatalError, result);
        return 0;
    }
    const bool keep = KeepOpened;
    // Raised before the port is opened and lowered after Close below, so the steps in between
    // count as nested operations.
    setCallStackDeep(m_depth + 1);
    const QString errorText = t("Ошибка при печати чека ") + kind(sale) + QLatin1Char('.');
    std::exception_ptr escaped;
    try {
        // Two levels are needed: the inner handler reports a standard exception and may raise
        // again according to egoPrintReceipt, and the outer one catches that, or any other
        // exception, so that the cleanup below still runs.
        try {
            if (!Open()) {
                result = -1;
            } else {
                // Keeps the steps' own frames from closing the port between commands. The caller's
                // setting is in keep and is put back before the final Close, so that Close acts on
                // the caller's choice.
                KeepOpened = true;
                OnBeforePrintReceipt(this, FatalError, result);
                log(llINFO, t("Печать чека ") + kind(sale) + QLatin1Char('.'));
                // Order matters and the first failure ends the chain: after a failed line the
                // receipt is neither paid nor closed here. A return receipt ends at the first
                // step, because FiscalReceiptOpen answers false for it.
                if (!FiscalReceiptOpen(sale) || !SaleArticles(sale) || !FiscalReceiptTotal() || !FiscalReceiptClose(sale))
                    result = -1;
                else
                    result = GetLastReceiptNo();
                OnAfterPrintReceipt(this, FatalError, result);
            }
        } catch (const std::exception& e) {
            result = -1;
            LogException(llERROR, errorText, &e, raises(egoPrintReceipt));
        }
    } catch (...) {
        escaped = std::current_exception();
    }
    KeepOpened = keep;
    if (!escaped) {
        if (result > 0)
            log(llINFO, t("Успешно."));
        // Covers steps that failed without an exception, and a FatalError left by a chain that
        // otherwise returned a number. The flag is cleared before reporting, and the result
        // becomes -1 so a receipt number is not returned along with an error.
        if (result == -1 || FatalError) {
            FatalError = false;
            result = -1;
            try {
                LogException(llERROR, errorText, nullptr, raises(egoPrintReceipt));
            } catch (...) {
                escaped = std::current_exception();
            }
        }
    }
    Close();
    setCallStackDeep(m_depth - 1);
    // Fired before the rethrow, so handlers get the finish event with the final result even when
    // the caller receives an exception.
    OnFinishPrintReceipt(this, FatalError, result);
    if (escaped)
        std::rethrow_exception(escaped);
    return result;
}

// Both events still fire one after the other, so handlers run although no command is sent between
// them.
bool TwDatecsFP3530::ReceiptReset()
{
    // The command set has no cancel command: this cannot succeed, and says so.
    return frame(egoReceiptReset, t("Аннулирование чека пропущено ."), t("Аннулирование чека."),
                 t("Ошибка при аннулирование чека."), true, [&] {
                     GetRegistratorStatus();
                     fire(OnBeforeReceiptReset);
                     fire(OnAfterReceiptReset);
                     log(llERROR, t("Аннулирование чека не поддерживается набором команд регистратора."));
                     return false;
                 });
}

// Returns the article number, not a position in the list, of the first programmed item that
// CompareItems finds equal to the visit item. -1 means either no match or an index outside the
// visit; the range test must come before m_visit.item is called.
int TwDatecsFP3530::isItemProgrammed(int index)
{
    if (index < 0 || index >= m_visit.count())
        return -1;
    for (const auto& a : m_programmedItems)
        if (CompareItems(*m_visit.item(index), *a) == 0)
            return a->number;
    return -1;
}

// Gives visit items the numbers of articles already recorded as programmed. The start and finish
// events lie outside the frame, so the start event comes even when the body is skipped.
bool TwDatecsFP3530::ProgrammingVisitItems()
{
    bool result = true;
    OnStartProgrammingVisitItems(this, FatalError, result);
    result = frame(egoProgrammingVisitItems, t("Программирование артикулов пропущено."), t("Программирование артикулов."),
                   t("Ошибка при программировании артикулов."), true, [&] {
                       bool ok = true;
                       for (int i = 0; i < m_visit.count(); ++i) {
                           TItem* item = m_visit.item(i);
                           const int number = isItemProgrammed(i);
                           // A match stores the article number in the item's FCode and marks the
                           // article as used, without contacting the printer or firing the
                           // per-item events.
                           if (number >= 0) {
                               item->FCode = number;
                               for (const auto& a : m_programmedItems)
                                   if (a->number == number) {
                                       a->used = true;
                                       break;
                                   }
                               continue;
                           }
                           // No programming command exists: the article is not recorded as programmed.
                           OnBeforeProgrammingVisitItems(this, FatalError, ok, i, item);
                           GetRegistratorStatus();
                           // One unmatched item makes the whole result false, yet the loop goes on
                           // so that later items can still get their numbers. ok is not set back
                           // to true, so the before event of the next unmatched item already
                           // receives false. An empty visit succeeds.
                           ok = false;
                           OnAfterProgrammingVisitItems(this, FatalError, ok, i, item);
                       }
                       return ok;
                   });
    OnFinishProgrammingVisitItems(this, FatalError, result);
    return result;
}

bool TwDatecsFP3530::GetProgrammedItemsInMemory()
{
    // The option egoAlways means the failure returned below is raised whatever
    // ExceptionGenerateOptions selects. Before that the article list is emptied; the programmed
    // items that isItemProgrammed searches are left alone.
    return frame(egoAlways, t("Считывание данных по запрограммированным ариткулам пропущено."),
                 t("Считывание данных по запрограммированным ариткулам."),
                 t("Ошибка при считывание данных по запрограммированным ариткулам."), true, [&] {
                     GetRegistratorStatus();
                     m_programmedArticles.clear();
                     return false; // the command set cannot read articles back
                 });
}

bool TwDatecsFP3530::ProgrammedArticlesFromProgrammedItems() { return true; }

// Number 0 stands for all articles, which here changes the messages only. No command is sent: the
// body logs that nothing is programmed and succeeds. The events receive a null item, so handlers
// must not dereference it.
bool TwDatecsFP3530::DeleteArticleByItemNo(int number)
{
    const bool all = number == 0;
    bool result = true;
    TItem* none = nullptr;
    OnBeforeDeleteArticleByItemNo(this, FatalError, result, number, none);
    result = frame(egoDeleteArticleByItemNo,
                   all ? t("Удаление всех артикулов пропущено.") : t("Удаление артикула номер: %1 пропущено.").arg(number),
                   all ? t("Удаление всех артикулов.") : t("Удаление артикула: %1").arg(number),
                   all ? t("Ошибка при удаление всех артикулов.") : t("Ошибка при удаление артикула: %1").arg(number), true,
                   [&] {
                       log(llINFO, t("нет запрограммированных артикулов."));
                       return true;
                   });
    OnAfterDeleteArticleByItemNo(this, FatalError, result, number, none);
    return result;
}

// Wraps the call for number 0 in its own pair of events, so handlers of the single-article events
// are called as well. KeepOpened is forced on for the duration and restored on both the normal and
// the exception path; otherwise the caller's port setting would be changed for good.
bool TwDatecsFP3530::DeleteAllArticle()
{
    const bool keep = KeepOpened;
    KeepOpened = true;
    bool result = false;
    try {
        fire(OnBeforeDeleteAllArticle);
        result = DeleteArticleByItemNo(0);
        fire(OnAfterDeleteAllArticle);
    } catch (...) {
        KeepOpened = keep;
        throw;
    }
    KeepOpened = keep;
    return result;
}

} // namespace vmo::fiscal
