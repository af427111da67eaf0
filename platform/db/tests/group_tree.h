#pragma once
// The tree list of goods groups the view tests share: groups under the root 255, keyed by
// IDKEY with their parent in IDPARENT.

#include "platform/db/controls/tree_list.h"
#include "platform/db/data/data_source.h"
#include "platform/db/data/dataset.h"

namespace vmo::db::test {

inline DBTreeList* groupTree(vcl::Component* owner, DataSet* groups)
{
    auto* source = new DataSource(owner);
    source->setDataSet(groups);
    auto* tree = new DBTreeList(owner);
    tree->setRootValue(Variant(255));
    tree->dataController()->keyField = "IDKEY";
    tree->dataController()->parentField = "IDPARENT";
    tree->dataController()->setDataSource(source);
    return tree;
}

} // namespace vmo::db::test
