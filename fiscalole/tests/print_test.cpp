// Receipt templates and their rendering to PDF with the QR code.
#include "fiscalole/core/receipt_sink.h"
#include "fiscalole/print/qt_receipt_sink.h"
#include "fiscalole/print/receipt_renderer.h"
#include "fiscalole/print/receipt_template.h"
#include "platform/base/testing/qt_printers.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vmo::fiscal;

// Fontconfig keeps its caches to the end of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by its plain C name, so it needs C linkage and has to
    // stay outside the anonymous namespace. The text holds one suppression per line, and a leak
    // whose stack passes through a matching module is not reported.
    return "leak:libfontconfig.so\n";
}

namespace {

// Rendering needs a Qt GUI application for fonts and painting, so the suite sets one up once. Each
// test gets its own temporary folder, which disappears with the fixture.
class Printing : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QGuiApplication keeps references to argc and argv for its whole life, so these are
        // static rather than locals of this function. The application itself is never deleted and
        // serves the remaining tests of the process.
        static int argc = 1;
        static char name[] = "fiscalole_print_tests";
        static char* argv[] = { name, nullptr };
        if (!QGuiApplication::instance())
            new QGuiApplication(argc, argv);
    }
    static QString run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        // This also returns false when the program could not be started. The output is then empty,
        // so the caller's expectation fails instead of the test hanging.
        if (!p.waitForFinished(60000))
            p.kill();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QTemporaryDir dir;
};

// In order: no header, format version 2, a report without its end, font size 0, an unclosed quote,
// an unknown object class, two margins of 30 that leave no room to print, a surplus end, objects
// opened inside one another and not closed, and a property outside an object.
const char* const kBroken[] = {
    "",
    "receipt-template 2\nobject R: TReceiptReport\nend\n",
    "receipt-template 1\nobject R: TReceiptReport\n",
    "receipt-template 1\nobject R: TReceiptReport\n  object M: TReceiptMemo\n    FontSize = 0\n  end\nend\n",
    "receipt-template 1\nobject R: TReceiptReport\n  object M: TReceiptMemo\n    Text = 'open\n  end\nend\n",
    "receipt-template 1\nobject R: TReceiptReport\n  object M: TReceiptWhat\n  end\nend\n",
    "receipt-template 1\nobject R: TReceiptReport\n  Margins = 30 0 30 0\nend\n",
    "receipt-template 1\nobject R: TReceiptReport\nend\nend\n",
    "receipt-template 1\nobject R: TReceiptReport\n  object A: TReceiptText\n    object B: TReceiptText\n",
    "receipt-template 1\nPageWidth = 56\n",
};

} // namespace

TEST_F(Printing, TemplatesParseAndRefuseWhatTheyDoNotKnow)
{
    for (const QString& width : { QStringLiteral("56"), QStringLiteral("80") }) {
        const ReceiptTemplate t = ReceiptTemplate::load(qEnvironmentVariable("VELMORA_SOURCE_DIR")
            + QStringLiteral("/fiscalole/templates/%1/Fiscal.fr3").arg(width));
        // The folder name doubles as the expected paper width in millimetres, so "56" has to parse
        // to a page width of 56.0.
        EXPECT_EQ(t.pageWidth, width.toDouble());
        ASSERT_NE(t.find(QStringLiteral("MemoBill")), nullptr);
        EXPECT_EQ(t.find(QStringLiteral("BarcodeUrl"))->kind, TemplateItem::Kind::QRCode);
    }
    // One text covers the lenient side of the syntax: CRLF line ends, a # comment line, and a
    // doubled quote standing for a single one, so 'It''s' becomes It's.
    const ReceiptTemplate quoted = ReceiptTemplate::parse(
        QStringLiteral("receipt-template 1\r\n# note\r\nobject R: TReceiptReport\r\n  object T: "
                       "TReceiptText\r\n    Text = 'It''s'\r\n"
                       "    Align = right\r\n    Bold = true\r\n  end\r\nend\r\n"));
    // Item 0 is the text object, so the enclosing report does not count as an item itself.
    EXPECT_EQ(quoted.items.at(0).text, QStringLiteral("It's"));
    EXPECT_EQ(quoted.items.at(0).align, TemplateItem::Align::Right);
    for (const char* text : kBroken)
        EXPECT_THROW(ReceiptTemplate::parse(QString::fromUtf8(text)), TemplateError) << text;
}

TEST_F(Printing, AReceiptBecomesAPdfWithItsTextAndQrCode)
{
    QString text;
    // Thirty lines that are each too long for the paper must wrap, which pushes the roll past the
    // 150 mm checked below.
    for (int i = 1; i <= 30; ++i)
        text += QStringLiteral("Товар %1 з дуже довгою назвою, що не вміщається в рядок\r\n").arg(i);
    text += QStringLiteral("СУМА                 123.45");
    const ReceiptTemplate tpl = ReceiptTemplate::load(
        qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/fiscalole/templates/80/Fiscal.fr3"));
    // The code is upper-cased and then percent-encoded: "abc 12&x" becomes ABC%2012%26X. A bare &
    // would end the id parameter early.
    const QString url
        = receiptCheckUrl(QStringLiteral("check.example"), QStringLiteral("abc 12&x"), QDate(2024, 1, 31));
    EXPECT_EQ(url, QStringLiteral("https://check.example/cashregs/check?id=ABC%2012%26X&date=20240131"));
    const ReceiptRenderer renderer(tpl, { text, url });
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    renderer.writePdf(pdf);

    const QString info = run(QStringLiteral("pdfinfo"), { pdf });
    // A receipt is one continuous strip, so the page has to grow with the text rather than break
    // into a second page.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    // 80 mm = 226.77 points; the long text makes a long roll.
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), 226.77, 0.6);
    // The PDF reports points, 72 to the inch, while the renderer reports millimetres, 25.4 to the
    // inch. The tolerance absorbs rounding in the file.
    EXPECT_NEAR(size.captured(2).toDouble(), renderer.pageSizeMm().height() / 25.4 * 72, 0.6);
    EXPECT_GT(renderer.pageSizeMm().height(), 150);
    const QString plain
        = run(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    EXPECT_TRUE(plain.contains(QStringLiteral("Товар 30"))) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("123.45")));
    // No extension here: pdftoppm appends .png itself, and -singlefile keeps it from adding a page
    // number, so the result is r.png.
    const QString png = dir.filePath(QStringLiteral("r"));
    run(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
            pdf, png });
    // With --raw, zbarimg prints the decoded data without the symbol type in front, so the trimmed
    // output can be compared with the address directly.
    EXPECT_EQ(run(QStringLiteral("zbarimg"),
                  { QStringLiteral("--raw"), QStringLiteral("-q"), png + QStringLiteral(".png") })
                  .trimmed(),
        url);
}

TEST_F(Printing, SinkWritesPdfsAndRefusesUnknownPrinters)
{
    FiscalSettings settings;
    settings.pdfFolder = dir.filePath(QStringLiteral("pdf"));
    QtReceiptSink sink(settings);
    PrintJob job;
    job.templatePath
        = qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/fiscalole/templates/56/Fiscal.fr3");
    job.printerName = QStringLiteral("pdf");
    job.text = QStringLiteral("X-звіт");
    // The code becomes part of the file name, so its dots and slashes have to drop out:
    // "../../etc/passwd" leaves "etcpasswd", and the file stays in the PDF folder.
    job.fiscalCode = QStringLiteral("../../etc/passwd");
    sink.print(job);
    EXPECT_TRUE(sink.lastPdf().startsWith(settings.pdfFolder + QLatin1Char('/')));
    EXPECT_TRUE(sink.lastPdf().endsWith(QStringLiteral("-etcpasswd.pdf"))) << sink.lastPdf().toStdString();
    EXPECT_TRUE(QFile::exists(sink.lastPdf()));
    // Receipts are private to the user who printed them: neither group nor others may read the
    // file.
    EXPECT_EQ(QFileInfo(sink.lastPdf()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    // The same job is reused with one field changed at a time, so each refusal has a single cause.
    job.printerName = QStringLiteral("No Such Printer 42");
    EXPECT_THROW(sink.print(job), PrintError);
    job.printerName = QStringLiteral("Preview");
    EXPECT_THROW(sink.print(job), PrintError); // no preview without a display
    job.printerName = QStringLiteral("PDF");
    // This file is never created in the temporary folder, so the failure to load it has to reach
    // the caller as a PrintError.
    job.templatePath = dir.filePath(QStringLiteral("missing.fr3"));
    EXPECT_THROW(sink.print(job), PrintError);
}
