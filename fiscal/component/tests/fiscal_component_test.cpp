// The fiscal printer component against the printer model on a pseudo-terminal: a full shift
// with the printer's sums checked, answers lost on the line (each sale registered exactly
// once), refused input, printer faults, and the printer-less mode.
#include "fiscal/component/fiscal_printer.h"

#include "fiscal/fprinterlib/engine.h"
#include "fiscal/fprinterlib/posix_port.h"
#include "tools/simulators/vsim-fiscal/fiscal_device.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vmo::fiscal {
namespace {

using namespace std::chrono_literals;

QString s(const char* text) { return QString::fromUtf8(text); }

class FiscalComponent : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::setenv("VELMORA_DEVDIR", dir.path().toLocal8Bit().constData(), 1);
        std::string error;
        peer = sim::PtyPeer::open("COM5", dir.path().toStdString(), &error);
        ASSERT_TRUE(peer) << error;
        vsim::FiscalTiming timing;
        timing.report = 50ms;
        device = std::make_unique<vsim::FiscalDevice>(printer, faults, timing);
        device->setPaperSink([this](const std::vector<std::string>& lines) { paper.push_back(lines); });
        runner = std::make_unique<sim::Runner>(*peer, *device, faults, sim::RunnerOptions {});
        ASSERT_TRUE(runner->start(&error)) << error;
        fpr::libraryEngine().reset(opener, clock, fpr::Timing { 20ms, 24, 10s }, fpr::randomFrameCounter());

        fp = std::make_unique<TwDatecsFP3530>();
        fp->Enabled = true;
        fp->SerialPortNumber = 5;
        fp->BaudRate = 9600;
        fp->CurrentOperatorNumber = 1;
        fp->CurrentOperatorPassword = QStringLiteral("0000");
        TwLogFile* log = fp->LogFile();
        log->setFileDir(dir.path() + QStringLiteral("/logs"));
        log->setFileName(QStringLiteral("fiscal"));
        log->setFileExt(QStringLiteral(".log"));
        log->setLogLevel(llInfinity);
        log->setAddMessageTypeToLog(true);
        fp->setWriteToLog(true);
        fp->LogOptions = loAddToLogRetDataInAllActions;
    }

    void TearDown() override
    {
        fp.reset();
        fpr::libraryEngine().reset(opener, clock, fpr::Timing {}, 0);
        runner.reset();
        peer.reset();
        ::unsetenv("VELMORA_DEVDIR");
    }

    QString logText()
    {
        QFile f(fp->LogFile()->GetLogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    fpr::PosixPortOpener opener;
    fpr::SteadyClock clock;
    vsim::FiscalPrinter printer;
    sim::FaultPlan faults;
    std::unique_ptr<vsim::FiscalDevice> device;
    std::unique_ptr<sim::PtyPeer> peer;
    std::unique_ptr<sim::Runner> runner;
    std::vector<std::vector<std::string>> paper;
    std::unique_ptr<TwDatecsFP3530> fp;
};

TEST_F(FiscalComponent, FullShift)
{
    fp->HeaderLines = QStringList { QStringLiteral("Магазин \"Велмора\""), QStringLiteral("ул. Тестовая, 1") };
    EXPECT_TRUE(fp->SetHeadeFooters());
    EXPECT_TRUE(fp->ProgrammedOperatorNameByNamber(1, QStringLiteral("Анна"), QStringLiteral("0000")));

    fp->KeepOpened = true; // a receipt is several operations on one open port
    ASSERT_TRUE(fp->Connect());
    ASSERT_TRUE(fp->FiscalReceiptOpen(true));
    EXPECT_TRUE(fp->SaleItemMoldova(QStringLiteral("Хлеб"), QChar(0x0430), 1.50, 2, 0));   // group а → А
    EXPECT_TRUE(fp->SaleItemMoldova(QStringLiteral("Молоко"), QChar(0x0411), 1.00, 1, -10)); // 10 % off, group Б
    TItem tea;
    tea.FName = QStringLiteral("Чай");
    tea.FFPrice = 2.25;
    tea.FQuantity = 1;
    EXPECT_TRUE(fp->SaleItem(&tea, 0, true));
    EXPECT_EQ(printer.receiptTotal(), 300 + 90 + 225);
    fp->DisplayOption = doPrintWhileSubTotal | doDisplayWhileSubTotal;
    EXPECT_TRUE(fp->FiscalReceiptSubTotal());
    EXPECT_TRUE(fp->GetReceiptStatus());
    EXPECT_EQ(fp->ReceiptStateText, s("Открыт чек продажи!Нужно аннулировать!"));
    EXPECT_TRUE(fp->FiscalReceiptTotalMoldova(5.00, QLatin1Char('P')));
    EXPECT_TRUE(fp->GetReceiptStatus());
    EXPECT_EQ(fp->StoredByReceipt, 6.15);
    EXPECT_EQ(fp->PayByReceipt, 5.00);
    EXPECT_EQ(fp->ReceiptStateText, s("Открыт чек продажи!Нужно дооплатить чек! Проверьте счет и сумму дооплаты!"));
    EXPECT_TRUE(fp->FiscalReceiptTotalMoldova(1.15, QLatin1Char('C')));
    EXPECT_TRUE(fp->GetReceiptStatus());
    EXPECT_EQ(fp->ReceiptStateText, s("Открыт чек продажи!Необходимо закрыть чек!"));
    EXPECT_TRUE(fp->FiscalReceiptClose(true));
    fp->KeepOpened = false;
    EXPECT_TRUE(fp->DisConnect());
    EXPECT_EQ(printer.cash(), 615);
    ASSERT_EQ(paper.size(), 1u);
    EXPECT_EQ(fp->GetLastReceiptNo(), printer.receiptNumber());
    EXPECT_TRUE(fp->GetReceiptStatus());
    EXPECT_EQ(fp->ReceiptStateText, s("Нет открытых чеков"));

    EXPECT_TRUE(fp->PrintEmptyReceipt());
    EXPECT_EQ(paper.size(), 2u);
    EXPECT_EQ(printer.displayUpper(), "");

    EXPECT_TRUE(fp->ServiceInOut(100));
    EXPECT_EQ(fp->ReceiptNo, printer.receiptNumber());
    EXPECT_TRUE(fp->ServiceInOut(-25.50));
    EXPECT_TRUE(fp->GetRegistratorSums());
    EXPECT_EQ(fp->CashSum, 615 / 100.0 + 100 - 25.50);
    EXPECT_EQ(fp->ServiceIn, 100);
    EXPECT_EQ(fp->ServiceOut, 25.50);

    const QDateTime when(QDate(2026, 12, 15), QTime(10, 20));
    EXPECT_TRUE(fp->SetRegistratorDateTime(when));
    QDateTime read;
    EXPECT_TRUE(fp->GetRegistratorDateTime(read));
    EXPECT_LE(std::abs(read.secsTo(when)), 120);

    fp->DisplayOption = doDisplayWhileReportX;
    EXPECT_TRUE(fp->Report_X());
    EXPECT_EQ(printer.closures(), 0);
    EXPECT_TRUE(fp->Report_Z());
    EXPECT_EQ(printer.closures(), 1);
    EXPECT_TRUE(fp->FullPeriodicalReportByDate(QDateTime(QDate(2026, 12, 1), QTime()), QDateTime(QDate(2026, 12, 31), QTime())));
    EXPECT_EQ(fp->CallStackDeep(), 0);
    EXPECT_FALSE(fp->Connected());

    const QString log = logText();
    EXPECT_TRUE(log.contains(s("I Открываем чек \"Продажа\"."))) << log.left(3000).toStdString();
    EXPECT_TRUE(log.contains(s("T RetItem[1] = ")));
    EXPECT_FALSE(log.contains(QStringLiteral("0000,00001"))) << "the operator password reached the log";
}

TEST_F(FiscalComponent, LostAnswersRegisterTheSaleOnce)
{
    struct Case {
        const char* fault;
    };
    const Case cases[] = {
        { "fault 0x31 truncate 8" }, // executed, the answer lost on the way
        { "fault 0x31 silence" },    // not received: no answer at all
        { "fault 0x31 nak" },        // refused as damaged
        { "fault 0x31 badsum" },     // executed, the answer damaged
        { "fault 0x31 stale" },      // an old answer arrives first
    };
    fp->KeepOpened = true;
    ASSERT_TRUE(fp->Connect());
    ASSERT_TRUE(fp->FiscalReceiptOpen(true));
    int64_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(runner->command(c.fault), "planned");
        EXPECT_TRUE(fp->SaleItemMoldova(QStringLiteral("Tea"), QLatin1Char(' '), 2.00, 1, 0));
        expected += 200;
        EXPECT_EQ(printer.receiptTotal(), expected);
    }
    ASSERT_EQ(runner->command("fault 0x38 truncate 8"), "planned");
    EXPECT_TRUE(fp->FiscalReceiptClose(true));
    EXPECT_EQ(printer.cash(), expected);
    ASSERT_EQ(runner->command("fault 0x38 silence"), "planned");
    EXPECT_FALSE(fp->FiscalReceiptClose(true)); // nothing open: not closed twice
    EXPECT_EQ(printer.cash(), expected);
    fp->KeepOpened = false;
    fp->DisConnect();
}

TEST_F(FiscalComponent, FailuresAndRefusedInput)
{
    // Refused before anything is sent, with the field named.
    const int before = device->executedCommands();
    struct Bad {
        QString name;
        double price, quantity, discount;
        const char* field;
        QChar group = QChar(0x0410); // А
    };
    const Bad bad[] = {
        { QStringLiteral("Хлеб"), -1, 1, 0, "Цена" },
        { QStringLiteral("Хлеб"), 1.234, 1, 0, "Цена" },
        { QStringLiteral("Хлеб"), 1, 1.0005, 0, "Количество" },
        { QStringLiteral("Хлеб"), 1, -2, 0, "Количество" },
        { QStringLiteral("Хлеб"), 1, 0, 0, "Количество" }, // the printer would sell one piece
        { QString(40, QLatin1Char('x')), 1, 1, 0, "Наименование" },
        { QStringLiteral("Tea\tB1.00"), 1, 1, 0, "Наименование" },
        { QStringLiteral("Tea 茶"), 1, 1, 0, "Наименование" },
        { QStringLiteral("Хлеб"), 1, 1, 150, "Скидка" },
        // The library would sell any other letter in group А.
        { QStringLiteral("Хлеб"), 1, 1, 0, "Налоговая группа", QLatin1Char('Z') },
        { QStringLiteral("Хлеб"), 1, 1, 0, "Налоговая группа", QChar(0x0414) }, // Д
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.field);
        EXPECT_FALSE(fp->SaleItemMoldova(b.name, b.group, b.price, b.quantity, b.discount));
        EXPECT_TRUE(logText().contains(s("Поле \"") + s(b.field) + QLatin1Char('"')));
    }
    TItem line;
    line.FName = QStringLiteral("Хлеб");
    line.FFPrice = 1;
    line.FGroup = 7;
    EXPECT_FALSE(fp->SaleItem(&line, 0, true));
    line.FGroup = 0;
    line.FQuantity = 0;
    EXPECT_FALSE(fp->SaleItem(&line, 0, true));
    EXPECT_EQ(device->executedCommands(), before);

    // Nothing open to close; a return receipt the command set cannot open.
    EXPECT_FALSE(fp->FiscalReceiptClose(true));
    EXPECT_TRUE(logText().contains(s("Нет открытого счета.")));
    EXPECT_FALSE(fp->FiscalReceiptOpen(false));
    EXPECT_TRUE(logText().contains(s("Ошибка открытии чека \"Возврат\".")));
    EXPECT_FALSE(fp->ReceiptReset()); // no cancel command: never a pretended success

    // With its option bit the failure raises, after the port was closed.
    fp->ExceptionGenerateOptions = 1u << egoFiscalReceiptOpen;
    try {
        fp->FiscalReceiptOpen(false);
        ADD_FAILURE() << "no exception";
    } catch (const rtti::Error& e) {
        EXPECT_TRUE(e.message().contains(s("Exception : ")));
        EXPECT_TRUE(e.message().contains(s("Ошибка открытии чека \"Возврат\".")));
    }
    EXPECT_EQ(fp->CallStackDeep(), 0);
    EXPECT_FALSE(fp->Connected());
    fp->ExceptionGenerateOptions = 0;

    // Paper out stops the operation with the printer's state text.
    printer.setPaperOut(true);
    EXPECT_FALSE(fp->NonfiscalReceiptOpen());
    EXPECT_TRUE(logText().contains(s("#\tЗакончилась бумага")));
    printer.setPaperOut(false);

    // No such port.
    fp->SerialPortNumber = 6;
    EXPECT_FALSE(fp->Report_X());
    EXPECT_TRUE(logText().contains(s("Ошибка при подключении к регистратору. ")));
    EXPECT_EQ(fp->GetLastReceiptNo(), 0);
}

TEST_F(FiscalComponent, PrinterlessModeTouchesNothing)
{
    auto quiet = std::make_unique<TwDatecsFP3530>();
    EXPECT_EQ(TwDatecsFP3530::current(), quiet.get());
    quiet->LogFile()->setFileDir(dir.path());
    quiet->LogFile()->setFileName(QStringLiteral("quiet"));
    quiet->setWriteToLog(true);
    const int before = device->executedCommands();
    EXPECT_TRUE(quiet->Open());
    EXPECT_TRUE(quiet->Report_X());
    EXPECT_TRUE(quiet->FiscalReceiptOpen(true));
    EXPECT_TRUE(quiet->SaleItemMoldova(QStringLiteral("Tea"), QLatin1Char('A'), 1, 1, 0));
    EXPECT_EQ(quiet->PrintReceipt(true), 0);
    EXPECT_EQ(quiet->GetLastReceiptNo(), 0);
    EXPECT_FALSE(quiet->Connected());
    EXPECT_EQ(device->executedCommands(), before);
    QFile f(quiet->LogFile()->GetLogFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(s("Включен режим без фискального регистртора. Печать Х - отчета пропущена.")));
    quiet.reset();
    EXPECT_EQ(TwDatecsFP3530::current(), nullptr);
}

TEST_F(FiscalComponent, PrintReceiptFromTheVisit)
{
    fp->Visit().addItem(QStringLiteral("Хлеб"), 1.50, 2);
    fp->Visit().addItem(QStringLiteral("Сыр"), 4.20, 0.5, 1);
    fp->Visit().SetTotal(5.10);
    const int number = fp->PrintReceipt(true);
    EXPECT_GT(number, 0);
    EXPECT_EQ(number, printer.receiptNumber());
    EXPECT_EQ(printer.cash(), 510);
    EXPECT_EQ(fp->CallStackDeep(), 0);
}

// What the printer refused ("command not allowed") is a failure, whatever else the answer says.
TEST_F(FiscalComponent, CommandsThePrinterDidNotAllowFail)
{
    fp->KeepOpened = true;
    ASSERT_TRUE(fp->Connect());
    EXPECT_FALSE(fp->SaleItemMoldova(QStringLiteral("Tea"), QChar(0x0410), 2.00, 1, 0)); // no receipt open
    fp->CurrentOperatorPassword = QStringLiteral("9999");
    EXPECT_FALSE(fp->FiscalReceiptOpen(true)); // wrong operator password
    EXPECT_EQ(printer.receipt(), vsim::ReceiptState::None);
    fp->CurrentOperatorPassword = QStringLiteral("0000");
    EXPECT_FALSE(fp->ServiceInOut(-1000)); // more than the drawer holds
    EXPECT_EQ(printer.cash(), 0);
    EXPECT_TRUE(logText().contains(s("** Команда не разрешена!!!")));
    fp->KeepOpened = false;
    fp->DisConnect();
}

// Amounts the printer cannot take fail like any failure: the option bit decides on raising.
TEST_F(FiscalComponent, ServiceAmountsOutOfRangeFailByTheOptionBit)
{
    for (const double amount : { 0.005, 1e12 }) {
        SCOPED_TRACE(amount);
        fp->ExceptionGenerateOptions = 0;
        EXPECT_FALSE(fp->ServiceInOut(amount));
        fp->ExceptionGenerateOptions = 1u << egoServiceInOut;
        EXPECT_THROW(fp->ServiceInOut(amount), rtti::Error);
        EXPECT_EQ(fp->CallStackDeep(), 0);
    }
    EXPECT_EQ(printer.cash(), 0);
    EXPECT_TRUE(logText().contains(s("Поле \"Сумма\"")));
}

// A sale line whose answer and both resends are lost is answered by the open receipt's line
// count; a retry never registers a line twice, also when the count could not be read.
TEST_F(FiscalComponent, ASaleWithEveryAnswerLostIsAnsweredByTheReceipt)
{
    // Lost answers cost 100 ms each here.
    fpr::libraryEngine().reset(opener, clock, fpr::Timing { 10ms, 10, 10s }, fpr::randomFrameCounter());
    struct Case {
        const char* name;
        std::vector<const char*> faults;
        bool answer;        // of the first call
        int linesAfterRetry; // a retry of the same line follows a refused first call
    };
    const Case cases[] = {
        { "executed, every answer lost", { "fault 0x31 truncate 8 3" }, true, 1 },
        { "never arrived", { "fault 0x31 silence 3" }, false, 1 },
        { "executed, the receipt's count lost too", { "fault 0x31 truncate 8 3", "fault 0x4C silence 3" }, false, 1 },
        { "never arrived, the count lost too", { "fault 0x31 silence 3", "fault 0x4C silence 3" }, false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fp->KeepOpened = true;
        ASSERT_TRUE(fp->Connect());
        ASSERT_TRUE(fp->FiscalReceiptOpen(true));
        for (const char* fault : c.faults)
            ASSERT_EQ(runner->command(fault), "planned");
        EXPECT_EQ(fp->SaleItemMoldova(QStringLiteral("Tea"), QChar(0x0410), 2.00, 1, 0), c.answer);
        if (!c.answer) {
            EXPECT_TRUE(fp->SaleItemMoldova(QStringLiteral("Tea"), QChar(0x0410), 2.00, 1, 0));
        }
        EXPECT_EQ(printer.receiptLines(), c.linesAfterRetry);
        EXPECT_EQ(printer.receiptTotal(), 200 * c.linesAfterRetry);
        // The next line is counted on from there.
        EXPECT_TRUE(fp->SaleItemMoldova(QStringLiteral("Milk"), QChar(0x0410), 1.00, 1, 0));
        EXPECT_EQ(printer.receiptLines(), c.linesAfterRetry + 1);
        EXPECT_TRUE(fp->FiscalReceiptTotalMoldova(3.00, QLatin1Char('P')));
        EXPECT_TRUE(fp->FiscalReceiptClose(true));
        fp->KeepOpened = false;
        fp->DisConnect();
    }
    EXPECT_EQ(printer.cash(), 4 * 300);
}

// Events fire in the Parts' order: Connect and DisConnect their own, SetHeadeFooters' before
// the printer-less test and its After once the port is released, PrintReceipt's around the
// nested operations.
TEST_F(FiscalComponent, EventOrder)
{
    QStringList events;
    const auto record = [&](const char* name) {
        return [&events, name](QObject*&, bool&) { events << QString::fromLatin1(name); };
    };
    const auto recordInt = [&](const char* name) {
        return [&events, name](QObject*&, bool&, int& r) { events << QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(r); };
    };
    fp->OnBeforeOpen = record("BeforeOpen");
    fp->OnAfterOpen = record("AfterOpen");
    fp->OnBeforeConnect = record("BeforeConnect");
    fp->OnAfterConnect = record("AfterConnect");
    fp->OnBeforeClose = record("BeforeClose");
    fp->OnAfterClose = record("AfterClose");
    fp->OnBeforeDisConnect = record("BeforeDisConnect");
    fp->OnAfterDisConnect = record("AfterDisConnect");
    fp->OnBeforeSetHeadeFooters = record("BeforeHeader");
    fp->OnAfterSetHeadeFooters = record("AfterHeader");
    fp->OnBeforeSaleArticles = record("BeforeSaleArticles");
    fp->OnAfterSaleArticles = record("AfterSaleArticles");
    fp->OnStartPrintReceipt = recordInt("Start");
    fp->OnBeforePrintReceipt = recordInt("Before");
    fp->OnAfterPrintReceipt = recordInt("After");
    fp->OnFinishPrintReceipt = recordInt("Finish");

    fp->KeepOpened = true;
    fp->Connect();
    fp->DisConnect();
    EXPECT_EQ(events, QStringList({ "BeforeConnect", "AfterConnect", "BeforeDisConnect", "AfterDisConnect" }));

    events.clear();
    fp->KeepOpened = false;
    fp->Enabled = false;
    fp->SetHeadeFooters();
    fp->Enabled = true;
    fp->HeaderLines = QStringList { QStringLiteral("Shop") };
    fp->SetHeadeFooters();
    EXPECT_EQ(events, QStringList({ "BeforeHeader", "AfterHeader", "BeforeHeader", "BeforeOpen", "AfterOpen", "BeforeClose",
                                    "AfterClose", "AfterHeader" }));

    events.clear();
    fp->Visit().addItem(QStringLiteral("Tea"), 2.00);
    fp->Visit().SetTotal(2.00);
    const int number = fp->PrintReceipt(true);
    ASSERT_GT(number, 0);
    EXPECT_EQ(events, QStringList({ "Start(0)", "BeforeOpen", "AfterOpen", "Before(0)", "BeforeSaleArticles", "AfterSaleArticles",
                                    QStringLiteral("After(%1)").arg(number), "BeforeClose", "AfterClose",
                                    QStringLiteral("Finish(%1)").arg(number) }));
}

// The first error of an outermost operation fills ErrorMessage, with the printer's state texts
// once; nested failures after it add nothing, and the text is gone when the operation ends.
TEST_F(FiscalComponent, ErrorMessageHoldsTheFirstErrorOnce)
{
    QString during;
    fp->OnAfterPrintReceipt = [&](QObject*&, bool&, int&) { during = fp->ErrorMessage(); };
    fp->Visit().addItem(QStringLiteral("Tea"), 2.00);
    fp->Visit().SetTotal(2.00);
    ASSERT_EQ(runner->command("fail 0x31 overflow"), "the next answer to 0x31 fails");
    EXPECT_EQ(fp->PrintReceipt(true), -1);
    EXPECT_EQ(during.count(s("Состояния регистратора:")), 1) << during.toStdString();
    EXPECT_TRUE(during.contains(s("Ошибка при продаже артикула."))) << during.toStdString();
    EXPECT_FALSE(during.contains(s("Ошибка при продаже артикулов."))) << during.toStdString();
    EXPECT_TRUE(during.contains(s("** Арифметическое переполнение!!!")));
    EXPECT_TRUE(fp->ErrorMessage().isEmpty());
    EXPECT_EQ(fp->CallStackDeep(), 0);
}

// Log lines the Parts ask for: the skip lines of a kept-open port at trace level only, and the
// port and speed with loAddToLogConnectParams.
TEST_F(FiscalComponent, TraceLinesOfAKeptPortAndTheConnectionParameters)
{
    fp->SerialPortNumber = 5;
    fp->BaudRate = 9600;
    fp->LogOptions = loAddToLogConnectParams;
    fp->KeepOpened = true;
    EXPECT_TRUE(fp->Connect());
    EXPECT_TRUE(fp->Report_X());
    fp->KeepOpened = false;
    EXPECT_TRUE(fp->DisConnect());
    const QString log = logText();
    EXPECT_TRUE(log.contains(s("T Подключение к регистратору пропущено.  Включен режим держать подключение к регистратору.")));
    EXPECT_TRUE(log.contains(s("T Отключение пропущено.  Включен режим держать подключение к регистратору.")));
    EXPECT_FALSE(log.contains(s("I Подключаемся к регистратору. \r"))) << "the kept port was opened again";
    EXPECT_EQ(log.count(QStringLiteral("T   Serialport:5\r\n")), 2);
    EXPECT_EQ(log.count(QStringLiteral("T   BaudRate:9600\r\n")), 2);

    // At the information level the skip lines are not written.
    fp->LogFile()->setLogLevel(llINFO);
    fp->KeepOpened = true;
    const QString before = logText();
    fp->Open();
    fp->Close();
    EXPECT_EQ(logText(), before);
    fp->KeepOpened = false;
}

// SetHeadeFooters goes on after a failed line and answers False.
TEST_F(FiscalComponent, HeaderLinesGoOnAfterAFailedOne)
{
    fp->HeaderLines = QStringList { QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third") };
    ASSERT_EQ(runner->command("fail 0x2B syntax"), "the next answer to 0x2B fails");
    EXPECT_FALSE(fp->SetHeadeFooters());
    EXPECT_EQ(printer.headerLine(1), "Second");
    EXPECT_EQ(printer.headerLine(2), "Third");
    EXPECT_TRUE(logText().contains(s("Ошибка при установке заголовка счета .")));
}

// A receipt number that is not a number is a failure (-1), not 0 or a guess.
TEST_F(FiscalComponent, LastReceiptNumberThatIsNoNumber)
{
    ASSERT_EQ(runner->command("answer 0x71 12a"), "planned");
    EXPECT_EQ(fp->GetLastReceiptNo(), -1);
    EXPECT_TRUE(logText().contains(s("Ошибка при получении последнего номера чека.")));
    EXPECT_TRUE(logText().contains(s("EConvertError")));
    EXPECT_EQ(fp->GetLastReceiptNo(), printer.receiptNumber());
}

// Report_X shows its title on the display only with doDisplayWhileReportX.
TEST_F(FiscalComponent, ReportXUsesTheDisplayOnlyWhenAsked)
{
    fp->DisplayOption = 0;
    EXPECT_TRUE(fp->Report_X());
    EXPECT_EQ(printer.displayUpper(), "");
    fp->DisplayOption = doDisplayWhileReportX;
    EXPECT_TRUE(fp->Report_X());
    EXPECT_EQ(vsim::printerToUtf8(printer.displayUpper()), "Печать Х - отчета.");
}

} // namespace
} // namespace vmo::fiscal
