#pragma once
// TItemPropsForm: the properties dialog of an item ("Свойства"): its picture, caption and
// kind, its script name, creation order among its siblings, AutoLoad, and the times and
// size of its storage. What TProjectItem::EditProps shows.

#include "platform/base/hresult.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vmo::kx {

class TProjectItem;

class TItemPropsForm : public QDialog {
    Q_OBJECT
public:
    explicit TItemPropsForm(QWidget* parent = nullptr);

    // Fills the fields from the item, runs the dialog and on OK writes them back; the root
    // is unlocked in every case. Raises OleError when the attributes cannot be written.
    int EditItemProps(TProjectItem* item);
    // The two halves, for callers that run the dialog themselves.
    void Prepare(TProjectItem* item);
    void Apply(TProjectItem* item);

    QLabel* Picture;
    QLabel* NameLabel;
    QLabel* TypeLabel;
    QLineEdit* NameEdit;
    QLineEdit* COEdit;
    QCheckBox* AutoLoadCheck;
    QLabel* CLabel;
    QLabel* MLabel;
    QLabel* OLabel;
    QLabel* SLabel;
};

// The item's properties dialog; S_OK. Raises as EditItemProps.
HRESULT ShowItemProps(TProjectItem& item);

} // namespace vmo::kx
