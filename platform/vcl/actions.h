#pragma once
// Actions and action lists. An action holds the caption, enabling, check state, hint, image
// and shortcut its clients (menu items, buttons, tool buttons) show, and the click they
// run. The application updates the actions of visible forms whenever the event loop goes
// idle (OnUpdate), so clients follow the state scripts compute there.

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"
#include "platform/vcl/imagelist.h"

#include <QKeySequence>
#include <QPointer>

class QShortcut;

namespace vmo::vcl {

class ActionList;
class ImageList;

// TShortCut values: virtual key | scShift $2000 | scCtrl $4000 | scAlt $8000.
QKeySequence shortCutToKeySequence(int shortCut);
QString shortCutToText(int shortCut);
int textToShortCut(const QString& text); // 0 when not understood

class Action : public Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Action(QObject* owner = nullptr);
    ~Action() override;

    QString caption() const { return m_caption; }
    void setCaption(const QString& c);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool isVisible() const { return m_visible; }
    void setVisible(bool on);
    bool checked() const { return m_checked; }
    void setChecked(bool on);
    bool autoCheck() const { return m_autoCheck; }
    void setAutoCheck(bool on) { m_autoCheck = on; }
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int g) { m_groupIndex = g; }
    QString hint() const { return m_hint; }
    void setHint(const QString& h);
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int i);
    int shortCut() const { return m_shortCut; }
    void setShortCut(int s);
    // Whether the action's form runs it for its shortcut (clients then only show the key).
    bool hasFormKey() const { return !m_key.isNull(); }
    QString category() const { return m_category; }
    void setCategory(const QString& c) { m_category = c; }
    ActionList* actionList() const { return m_list.data(); }
    void setActionList(ActionList* list);
    int index() const;

    // The list's OnExecute, then the own OnExecute; false when nobody handled it.
    virtual bool execute();
    // The list's OnUpdate, then the own OnUpdate; false when nobody handled it.
    virtual bool update();

    Event<QObject*> OnExecute;
    Event<QObject*> OnUpdate;
    Event<QObject*> OnHint;

    Component* streamParent() const override;
    void loaded() override;

signals:
    void changed();

private:
    void applyShortCut();
    void keyPressed(bool ambiguous);
    QPointer<QShortcut> m_key;
    QString m_caption;
    QString m_hint;
    QString m_category;
    QPointer<ActionList> m_list;
    int m_imageIndex = -1;
    int m_shortCut = 0;
    int m_groupIndex = 0;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_checked = false;
    bool m_autoCheck = false;
};

class ActionList : public Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ActionList(QObject* owner = nullptr);

    int actionCount() const { return int(m_actions.size()); }
    Action* action(int index) const; // raises on a bad index
    ImageList* images() const { return m_images.data(); }
    void setImages(ImageList* l);
    // Runs update() of every action (the idle pass).
    void updateActions();

    Event<QObject*, bool> OnExecute; // (Action; var Handled)
    Event<QObject*, bool> OnUpdate;
    Event<QObject*> OnChange;

    void insertStreamChild(Component* child) override;

private:
    friend class Action;
    std::vector<QPointer<Action>> m_actions;
    QPointer<ImageList> m_images;
};

} // namespace vmo::vcl
