#pragma once
// The message log ("Протокол"): lines the environment writes (syntax checks, notices), each
// optionally with a jump target, kept as the application file and the item's path so that
// a line outlives the item it names. Double-clicking a marked line asks the owner to go
// there. The debugger windows add their output through the same calls.

#include <QString>
#include <QWidget>

#include <functional>

class QListWidget;

namespace vmo::kx {
class TProjectItem;
}

namespace vmo::ide {

struct LogMark {
    QString fileName; // the application file
    QString itemPath; // GetPath of the item
    int line = -1;    // 0-based
    int column = -1;  // 0-based
};

class MessageLog : public QWidget {
    Q_OBJECT
public:
    explicit MessageLog(QWidget* parent = nullptr);

    void AddLine(const QString& text);
    // A line that jumps to a position of an item.
    void AddMark(const QString& text, kx::TProjectItem* item, int column, int line);
    void ClearLog();

    int count() const;
    QString lineText(int row) const;
    // The jump target of a line; an unmarked line gives a mark with no file.
    LogMark mark(int row) const;
    QListWidget* list() const { return m_list; }

    // Called with the mark of a double-clicked line.
    std::function<void(const LogMark&)> OnJump;

private:
    QListWidget* m_list;
};

} // namespace vmo::ide
