#pragma once
// The dialogs of the designer commands: align, size, scale, tab order and creation order.
// Each only gathers the choice; the model applies it as one undo step.

#include "ide/designer/geometry.h"

#include <QDialog>

#include <vector>

class QButtonGroup;
class QListWidget;
class QSpinBox;

namespace vmo::vcl {
class Component;
}

namespace vmo::ide {

class AlignDialog : public QDialog {
    Q_OBJECT
public:
    explicit AlignDialog(QWidget* parent = nullptr);
    HorizontalAlign horizontal() const;
    VerticalAlign vertical() const;
    void setChoice(HorizontalAlign h, VerticalAlign v);

private:
    QButtonGroup* m_h;
    QButtonGroup* m_v;
};

class SizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit SizeDialog(QWidget* parent = nullptr);
    SizeRequest width() const;
    SizeRequest height() const;
    void setChoice(const SizeRequest& w, const SizeRequest& h);

private:
    QButtonGroup* m_w;
    QButtonGroup* m_h;
    QSpinBox* m_wValue;
    QSpinBox* m_hValue;
};

class ScaleDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScaleDialog(QWidget* parent = nullptr);
    int percent() const;
    void setPercent(int p);

private:
    QSpinBox* m_percent;
};

// A list the user puts in order (tab order, creation order).
class OrderDialog : public QDialog {
    Q_OBJECT
public:
    OrderDialog(const QString& title, const QString& label, const std::vector<vcl::Component*>& items, QWidget* parent = nullptr);
    std::vector<vcl::Component*> order() const;
    // Moves the entry at row by delta (the Up and Down buttons).
    void moveRow(int row, int delta);
    QListWidget* list() const { return m_list; }

private:
    QListWidget* m_list;
    std::vector<vcl::Component*> m_items;
};

} // namespace vmo::ide
