/*
 * Keeps the links of the document tree consistent and answers searches in it. A node enters its
 * parent's child list when built, owns its children, and leaves the list when destroyed; requests
 * to the application go out through the manager.
 */
#include "ide/debugger/debug_app_node.h"

#include "ide/debugger/debug_manager.h"

namespace vmo::ide {

TDebugAppNode::TDebugAppNode(TDebugManager* manager, TDebugAppNode* parent) : Parent(parent), m_manager(manager)
{
    if (parent)
        parent->m_children.append(this);
}

TDebugAppNode::~TDebugAppNode()
{
    while (!m_children.isEmpty()) {
        TDebugAppNode* child = m_children.takeLast();
        // With Parent cleared, the child's destructor does not reach back into the list being
        // emptied here.
        child->Parent = nullptr;
        delete child;
    }
    if (Parent)
        Parent->m_children.removeOne(this);
}

void TDebugAppNode::takeChild(TDebugAppNode* child)
{
    // Ownership passes to the caller, who must attach the child elsewhere or delete it.
    m_children.removeOne(child);
    child->Parent = nullptr;
}

TDebugAppNode* TDebugAppNode::RootNode()
{
    TDebugAppNode* n = this;
    while (n->Parent)
        n = n->Parent;
    return n;
}

TDebugAppNode* TDebugAppNode::FileNode()
{
    // The application node ends the recursion, so Parent is not null in the call below.
    if (IsFileNode() || IsApplication())
        return this;
    return Parent->FileNode();
}

TDebugAppNode* TDebugAppNode::FindByDocument(int documentId)
{
    if (documentId <= 0)
        return nullptr;
    if (DocumentId == documentId)
        return this;
    for (TDebugAppNode* c : m_children)
        if (TDebugAppNode* hit = c->FindByDocument(documentId))
            return hit;
    return nullptr;
}

void TDebugAppNode::CauseBreak()
{
    if (m_manager)
        m_manager->send(this, dbg::BreakRequest {});
}

void TDebugAppNode::Activate()
{
    if (m_manager)
        m_manager->send(this, dbg::Activate {});
}

} // namespace vmo::ide
