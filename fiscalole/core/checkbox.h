#pragma once
// TCheckbox: the one client of the cloud fiscal service in fiscalole. It holds the
// cashier's sign-in, the properties that automation clients set, the tax table and the
// receipt line buffer, and carries out every fiscal operation: sign-in, shifts, sale and
// return receipts, cash movements, X and Z reports, reprints and the connection test.
//
// Money and tax records are at stake, so beyond the plain sequence of requests:
// - a generated receipt id stays bound to the receipt's content until the service confirms
//   or refuses it, so a retry after a lost answer finds the first receipt instead of sending
//   a second; the binding is kept in the pending journal on disk, so this holds across
//   processes too;
// - cash movements are polled like receipts and keep their id while unconfirmed;
// - the shift being closed is remembered until its Z report arrives, so a retry after a
//   lost answer fetches that report instead of finding no shift;
// - amounts that are not numbers, out of range or not positive are refused before anything
//   is sent;
// - a 401 in the middle of a signed-in session signs in again once and repeats the request;
// - printing and log failures never turn a fiscalised receipt into a failure.

#include "fiscalole/core/fiscal_settings.h"
#include "fiscalole/core/http_transport.h"
#include "fiscalole/core/line_buffer.h"
#include "fiscalole/core/pending_journal.h"
#include "fiscalole/core/progress_state.h"
#include "fiscalole/core/report_grid.h"
#include "fiscalole/core/request_log.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace vmo::fiscal {

class UserInteraction;
class ReceiptSink;

// One element of a request path, percent-encoded: ids from clients never reach another
// endpoint ("../").
QString pathSegment(const QString& text);

// Field names of a table of receipt lines (_PrintCheck).
struct ReceiptFields {
    QString code, code2, name, quantity, price, discount, tax, zed, mark, barcode;
    static ReceiptFields lineBuffer();
};

class TCheckbox {
public:
    struct Services {
        HttpTransport* transport = nullptr;
        UserInteraction* ui = nullptr;
        ReceiptSink* sink = nullptr;
        RequestLog* log = nullptr;
        // Waits between status polls; the program processes events meanwhile.
        std::function<void(std::chrono::milliseconds)> wait;
        std::function<QDateTime()> now;
    };

    TCheckbox(Services services, FiscalSettings settings);

    // --- state (declaration order of the original client) ---
    std::array<QString, 22> Tax; // 0..10 codes, 11..21 the symbols of the same slots
    bool IsLogin = false;
    QString FCashPassword;
    QString Faccesskey;
    QString FCashMan;
    QString FURL;
    QString httpcode;
    QString httptext;
    int FWidth = 0;
    QString fdepartment;
    QString fusername;
    int fpayment = 0;
    QString fprinter;
    const QString FVersion = QStringLiteral("1.2");
    LineBuffer FdxMemData;
    QString FSSD;
    QString FBankRRN;

    // --- requests ---
    QString GetSetting(const QString& key) const;
    void SendRequest(const QString& method, const QString& path, QString& result, const QString& licenceKey,
        const QString& body);
    void ReportHttpError(
        const QString& operation, const QString& code, QString& text, bool show, const QString& body);
    void ShowOperationError(const QString& operation, const QString& text, bool show);
    void ShowError(const QString& text);
    bool AskYesNo(const QString& question);
    void WriteLog(const QString& text);
    void ShowProgress(int mode, int position, const QString& text = {}, const QString& caption = {});
    // The service's error body of a failed response text (third line after the marker).
    QString ExtractErrorBody(const QString& text) const;

    // --- operations ---
    bool cb_login(const QString& login, const QString& password);
    bool cb_loginpin(const QString& pin, const QString& licenceKey);
    bool cb_login_test(const QString& login, const QString& password, const QString& licenceKey);
    bool cb_logout();
    QString cb_shift(const QString& licenceKey, bool show);
    QString cb_OpenShift(const QString& licenceKey, bool show);
    bool CheckCurrentShift(const QString& wanted, bool ask, bool showMessages);
    void ShowShiftState(const QString& state);
    QString cb_CloseShift(const QString& licenceKey, bool show);
    QString cb_XReport(const QString& licenceKey, const QString& query, bool show);
    QString cb_TextReport(const QString& licenceKey, const QString& reportId, bool show);
    QString cb_RRO_Info(const QString& licenceKey, bool show);
    // The receipt of that id; suffix is appended to the path after the id ("/text?width=40").
    QString cb_getreciept(const QString& licenceKey, const QString& id, bool show, const QString& suffix = {});
    // A shift by its id (with its Z report once it is closed).
    QString cb_getshift(const QString& licenceKey, const QString& id, bool show);
    QString cb_Sale(const QString& licenceKey, const QString& receiptJson, bool show);
    QString cb_taxies(const QString& licenceKey, bool show);
    bool cb_moneyio(const QString& licenceKey, double amount, int sign, bool show);
    QString _ArtTaxGroup(const QString& symbol) const;
    QString TextWidthQuery() const;
    static QString ReceiptStatusText(const QString& status);
    static QString NewReceiptId();

    bool cb_PrintNullCheck();
    bool _MoneyInOut(double amount, int sign);
    bool _IsDriverConnectedTest(const QString& licenceKey, const QString& login, const QString& password);
    bool _PrintXZ(int kind);
    bool _PrintCheckCopy(const QString& receiptId);
    QString _PrintFCheck(int kind);
    QString _PrintCheck(const RowSource* data, int kind, const ReceiptFields& fields);

    bool _DataOpen();
    void _DataClose();
    bool _DataIsActive() const;
    bool _DataAddRecord(const QString& FCode, const QString& ICode, const QString& Name, double SalePrice,
        double Quantity, double Discount, const QString& Tax, const QString& Barcode, const QString& Zed,
        const QString& Mark);

    // --- printing ---
    void printfiscalreport(const QString& text, const QString& fiscalCode, const QDate& date);
    QString templatePath() const; // by FWidth; empty for an unknown width

    const FiscalSettings& settings() const { return m_settings; }
    FiscalSettings& settings() { return m_settings; }
    const ProgressState& progress() const { return m_progress; }
    // The generated receipt id that is waiting for its receipt to be confirmed.
    QString pendingReceiptId() const;
    // Service address and cashier: whose pending operations are whose.
    QString account() const;

private:
    struct Sent {
        bool ok = false; // the endpoint's success code
        QString text;
    };
    Sent send(const QString& method, const QString& path, const QString& licenceKey, const QString& body,
        const QString& successCode);
    // send(), with a failure reported under the operation's tag; nothing on failure.
    std::optional<QString> request(const QString& method, const QString& path, const QString& licenceKey,
        const QString& body, const QString& successCode, const QString& tag, bool show);
    bool signInAgainAfter401();
    bool storeToken(const QString& answer);
    QString shiftRequest(const QString& method, const QString& path, const QString& successCode,
        const QString& tag, const QString& licenceKey, bool show);
    // Polls a receipt until it is final or the bound is reached; answers the last text.
    QString pollReceipt(
        const QString& licenceKey, const QString& id, QString answer, const QString& progressCaption);
    void printReceiptText(const QString& licenceKey, const QString& id, const QString& fiscalCode);
    void fillReport(ReportGrid& grid, const QJsonValue& report, bool zReport);
    bool beginOperation(); // progress start and sign-in
    // An operation whose journal entry could not be written is not sent: told to the user
    // and written to the request log with the reason.
    void refuseUnjournalled(const QString& operation, bool show = true);
    // The Z report of a shift whose closing answer was lost, when there is one.
    std::optional<QJsonValue> recoverClosedShift();
    QDate today() const;

    Services m_services;
    FiscalSettings m_settings;
    ProgressState m_progress;
    QString m_licenceKey; // the outer operations have none
    QString m_lastResultText;
    HttpResponse m_lastResponse;
    bool m_reauthenticating = false;
    // Receipts, cash movements and shift closings not confirmed yet.
    PendingJournal m_journal;
    QString m_currentShiftId; // of the last shift answer
};

} // namespace vmo::fiscal
