#pragma once
// One node of a running application's document tree as the debugger core mirrors it: the
// application node (one per debugged process), under it the application file's document
// ("file" node, Url = the file), under that the item documents (Url = the item's path).
// A tree may also be flat (items directly under the application node, when the file's own
// script does not run); FileName tells every node's application file all the same.
//
// Nodes belong to the debugger core; everybody else holds QPointer<TDebugAppNode>. A node
// lives from its document's arrival until the document goes or the connection ends.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace vmo::kx {
class TProjectItem;
class TBreakPoint;
}

namespace vmo::ide {

class TDebugManager;

class TDebugAppNode : public QObject {
    Q_OBJECT
public:
    ~TDebugAppNode() override;

    // ---- fields ----
    QPointer<kx::TProjectItem> Item; // the bound project item (null until bound)
    TDebugAppNode* Parent = nullptr; // null for an application node
    QString Name;                    // the application's title, or the item's caption
    QString Url;                     // application node: the title; file node: the file; item node: the item path
    QString Kind;                    // "application", "file" or "item"
    QString FileName;                // the application file the node's document belongs to
    QString Hash;                    // SHA-1 of the text as the process runs it
    QString Language;
    int LineCount = 0;
    int DocumentId = 0;              // the agent's document id; 0 for the application node
    void* TreeNode = nullptr;        // the row of the running-applications window; the core never reads it
    // Application nodes: the process.
    qint64 Pid = 0;
    qint64 ThreadId = 0;
    QString Exe;
    // The last resume asked for this node: Action 1 continue, 0 abort, 2 step into, 3 step
    // over, 4 step out; ErrorAction 1 return the error, 2 skip. Both 1 after attach.
    int ResumeAction = 1;
    int ErrorAction = 1;
    QPointer<kx::TBreakPoint> BreakPoint; // the breakpoint at the line of the break in progress
    bool Held = false;                    // the application is held at a break of this node

    // ---- tree ----
    bool IsApplication() const { return Parent == nullptr; }
    TDebugAppNode* RootNode();
    bool IsFileNode() const { return Parent && Parent->IsApplication() && Kind == QLatin1String("file"); }
    // Self for a file node, the root for an application node, else the parent's file node
    // (the application node in a flat tree).
    TDebugAppNode* FileNode();
    // Depth first, self first: the node of that document id (0 finds nothing).
    TDebugAppNode* FindByDocument(int documentId);
    int ChildCount() const { return int(m_children.size()); }
    TDebugAppNode* Children(int index) const { return index >= 0 && index < m_children.size() ? m_children[index] : nullptr; }

    TDebugManager* Manager() const { return m_manager; }

    // ---- the application (any node of its tree) ----
    // Asks the application to stop at its next statement.
    void CauseBreak();
    // Asks the application to raise its window.
    void Activate();

private:
    friend class TDebugManager;
    TDebugAppNode(TDebugManager* manager, TDebugAppNode* parent);
    void takeChild(TDebugAppNode* child);

    TDebugManager* m_manager;
    QList<TDebugAppNode*> m_children; // owned
};

} // namespace vmo::ide
