#pragma once
// A fake of the cloud fiscal service on loopback, for tests and for trying fiscalole by
// hand: cashiers, a shift, receipts whose status advances as they are polled, X and Z
// reports, texts for printing, and injectable faults (status and body, delays before or
// after the request is handled, malformed JSON). Every request is journaled.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

namespace vmo::fiscal::testing {

struct JournalEntry {
    QString method;
    QString path; // without the leading slash, as the client appends it to the base URL
    QString query;
    QMap<QString, QString> headers; // names in lower case
    QByteArray body;
};

struct Fault {
    QString method; // "GET", "POST" or empty for both
    QString path; // the path (without the leading slash) must start with this
    int status = 0; // 0: handle the request normally
    QByteArray body; // the answer with status
    int delayMs = 0; // before answering
    bool afterHandling = false; // handle the request first (a receipt is created), then delay
    int times = 1; // how many requests it hits; -1 for all

    // The request is handled (a receipt is created) but its answer comes too late.
    static Fault answerLost(const QString& method, const QString& path, int delayMs)
    {
        Fault f;
        f.method = method;
        f.path = path;
        f.delayMs = delayMs;
        f.afterHandling = true;
        return f;
    }
};

struct FakeReceipt {
    QString id;
    QString kind; // "sell", "return" or "service"
    QString status;
    QString fiscalCode;
    qint64 total = 0; // kopecks (negative for cash out)
    QByteArray body;
    int polls = 0;
    QString shift; // id of the shift it belongs to
};

class FakeCheckboxService {
public:
    struct Options {
        bool tls = true;
        QString certFolder; // where the test authority is written (TLS); a temporary one when empty
        quint16 port = 0; // 0: any free port
        QString login = QStringLiteral("cashier");
        QString password = QStringLiteral("secret");
        QString pin = QStringLiteral("1234");
        // How many status requests a new receipt needs before it is final; 0: final at once.
        int pollsUntilDone = 1;
        QString finalStatus = QStringLiteral("DONE");
        // The answer of opening a shift; later shift requests see "OPENED".
        QString openingStatus = QStringLiteral("CREATED");
        QString shiftStatus; // the starting shift: empty for none, else its status
        QByteArray taxes; // the tax list answer; a default list when empty
    };

    explicit FakeCheckboxService(Options options);
    FakeCheckboxService();
    ~FakeCheckboxService();
    FakeCheckboxService(const FakeCheckboxService&) = delete;
    FakeCheckboxService& operator=(const FakeCheckboxService&) = delete;

    QString baseUrl() const; // ends with "/"
    QString caFile() const; // empty without TLS
    quint16 port() const;

    std::vector<JournalEntry> journal() const;
    // Journal entries with this method whose path starts with the prefix.
    std::vector<JournalEntry> requests(const QString& method, const QString& pathPrefix) const;
    void clearJournal();
    void injectFault(Fault fault);
    void expireTokens(); // every issued token answers 401 from now on
    QString shiftStatus() const;
    void setShiftStatus(const QString& status);
    std::vector<FakeReceipt> receipts() const;

    // Stops serving; later requests are refused. Called by the destructor.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vmo::fiscal::testing
