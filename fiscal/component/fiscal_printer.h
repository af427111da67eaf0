#pragma once
// TwDatecsFP3530: the fiscal printer component. Every printer action runs in one frame:
// printer-less mode, port kept open for nested operations, a status query, before and after
// events, the answer's state analysis, an error report that raises only for the operations
// selected in ExceptionGenerateOptions, and the port closed again.
//
// Exactly once: an answer lost on the line (time-out, NAK, damaged answer) is recovered by
// sending the same frame again with the same sequence number; the printer answers a repeated
// sequence number with its previous answer and does not execute the command twice. A command
// is never sent anew under a fresh number after a lost answer. When the resends are lost as
// well, a sale line is answered by what the printer's open receipt holds: its line count
// tells whether the line was registered, and a line whose fate the printer could not tell is
// looked up again before the same line is sent a second time.

#include "fiscal/component/fprinter_api.h"
#include "fiscal/component/log_file.h"
#include "fiscal/component/receipt_types.h"
#include "fiscal/component/state_analysis.h"

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <QDateTime>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace vmo::fiscal {

enum TExceptionGenerateOption : int {
    egoNotGenerate, egoOpen, egoConnect, egoNonfiscalReceiptClose, egoNonfiscalReceiptOpen, egoPrintEmptyReceipt,
    egoPrintFiscalTextOnVisit, egoPrintNonfiscalTextOnVisit, egoReport_X, egoReport_Z, egoAddToLogRetData, egoClose,
    egoDisConnect, egoSetRegistratorDateTime, egoGetRegistratorSums, egoServiceInOut, egoGetLastReceiptNo,
    egoSetHeadeFooters, egoReceiptReset, egoProgrammedCurrentOperatorName, egoProgrammedOperatorNameByNamber,
    egoProgrammingVisitItems, egoSaleItem, egoSaleArticles, egoPrintReceipt, egoFiscalReceiptOpen,
    egoFiscalReceiptClose, egoFiscalReceiptSubTotal, egoFiscalReceiptTotal, egoDeleteArticleByItemNo,
    egoDeleteAllArticle, egoGetRegistratorStatus,
    egoAlways = 100 // operations that raise on every failure
};
enum TLogOption { loAddToLogConnectParams = 1, loAddToLogRetDataInAllActions = 2, loAddToLogRetDataInGetStatus = 4 };
enum TDisplayOption { doDisplayWhileSaleItem = 1, doDisplayWhileSubTotal = 2, doDisplayWhileReportX = 4, doPrintWhileSubTotal = 8 };
enum TReturnOption { roIsReturnInfoSAboutPayLastReceipt = 1 };

extern const char* const cAlertEnabledModeON;

// The last answer, copied out of the library's buffers.
struct RetInfo {
    int Count = 0, CmdCode = 0, UserData = 0;
    uint32_t Status = 0;
    QString CmdName, SendStr, Whole;
    QStringList RetItem; // FP_RET_ITEMS entries
    unsigned char OrigStat[6] {};
    QString item(int i) const { return i >= 0 && i < RetItem.size() ? RetItem[i] : QString(); }
};

// Events: Sender, FatalError, then each type's own arguments.
using TRegistratorEvent = vmo::vcl::Event<QObject*, bool>;
using TRegistratorResultEvent = vmo::vcl::Event<QObject*, bool, bool>;
using TRegistratorEventExtended = vmo::vcl::Event<QObject*, bool, int>;
using TRegistratorEventItem = vmo::vcl::Event<QObject*, bool, bool, int, QObject*>;

class TwDatecsFP3530 : public vmo::vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TwDatecsFP3530(QObject* owner = nullptr);
    ~TwDatecsFP3530() override;

    // The instance every library result is delivered to.
    static TwDatecsFP3530* current();
    static void setCurrent(TwDatecsFP3530* instance);
    void setApi(const FprinterApi* api) { m_api = api ? api : &linkedFprinterApi(); }

    // Published properties.
    int SerialPortNumber = 0;
    int BaudRate = 0;
    bool Enabled = false;
    bool KeepOpened = false;
    bool WriteToLog() const { return m_writeToLog; }
    void setWriteToLog(bool on);
    TwLogFile* LogFile() const { return m_logFile; }
    int LogOptions = 0;
    int DisplayOption = 0;
    int ReturnOption = roIsReturnInfoSAboutPayLastReceipt;
    uint32_t ExceptionGenerateOptions = 0;
    QStringList HeaderLines;
    uint32_t CurrentOperatorNumber = 0;
    QString CurrentOperatorPassword; // not stored in form files
    QString CurrentOperatorName;
    uint32_t CurrentCashDeskNumber = 0;
    QString PassWordDigest() const { return m_passwordDigest; }
    void setPassWord(const QString& password); // kept as a salted digest only
    void setPassWordDigest(const QString& digest) { m_passwordDigest = digest; }
    bool checkPassWord(const QString& password) const;
    int ItemNameLineLength = 0;
    int NumOfCharInReceiptLine = 0;

    // Run-time state.
    bool FatalError = false;
    bool Connected() const { return m_connected; }
    int CallStackDeep() const { return m_depth; }
    void setCallStackDeep(int depth);
    QString ErrorMessage() const { return m_errorMessage; }
    bool isAddedStateMessagesInMesasge = false;
    const RetInfo& RetData() const { return m_ret; }
    double CashSum = 0, ServiceIn = 0, ServiceOut = 0;
    int ReceiptNo = 0;
    QString ReceiptStateText;
    double PayByReceipt = 0, StoredByReceipt = 0;
    TVisit& Visit() { return m_visit; }
    const std::array<bool, kStateFlagCount>& stateFlags() const { return m_state.flags; }
    const QStringList& stateTexts() const { return m_state.texts; }
    bool fiscalReceiptFlag() const { return m_state.fiscalReceiptOpen; }
    std::vector<std::unique_ptr<TArticle>>& programmedItems() { return m_programmedItems; }
    std::vector<std::unique_ptr<TArticle>>& programmedArticles() { return m_programmedArticles; }

    // Connection.
    bool Open();
    bool Connect();
    bool Close();
    bool DisConnect();
    void LogException(int level, const QString& text, const std::exception* e, bool raise);

    // State.
    void AnalyseState();
    void AddToLogRetData();
    bool GetRegistratorStatus();
    bool GetReceiptStatus();

    // Fiscal receipts.
    bool FiscalReceiptOpen(bool sale);
    bool SaleItem(TItem* item, int index, bool flag);
    bool SaleItemMoldova(const QString& name, QChar group, double price, double quantity, double discount);
    bool SaleArticles(bool flag);
    bool FiscalReceiptSubTotal();
    bool FiscalReceiptTotal();
    bool FiscalReceiptTotalMoldova(double amount, QChar payMode);
    bool FiscalReceiptClose(bool sale);
    int PrintReceipt(bool sale);
    bool ReceiptReset();
    bool ProgrammingVisitItems();
    bool GetProgrammedItemsInMemory();
    bool ProgrammedArticlesFromProgrammedItems();
    int isItemProgrammed(int index);
    bool DeleteArticleByItemNo(int number);
    bool DeleteAllArticle();

    // Non-fiscal receipts, display, reports, cash and settings.
    bool NonfiscalReceiptOpen();
    bool NonfiscalReceiptClose();
    bool PrintEmptyReceipt();
    bool PrintFiscalTextOnVisit(const QString& text);
    bool PrintNonfiscalTextOnVisit(const QString& text);
    void ClrScr();
    bool Report_X();
    bool Report_Z();
    bool FullPeriodicalReportByDate(const QDateTime& from, const QDateTime& to);
    bool ServiceInOut(double amount);
    bool GetRegistratorSums();
    int GetLastReceiptNo();
    bool SetHeadeFooters();
    bool SetRegistratorDateTime(const QDateTime& dt);
    bool GetRegistratorDateTime(QDateTime& dt);
    bool ProgrammedOperatorNameByNamber(int number, const QString& name, const QString& password);
    bool ProgrammedCurrentOperatorName();

    // Events.
    TRegistratorEvent OnBeforeOpen, OnAfterOpen, OnBeforeConnect, OnAfterConnect, OnBeforeClose, OnAfterClose,
        OnBeforeDisConnect, OnAfterDisConnect, OnBeforeClrScr, OnAfterClrScr, OnBeforeSaleArticles,
        OnAfterSaleArticles, OnBeforeDeleteAllArticle, OnAfterDeleteAllArticle, OnBeforeReceiptReset,
        OnAfterReceiptReset, OnBeforeSetHeadeFooters, OnAfterSetHeadeFooters, OnBeforeFiscalReceiptOpen,
        OnAfterFiscalReceiptOpen, OnBeforeFiscalReceiptClose, OnAfterFiscalReceiptClose,
        OnBeforeFiscalReceiptSubTotal, OnAfterFiscalReceiptSubTotal, OnBeforeFiscalReceiptTotal,
        OnAfterFiscalReceiptTotal, OnBeforeReport_X, OnAfterReport_X, OnBeforeReport_Z, OnAfterReport_Z,
        OnBeforeGetRegistratorSums, OnAfterGetRegistratorSums, OnBeforeServiceInOut, OnAfterServiceInOut,
        OnBeforePrintNonfiscalTextOnVisit, OnAfterPrintNonfiscalTextOnVisit, OnBeforePrintFiscalTextOnVisit,
        OnAfterPrintFiscalTextOnVisit;
    TRegistratorEventExtended OnStartPrintReceipt, OnBeforePrintReceipt, OnAfterPrintReceipt, OnFinishPrintReceipt,
        OnBeforeGetLastReceiptNo, OnAfterGetLastReceiptNo;
    TRegistratorResultEvent OnStartProgrammingVisitItems, OnFinishProgrammingVisitItems;
    TRegistratorEventItem OnBeforeProgrammingVisitItems, OnAfterProgrammingVisitItems, OnBeforeSaleItem,
        OnAfterSaleItem, OnBeforeDeleteArticleByItemNo, OnAfterDeleteArticleByItemNo;

    // The result callback given to every command, and the handler of resent commands' results.
    static int32_t PrinterResults(TRetData* block);
    static void PostedResults(intptr_t window, uint32_t message, intptr_t wParam, intptr_t lParam);

private:
    using Body = std::function<bool()>;
    using Call = std::function<int32_t(intptr_t, FPCallback, int32_t)>;
    // The texts, option bit and events of Open or Connect (Close or DisConnect).
    struct PortStep {
        int option;
        const char* start;
        const char* skip;
        const char* error;
        TRegistratorEvent TwDatecsFP3530::*before;
        TRegistratorEvent TwDatecsFP3530::*after;
    };
    // Opens (or closes) the port with the step's texts, events and option bit.
    bool switchPort(const PortStep& step, bool open);
    // The common frame; the body answers success. Raises per the option bit.
    bool frame(int option, const QString& skipText, const QString& startText, const QString& errorText,
               bool clearFatal, const Body& body);
    bool raises(int option) const;
    // Sends one command and waits for its answer, resending it with the same sequence number
    // when the answer was lost. Negative when the library refused it.
    int32_t send(const Call& call);
    void receive(const TRetData& block);
    void log(int level, const QString& text);
    void fire(const TRegistratorEvent& e) { e(this, FatalError); }
    bool total(const QString& comment, QChar payMode, double amount);
    bool checkSaleArguments(const QString& name, double price, double quantity, double discount, QString& why) const;
    // The sale command of one line, registered at most once (see the top of this file); true
    // when the printer holds the line.
    bool sendSale(const QByteArray& line, const Call& call);
    // Lines of the printer's open fiscal receipt (0 when none is open); -1 when it did not say.
    int readReceiptLines();
    // The last command's answer did not arrive, also after its resends.
    bool answerLost() const;
    QByteArray toPrinterText(const QString& text) const;

    const FprinterApi* m_api;
    QPointer<TwLogFile> m_logFile;
    bool m_writeToLog = false;
    bool m_connected = false;
    int m_depth = 0;
    QString m_errorMessage;
    QString m_passwordDigest;
    RetInfo m_ret;
    PrinterState m_state;
    TVisit m_visit;
    std::vector<std::unique_ptr<TArticle>> m_programmedItems, m_programmedArticles;
    std::exception_ptr m_callbackError;
    bool m_answered = false;
    // Lines registered in the printer's open receipt as far as this component knows; -1 when
    // it does not (no receipt opened here, or the port was given up in between).
    int m_receiptLines = -1;
    // A sale line whose answers were lost and whose fate the printer could not tell.
    struct UncertainSale {
        QByteArray line;
        int linesBefore = -1;
    };
    std::optional<UncertainSale> m_uncertainSale;
};

// Longest article name a sale line takes.
constexpr int kItemNameLength = 36;

} // namespace vmo::fiscal
