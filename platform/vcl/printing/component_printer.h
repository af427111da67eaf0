#pragma once
// Printing controls the way the grid suite's component printer does: a printer component
// holds report links, each link turns one control (a grid, a tree list) into a report — a
// title and a table of the visible columns and rows — that is previewed, printed or written
// to PDF through Qt's print support.
//
// The preview is modal (Qt's preview window); users print from it to the system's printers
// through the print dialog. Programs without a screen and tests install their own runner
// for the preview and the print dialog (setPreviewRunner, setPrintDialogRunner).

#include "platform/vcl/component.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/strings.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;
class QPrinter;

namespace vmo::vcl {

class ComponentPrinter;

// What a link prints: a title, then a table (the header on every page). Columns stand one
// after another unless they are placed: then each has its left edge and its row of the
// record's `lines` (the banded grid's rows of columns), and bands caption them from above.
struct ReportTable {
    struct Column {
        QString caption;
        int width = 100;                 // relative width (pixels on screen)
        Qt::Alignment alignment = Qt::AlignLeft;
        int x = -1;                      // placed: left edge in the widths' units
        int row = 0;                     // placed: row of `rows` sharing the record's height
        int rows = 1;
    };
    struct Band {
        QString caption;
        int x = 0;                       // in the columns' units
        int width = 0;
    };
    QString title;
    std::vector<Band> bands;             // a caption line over the columns when not empty
    int lines = 1;                       // lines a record takes
    std::vector<Column> columns;
    std::vector<QStringList> rows;
    QStringList footer;                  // one text per column; empty: no footer line
    std::vector<int> groupRows;          // rows that are group captions (printed across)
};

// Lays the table out on the printer's pages and paints it; answers the number of pages.
int paintReport(const ReportTable& table, QPrinter& printer, QPainter& painter, bool landscape);

class ReportTitle : public Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ReportTitle(QObject* parent = nullptr) : Persistent(parent) { }
    QString text;
    int mode = 1; // tmNone 0, tmOnEveryTopPage 1, tmOnFirstPage 2
};

enum PrinterOrientation { poPortrait, poLandscape };

class PrinterPage : public Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit PrinterPage(QObject* parent = nullptr) : Persistent(parent) { }
    int orientation = poPortrait;
    QString pageHeader;
    QString pageFooter;
};

// A report link: which control it prints and how. Subclasses build the table.
class ReportLink : public Component {
    Q_OBJECT
public:
    ~ReportLink() override;
    Component* component() const { return m_component.data(); }
    void setComponent(Component* c);
    ComponentPrinter* componentPrinter() const { return m_printer.data(); }
    void setComponentPrinter(ComponentPrinter* p);
    ReportTitle* reportTitle() const { return m_title; }
    PrinterPage* printerPage() const { return m_page; }
    QString caption() const { return m_caption; }
    void setCaption(const QString& c) { m_caption = c; }

    // The report as it stands now (what is visible in the control).
    virtual ReportTable buildTable() const;
    // Paints the report on a printer that is set up already; answers the page count.
    int paintTo(QPrinter& printer) const;
    // Writes the report to a PDF file (raises naming the file when it cannot be written).
    void exportToPdf(const QString& fileName) const;
    // The modal preview (or the installed runner); true when it was shown.
    bool preview();
    // Prints: with the print dialog (or its runner) when asked, else on the default printer.
    bool print(bool showDialog);

    Component* streamParent() const override;

protected:
    friend class ComponentPrinter;
    explicit ReportLink(QObject* owner);
    void notification(Component* component, Operation operation) override;

private:
    QPointer<Component> m_component;
    QPointer<ComponentPrinter> m_printer;
    ReportTitle* m_title;
    PrinterPage* m_page;
    QString m_caption;
};

class ComponentPrinter : public Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ComponentPrinter(QObject* owner = nullptr);
    ~ComponentPrinter() override;
    ReportLink* currentLink() const;
    void setCurrentLink(ReportLink* l);
    int linkCount() const;
    ReportLink* link(int index) const;
    void addLink(ReportLink* l);
    void removeLink(ReportLink* l);
    // Previews a link (the current one when null).
    bool preview(ReportLink* link = nullptr);
    bool print(bool showDialog, ReportLink* link = nullptr);
    void insertStreamChild(Component* child) override;

    // Who shows previews and print dialogs: the modal Qt windows unless a runner is set.
    // A runner answers whether it "showed" the report; tests export it instead.
    using Runner = std::function<bool(ReportLink* link)>;
    static void setPreviewRunner(Runner r);
    static void setPrintDialogRunner(Runner r);
    static Runner& previewRunner();
    static Runner& printDialogRunner();

    Event<QObject*, QObject*> OnBeforePreview; // (Sender; AReportLink)
    Event<QObject*, QObject*> OnAfterPreview;

private:
    std::vector<QPointer<ReportLink>> m_links;
    QPointer<ReportLink> m_current;
};

} // namespace vmo::vcl
