// Sale and return receipts, cash movements, reprints and the line buffer.
#include "fiscalole/core/checkbox.h"

#include "fiscalole/core/json_util.h"
#include "fiscalole/core/money.h"

#include <QCryptographicHash>

#include <stdexcept>

namespace vmo::fiscal {

namespace {

const QString kFiscalising = QStringLiteral("Фіскалізація чеку");
const QString kDone = QStringLiteral("DONE");
const QString kError = QStringLiteral("ERROR");

// ERROR ends the wait just as DONE does. Because statusOf() gives ERROR for an empty or unreadable
// answer, a failed status request stops the polling loop instead of keeping it alive.
bool isFinal(const QString& status)
{
    return status == kDone || status == kError;
}

// The status of a receipt answer; an answer that is not JSON, or has no status, is an error.
QString statusOf(const QString& answer)
{
    const auto parsed = parseJson(answer);
    if (!parsed || memberIsNull(*parsed, QStringLiteral("status")))
        return kError;
    return memberText(*parsed, QStringLiteral("status"));
}

// An invalid or null value becomes an empty string, which the receipt builder uses to leave out
// optional members.
QString textOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Card payment members from the bank terminal's "TAG value|TAG value" text.
void addCardMembers(OrderedJson& payment, const QString& bankRrn)
{
    // The table order, not the order in the terminal's text, decides the order of the members in
    // the payment.
    static const std::pair<const char*, const char*> tags[] = {
        { "PAN", "card_mask" },
        { "IssuerName", "payment_system" },
        { "AID", "auth_code" },
        { "RRN", "rrn" },
        { "TerminalID", "terminal" },
        { "MerchantID", "acquiring" },
        { "TID", "receipt_no" },
    };
    const QString text = bankRrn.trimmed();
    for (const auto& [tag, member] : tags) {
        const QString t = QString::fromLatin1(tag);
        const qsizetype pos = text.indexOf(t);
        if (pos < 0)
            continue;
        // The value runs from the end of the tag to the next bar, or to the end of the text when
        // no bar follows. From "PAN 1234|RRN 567" the bar sits after 1234, so card_mask becomes
        // "1234", and rrn takes the rest, "567". A tag that is absent or has a blank value adds no
        // member.
        const qsizetype start = pos + t.size();
        const qsizetype bar = text.indexOf(QLatin1Char('|'), start);
        const QString value = text.mid(start, bar < 0 ? -1 : bar - start).trimmed();
        if (!value.isEmpty())
            payment.add(QString::fromLatin1(member), value);
    }
}

} // namespace

// On failure the progress is already ended here. On success it stays open, so the caller has to
// reach ShowProgress(2, 0) on each way out.
bool TCheckbox::beginOperation()
{
    ShowProgress(0, 10);
    if (cb_login(GetSetting(QStringLiteral("login")), GetSetting(QStringLiteral("password"))))
        return true;
    ShowProgress(2, 0);
    return false;
}

QString TCheckbox::cb_getreciept(const QString& licenceKey, const QString& id, bool show, const QString& suffix)
{
    // A failed request comes back as an empty string, so callers that must tell why look at
    // httpcode. The id is encoded but the suffix is not, since its slash and query must survive;
    // it should therefore be built by the program and not taken from a client.
    return request(QStringLiteral("get"), QStringLiteral("api/v1/receipts/") + pathSegment(id) + suffix,
        licenceKey, QString(), QStringLiteral("200"), QStringLiteral("Reciept"), show)
        .value_or(QString());
}

// Works on the answer the caller already has and asks again only while its status is not final.
// The result may be a final receipt, an unfinished one when the bound is reached, or empty when a
// status request failed, so the caller has to examine it again.
QString TCheckbox::pollReceipt(
    const QString& licenceKey, const QString& id, QString answer, const QString& caption)
{
    QString status = statusOf(answer);
    auto pause = m_settings.pollFirst;
    std::chrono::milliseconds waited { 0 };
    while (!isFinal(status)) {
        // The bound is tested before waiting, so the pauses never add up to more than pollBound;
        // time spent in the requests is not counted. If pollFirst were 500 ms, pollLongest 2000
        // and pollBound 5000, the pauses would be 500, 1000, 1500 and 2000, and the fifth would be
        // refused because 5000 + 2000 exceeds 5000.
        if (waited + pause > m_settings.pollBound) {
            WriteLog(QStringLiteral("receipt ") + id + QStringLiteral(": still ") + status
                + QStringLiteral(" when the waiting bound was reached"));
            return answer;
        }
        m_services.wait(pause);
        waited += pause;
        pause = std::min(pause + m_settings.pollFirst, m_settings.pollLongest);
        answer = cb_getreciept(licenceKey, id, true);
        status = statusOf(answer);
        ShowProgress(1, 5, ReceiptStatusText(status), caption);
    }
    return answer;
}

// Posts the receipt and then follows it to its final status. An empty result means the post
// failed, and an answer that is not JSON is returned as it came. Neither carries a status, so
// _PrintCheck treats the receipt's fate as unknown and keeps the journal entry.
QString TCheckbox::cb_Sale(const QString& licenceKey, const QString& receiptJson, bool show)
{
    ShowProgress(1, 10, {}, kFiscalising);
    const auto answer = request(QStringLiteral("post"), QStringLiteral("api/v1/receipts/sell"), licenceKey,
        receiptJson, QStringLiteral("201"), QStringLiteral("BILL"), show);
    if (!answer)
        return {};
    const auto parsed = parseJson(*answer);
    if (!parsed) {
        ShowOperationError(QStringLiteral("BILL"), *answer, show);
        return *answer;
    }
    QString id = memberText(*parsed, QStringLiteral("id"));
    // Polling needs an id, so when the answer names none, the one sent in the request body is
    // used.
    if (id.isEmpty())
        id = memberText(parseJson(receiptJson).value_or(QJsonValue()), QStringLiteral("id"));
    ShowProgress(1, 5, ReceiptStatusText(memberText(*parsed, QStringLiteral("status"))), kFiscalising);
    return pollReceipt(licenceKey, id, *answer, kFiscalising);
}

void TCheckbox::printReceiptText(const QString& licenceKey, const QString& id, const QString& fiscalCode)
{
    const QString text = cb_getreciept(licenceKey, id, true, TextWidthQuery());
    if (!text.isEmpty())
        printfiscalreport(text, fiscalCode, today());
}

// Prints from the client's own line buffer; the buffer must be open, or the result is "False".
QString TCheckbox::_PrintFCheck(int kind)
{
    return _PrintCheck(&FdxMemData, kind, ReceiptFields::lineBuffer());
}

// Returns the fiscal code on success and the text "False" otherwise; a missing required column
// throws instead. The table is read twice, first for the amounts and again for the goods after
// sign-in and the shift check, so its rows must not change during the call.
QString TCheckbox::_PrintCheck(const RowSource* data, int kind, const ReceiptFields& fields)
{
    QString answer = QStringLiteral("False");
    if (!data || !data->isOpen())
        return answer;
    // Barcode, mark and zed are not in this list because they are optional: the loop over the
    // goods tests for those columns itself.
    for (const QString& required :
        { fields.code, fields.name, fields.quantity, fields.price, fields.discount, fields.tax })
        if (!data->hasField(required))
            throw std::runtime_error(QStringLiteral("Field '%1' not found").arg(required).toStdString());

    // Every amount is checked before anything is sent: a value that is not a number or out
    // of range must never become a fiscal record.
    const int count = data->rowCount();
    // The amounts computed here are used again when the goods are built, so the lines sent and the
    // total paid come from the same rounding.
    std::vector<LineAmounts> amounts;
    amounts.reserve(size_t(std::max(count, 0)));
    qint64 total = 0;
    for (int row = 0; row < count; ++row) {
        const double quantity = data->value(row, fields.quantity).toDouble();
        const double price = data->value(row, fields.price).toDouble();
        const double discount = data->value(row, fields.discount).toDouble();
        const QString problem = lineProblem(quantity, price, discount);
        if (!problem.isEmpty()) {
            ShowOperationError(QStringLiteral("BILL"),
                QStringLiteral("Рядок %1: ").arg(row + 1) + problem, true);
            return answer;
        }
        amounts.push_back(lineAmounts(quantity, price, discount));
        total += amounts.back().sum;
        // Tested after each line, so the running sum cannot grow far past the limit before the
        // receipt is refused.
        if (total > kMaxKopecks) {
            ShowOperationError(QStringLiteral("BILL"), QStringLiteral("Сума чека занадто велика"), true);
            return answer;
        }
    }
    // This also refuses an open table without rows, whose total stays 0.
    if (total <= 0) {
        ShowOperationError(QStringLiteral("BILL"), QStringLiteral("Сума чека має бути більшою за нуль"), true);
        return answer;
    }

    // From here on the progress is open and the service is contacted; the checks above return
    // without either.
    if (!beginOperation())
        return answer;
    if (!CheckCurrentShift(QStringLiteral("OPENED"), true, true)) {
        ShowProgress(2, 0);
        return answer;
    }

    // Kind 0 is a sale and any other value is a return. It marks each line and also decides the
    // cash rounding and the card members below.
    const bool isReturn = kind != 0;
    ShowProgress(0, count, {}, QStringLiteral("Формуємо рахунок"));
    OrderedJson goods = OrderedJson::array();
    for (int row = 0; row < count; ++row) {
        const LineAmounts& a = amounts[size_t(row)];
        OrderedJson good = OrderedJson::object();
        good.add(QStringLiteral("code"), textOf(data->value(row, fields.code)));
        good.add(QStringLiteral("name"), textOf(data->value(row, fields.name)));
        if (data->hasField(fields.barcode)) {
            const QString barcode = textOf(data->value(row, fields.barcode)).trimmed();
            if (!barcode.isEmpty())
                good.add(QStringLiteral("barcode"), barcode);
        }
        if (data->hasField(fields.mark)) {
            const QString mark = textOf(data->value(row, fields.mark)).trimmed();
            if (!mark.isEmpty())
                good.add(QStringLiteral("excise_barcode"), mark);
        }
        good.add(QStringLiteral("price"), a.price);
        // The service is given an array of tax codes, here with the one that _ArtTaxGroup finds
        // for the line's tax symbol.
        good.add(QStringLiteral("tax"),
            OrderedJson::array().push(_ArtTaxGroup(textOf(data->value(row, fields.tax)))));
        if (data->hasField(fields.zed)) {
            const QString zed = textOf(data->value(row, fields.zed));
            if (!zed.trimmed().isEmpty())
                good.add(QStringLiteral("uktzed"), zed);
        }
        OrderedJson line = OrderedJson::object();
        line.add(QStringLiteral("good"), std::move(good));
        line.add(QStringLiteral("quantity"), a.quantity);
        line.add(QStringLiteral("is_return"), isReturn);
        // A line without a discount gets no discounts member at all, rather than one with the
        // value 0.
        if (a.discount > 0)
            line.add(QStringLiteral("discounts"),
                OrderedJson::array().push(OrderedJson::object()
                                              .add(QStringLiteral("type"), "DISCOUNT")
                                              .add(QStringLiteral("mode"), "VALUE")
                                              .add(QStringLiteral("value"), a.discount)));
        goods.push(std::move(line));
        ShowProgress(1, row + 1, {}, QStringLiteral("Формуємо рахунок"));
    }

    const QString type = fpayment == 0 ? QStringLiteral("CASH")
        : fpayment == 1                ? QStringLiteral("CASHLESS")
                                       : QString();
    const QString label = fpayment == 0 ? QStringLiteral("Готівка")
        : fpayment == 1                 ? QStringLiteral("Картка")
                                        : QString();
    // Only a cash sale has its total rounded; a card payment or a return keeps the exact sum of
    // the lines.
    const qint64 value = (!isReturn && fpayment == 0) ? roundCashTotal(total) : total;
    OrderedJson payment = OrderedJson::object();
    payment.add(QStringLiteral("type"), type)
        .add(QStringLiteral("value"), value)
        .add(QStringLiteral("label"), label);
    // The bank's details describe a card sale, so they are not attached to a return or a cash
    // payment.
    if (!isReturn && fpayment == 1)
        addCardMembers(payment, FBankRRN);

    // Called twice, with an empty id for the digest and with the real id for sending, so both
    // cover the same content. Everything added here is part of the digest: a changed footer,
    // department or cashier name makes it a different receipt for the journal.
    const auto makeReceipt = [&](const QString& receiptId) {
        OrderedJson receipt = OrderedJson::object();
        receipt.add(QStringLiteral("id"), receiptId)
            .add(QStringLiteral("cashier_name"), fusername)
            .add(QStringLiteral("departament"), fdepartment)
            .add(QStringLiteral("goods"), goods)
            .add(QStringLiteral("payments"), OrderedJson::array().push(payment))
            .add(QStringLiteral("rounding"), type == QLatin1String("CASH"))
            .add(QStringLiteral("footer"), m_settings.footer)
            .add(QStringLiteral("technical_return"), false);
        return receipt.dump();
    };

    // The id: the client's, or the one of an identical receipt whose fate is still unknown,
    // so that a retry after a lost answer finds the receipt that may already be fiscalised.
    // The binding is on disk before the request goes out.
    const QByteArray digest = QCryptographicHash::hash(makeReceipt(QString()), QCryptographicHash::Sha256);
    const QString who = account();
    QString id = FSSD;
    // An id given by the client bypasses the journal lookup and is not recorded there; to find the
    // same receipt on a retry, the client must pass the same id again.
    if (id.isEmpty()) {
        const auto pending = m_journal.find(PendingJournal::Kind::Receipt, who);
        // For example, a sale whose answer was lost is called again with the same lines and
        // payment: the digests match and the old id is reused. With one quantity changed they
        // differ, and a new id is bound.
        if (pending && pending->key == digest) {
            id = pending->id;
        } else {
            id = NewReceiptId();
            if (!m_journal.put(PendingJournal::Kind::Receipt, who, { id, digest })) {
                refuseUnjournalled(QStringLiteral("BILL"));
                ShowProgress(2, 0);
                return answer;
            }
        }
    }

    // A receipt the service already holds under this id is never sent again.
    QString final;
    // Done for a new id too, where finding nothing is the normal case, so the failure is not shown
    // to the user.
    const QString found = cb_getreciept(m_licenceKey, id, false);
    // httpcode is shared by all requests, so it has to be read before the next one is sent.
    const auto foundJson = httpcode == QLatin1String("200") ? parseJson(found) : std::nullopt;
    // Only an object with a status counts as a receipt already held; it is polled to its end, and
    // anything else leads to a sale under the same id.
    if (foundJson && foundJson->isObject() && foundJson->toObject().contains(QStringLiteral("status")))
        final = pollReceipt(m_licenceKey, id, found, kFiscalising);
    else
        final = cb_Sale(m_licenceKey, QString::fromUtf8(makeReceipt(id)), true);

    const QString status = statusOf(final);
    if (status == kDone) {
        answer = memberText(parseJson(final).value_or(QJsonValue()), QStringLiteral("fiscal_code"));
        // The entry is removed before printing, so nothing that happens while printing can leave a
        // finished receipt pending.
        m_journal.clear(PendingJournal::Kind::Receipt, who, id);
        printReceiptText(m_licenceKey, id, answer);
    } else {
        // A receipt the service refused needs a fresh id next time; one whose fate is
        // unknown keeps its id, so the retry finds it.
        const auto parsedFinal = parseJson(final);
        // The status is read from the parsed answer because statusOf() also gives ERROR for no
        // answer at all. An empty text after a lost connection thus keeps its entry, while an
        // answer that really says ERROR clears it.
        if (parsedFinal && memberText(*parsedFinal, QStringLiteral("status")) == kError)
            m_journal.clear(PendingJournal::Kind::Receipt, who, id);
        ShowOperationError(QStringLiteral("Фіскалізація чека"),
            QStringLiteral(
                "Виникла помилка в процесі фікалізації чеку. Спробуйте ще раз, або фіскалізуйте чек "
                "згодом з касового журналу."),
            true);
    }
    ShowProgress(2, 0);
    return answer;
}

// Expects a signed-in session and an open shift, which _MoneyInOut arranges. True means the
// service reported DONE; false can also mean that the outcome is still unknown.
bool TCheckbox::cb_moneyio(const QString& licenceKey, double amount, int sign, bool show)
{
    QString problem = cashAmountProblem(amount);
    if (problem.isEmpty() && sign == 0)
        problem = QStringLiteral("Не вказано, внесення це чи вилучення");
    if (!problem.isEmpty()) {
        ShowOperationError(QStringLiteral("MONEYIO"), problem, show);
        return false;
    }
    // The sign becomes part of the value: 12.34 with a negative sign gives -1234, and with a
    // positive one 1234. Since this value is also the journal key, opposite movements of the same
    // amount are never taken for each other.
    const qint64 value = nearestInt(amount * 100.0) * (sign < 0 ? -1 : 1);
    // An earlier movement of the same value whose fate is unknown is looked up, not repeated.
    const QString who = account();
    const QByteArray key = QByteArray::number(value);
    QString id;
    QString answer;
    if (const auto pending = m_journal.find(PendingJournal::Kind::CashMovement, who);
        pending && pending->key == key) {
        id = pending->id;
        const QString found = cb_getreciept(licenceKey, id, false);
        // When the lookup brings no usable receipt, answer stays empty and the movement is posted
        // below, still under the pending id.
        if (httpcode == QLatin1String("200") && statusOf(found) != kError)
            answer = found;
    }
    if (id.isEmpty())
        id = NewReceiptId();
    // Written before the post, so that if the answer is lost the next call with the same value
    // finds this id.
    if (!m_journal.put(PendingJournal::Kind::CashMovement, who, { id, key })) {
        refuseUnjournalled(QStringLiteral("MONEYIO"), show);
        return false;
    }

    if (answer.isEmpty()) {
        const QByteArray body = OrderedJson::object()
                                    .add(QStringLiteral("id"), id)
                                    .add(QStringLiteral("payment"),
                                        OrderedJson::object()
                                            .add(QStringLiteral("type"), "CASH")
                                            .add(QStringLiteral("value"), value)
                                            .add(QStringLiteral("label"), "Готівка"))
                                    .dump();
        const Sent sent = send(QStringLiteral("post"), QStringLiteral("api/v1/receipts/service"), licenceKey,
            QString::fromUtf8(body), QStringLiteral("201"));
        // The journal entry is left in place on this path, as a failed request does not prove that
        // the movement was not recorded.
        if (!sent.ok) {
            QString text;
            ReportHttpError(QStringLiteral("MONEYIO"), httpcode, text, show, sent.text);
            return false;
        }
        if (!parseJson(sent.text)) {
            ShowOperationError(QStringLiteral("MONEYIO"), sent.text, show);
            return false;
        }
        answer = sent.text;
    }
    const QString final = pollReceipt(licenceKey, id, answer, QStringLiteral("Службовий чек"));
    // Parsed here rather than through statusOf(), so that an unreadable answer gives an empty
    // status and is not mistaken for a refusal.
    const auto parsed = parseJson(final);
    const QString status = parsed ? memberText(*parsed, QStringLiteral("status")) : QString();
    // Both final statuses settle the movement. One still in progress when polling stopped keeps
    // its entry, and the call returns false although it may yet complete.
    if (status == kDone || status == kError)
        m_journal.clear(PendingJournal::Kind::CashMovement, who, id);
    if (status == kDone)
        return true;
    // Without a status the raw answer is shown, as there is nothing to translate.
    ShowOperationError(QStringLiteral("MONEYIO"),
        status.isEmpty() ? final : ReceiptStatusText(status) + QLatin1Char(' ') + status, show);
    return false;
}

// The amount is checked inside cb_moneyio, so a bad one is refused only after sign-in and the
// shift check, but before any movement is sent.
bool TCheckbox::_MoneyInOut(double amount, int sign)
{
    if (!beginOperation())
        return false;
    bool ok = false;
    if (CheckCurrentShift(QStringLiteral("OPENED"), true, true))
        ok = cb_moneyio(m_licenceKey, amount, sign, true);
    ShowProgress(2, 0);
    return ok;
}

// The result says whether sign-in worked and CheckCurrentShift accepted the shift as open.
bool TCheckbox::cb_PrintNullCheck()
{
    if (!beginOperation())
        return false;
    const bool ok = CheckCurrentShift(QStringLiteral("OPENED"), true, true);
    ShowProgress(2, 0);
    return ok;
}

// Success depends only on getting the receipt's text. The second request merely looks up the
// fiscal code, so its failure is not shown and the given id is printed instead.
bool TCheckbox::_PrintCheckCopy(const QString& receiptId)
{
    if (!beginOperation())
        return false;
    const QString text = cb_getreciept(m_licenceKey, receiptId, true, TextWidthQuery());
    if (!text.isEmpty()) {
        // The QR code needs the receipt's fiscal code, not its id.
        QString fiscalCode = receiptId;
        if (const auto receipt = parseJson(cb_getreciept(m_licenceKey, receiptId, false))) {
            const QString code = memberText(*receipt, QStringLiteral("fiscal_code"));
            if (!code.isEmpty())
                fiscalCode = code;
        }
        printfiscalreport(text, fiscalCode, today());
    }
    ShowProgress(2, 0);
    return !text.isEmpty();
}

bool TCheckbox::_DataOpen()
{
    FdxMemData.open();
    return FdxMemData.isOpen();
}

void TCheckbox::_DataClose()
{
    FdxMemData.close();
}

bool TCheckbox::_DataIsActive() const
{
    return FdxMemData.isOpen();
}

// Requires _DataOpen first; adding to a closed buffer throws instead of returning false.
bool TCheckbox::_DataAddRecord(const QString& FCode, const QString& ICode, const QString& Name,
    double SalePrice, double Quantity, double Discount, const QString& Tax, const QString& Barcode,
    const QString& Zed, const QString& Mark)
{
    if (!FdxMemData.isOpen())
        throw std::runtime_error("Cannot perform this operation on a closed dataset");
    // The values are positional, so their order must stay in step with the columns of the line
    // buffer.
    return FdxMemData.append({ FCode, ICode, Name, SalePrice, Quantity, Discount, Tax, Barcode, Zed, Mark });
}

} // namespace vmo::fiscal
