#pragma once
// The action-list editor of a designed form: the list's actions by category, new actions
// (plain ones, and the standard action classes packages register by category, such as
// "KX Project Actions"), and deleting them. Each step goes through the model (one undo
// step each); the selected action is the model's selection, so the inspector edits it.

#include <QDialog>
#include <QPointer>

class QListWidget;
class QPushButton;

namespace vmo::vcl {
class Action;
class ActionList;
} // namespace vmo::vcl

namespace vmo::ide {

class DesignModel;

class ActionListEditor : public QDialog {
    Q_OBJECT
public:
    ActionListEditor(DesignModel* model, vcl::ActionList* list, QWidget* parent = nullptr);

    // "(Все действия)" first, then the categories of the list's actions.
    QStringList categories() const;
    // The names of the actions the chosen category shows.
    QStringList shownActions() const;
    void setCategory(const QString& category);
    vcl::Action* currentAction() const;
    void setCurrentAction(vcl::Action* action);
    // A new action of the class (a TAction when empty) after the current one, in the shown
    // category (a standard class goes to its registered category).
    vcl::Action* addAction(const QString& className = QString());
    // "Новое стандартное действие...": the registered classes by category; the one chosen
    // (through chooseClass when set, else a dialog) is added.
    vcl::Action* addStandardAction();
    bool removeAction();

    // Picks a standard class from (category, classes); empty: cancelled. Tests answer here.
    std::function<QString(const std::vector<std::pair<QString, QStringList>>& classes)> chooseClass;

    QListWidget* CategoryList;
    QListWidget* ActionList;

private:
    void refresh();
    QString shownCategory() const;

    DesignModel* m_model;
    QPointer<vcl::ActionList> m_list;
    QPushButton* m_remove;
    bool m_filling = false;
};

} // namespace vmo::ide
