#pragma once
// TFolderDialog: picks a folder of an application for a new item. OK is enabled once a
// node is selected; closed folders show image 1, open ones image 2.

#include "framework/project/item_types.h"

#include "platform/storage/guid.h"

#include <QDialog>
#include <QIcon>
#include <QList>

class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace vmo::kx {

class TProjectItem;

class TFolderDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFolderDialog(QWidget* parent = nullptr);

    QList<QIcon> Images;
    TItemOptions IncludeOptions = 0;
    TItemOptions ExcludeOptions = 0;
    Guid ItemClassID; // the kind of the item to be made (the caller's; not read here)

    int BrowseProject(TProjectItem* item);
    void Prepare(TProjectItem* item);
    TProjectItem* GetSelectedFolder() const;
    void SetImages(const QList<QIcon>& images) { Images = images; }
    // Selects the node of an item (what a click does).
    bool SelectFolder(const TProjectItem* item);

    QTreeView* SelView;
    QStandardItemModel* Model;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void applyFolderImages();
    QIcon icon(int index) const;
};

} // namespace vmo::kx
