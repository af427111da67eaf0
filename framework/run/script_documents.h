#pragma once
// Item scripts as documents of the process's debug agent: announced when an item's script
// is about to run, withdrawn when it stops or its scripter goes. An application file's own
// script is the "file" document of the tree; an item's document nests under the document
// of its nearest running ancestor. Nothing happens while the agent is off.

namespace vmo::kx {

class TProjectItem;

void announceScript(TProjectItem& item);
void withdrawScript(TProjectItem& item);

} // namespace vmo::kx
