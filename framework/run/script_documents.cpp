/*
 * Reports item scripts to the debug agent and takes them back. The address of the scripter held by
 * the item's Designer identifies the document in both calls, so withdrawScript has to run while
 * that scripter still exists.
 */
#include "framework/run/script_documents.h"

#include "framework/project/item_designer.h"
#include "framework/project/project_item.h"
#include "framework/project/root_item.h"

#include "platform/script/debug/agent.h"

#include <QFileInfo>

namespace vmo::kx {

namespace {

// The file as the debugger compares it: canonical when it exists.
QString canonicalFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return fileName;
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

void announceScript(TProjectItem& item)
{
    dbg::Agent& agent = dbg::Agent::instance();
    if (!agent.enabled() || !item.Designer)
        return;
    script::Scripter& s = item.Designer->scripter();
    const auto* root = qobject_cast<TRootItem*>(item.GetRoot());
    dbg::DocumentInfo info;
    // True only for a parentless TRootItem, which is why the two lines below may use root without
    // another test.
    info.file = !item.Parent() && root;
    info.fileName = root ? canonicalFile(root->FileName) : QString();
    info.name = info.file ? root->Title : item.Caption;
    info.url = info.file ? info.fileName : item.GetPath();
    info.text = s.scriptText();
    info.language = s.language();
    // Walks upwards, so the nearest ancestor comes first and the root last. Items without a
    // Designer are left out: a form under a plain item under the root lists the root's scripter
    // alone.
    for (TProjectItem* p = item.Parent(); p; p = p->Parent())
        if (p->Designer)
            info.ancestors.push_back(&p->Designer->scripter());
    agent.documentStarted(&s, info);
}

void withdrawScript(TProjectItem& item)
{
    dbg::Agent& agent = dbg::Agent::instance();
    if (agent.enabled() && item.Designer)
        agent.documentStopped(&item.Designer->scripter());
}

} // namespace vmo::kx
