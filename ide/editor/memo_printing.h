#pragma once
// File > "&Печать" and "Настройка печати..." for scripts: the memo's text, coloured as on
// screen, on the printer the print dialog chooses (or in the PDF file it names), with the
// item's path and the page number above every page. The printer and its page setup are kept
// for the next print. The dialogs run through the project dialogs' runner, so tests answer
// them.

#include <QString>

#include <memory>

class QPrinter;
class QWidget;

namespace vmo::ide {

class CodeMemo;

class MemoPrinting {
public:
    MemoPrinting();
    ~MemoPrinting();

    // The page setup dialog; true when it was accepted.
    bool setup(QWidget* parent);
    // The print dialog, then the memo's pages; the number of pages printed (0 when cancelled
    // or nothing could be printed).
    int print(CodeMemo* memo, const QString& title, QWidget* parent);
    QPrinter& printer() { return *m_printer; }

private:
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace vmo::ide
