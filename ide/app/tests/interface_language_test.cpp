// The environment as the program assembles it, in one interface language: with English
// chosen, no menu, command, tool window, options page, dialog, pop-up menu, question or log
// line shows a Cyrillic letter; in Ukrainian the texts come from the Ukrainian catalogue.
// The windows are kept as pictures in the artifacts folder.

#include "ide/shell/tests/ide_env.h"

#include "ide/app/ide_parts.h"
#include "ide/debugger/windows/debug_windows.h"
#include "ide/designer/design_model.h"
#include "ide/designer/designer_widget.h"
#include "ide/designer/surface_overlay.h"
#include "ide/designer/design_surface.h"
#include "ide/inspector/object_inspector.h"
#include "ide/inspector/property_editors.h"
#include "ide/inspector/property_model.h"
#include "ide/shell/ide_translations.h"
#include "ide/shell/message_log.h"

#include "framework/project/root_item.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>

#include <Qsci/qsciscintilla.h>

namespace vmo::ide::test {
namespace {

bool cyrillic(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    return false;
}

// Every text a user reads in a window: titles, labels, buttons, group boxes, the entries of
// lists, combo boxes, tables and their headers, tabs, menus and their commands, tool tips.
// What belongs to the application or to documents is left out: the forms being designed,
// the inspector's property values, what text fields hold, script texts and help pages.
class TextWalk {
public:
    QStringList findings; // "where: text"
    int texts = 0;
    // Texts that are allowed in any language: the names of languages in themselves.
    QSet<QString> allowed;

    void text(const QString& t, const QString& where)
    {
        if (t.isEmpty())
            return;
        ++texts;
        if (cyrillic(t) && !allowed.contains(t))
            findings << where + QStringLiteral(": ") + t;
    }

    void action(QAction* a, const QString& where)
    {
        if (!a || a->isSeparator())
            return;
        const QString here = where + u'/' + (a->objectName().isEmpty() ? a->text() : a->objectName());
        text(a->text(), here);
        text(a->toolTip() == QString(a->text()).remove(u'&') ? QString() : a->toolTip(), here + QStringLiteral(" (tip)"));
        text(a->statusTip(), here + QStringLiteral(" (status)"));
        if (a->menu())
            menu(a->menu(), here);
    }

    void menu(QMenu* m, const QString& where)
    {
        if (!m || m_seen.contains(m))
            return;
        m_seen.insert(m);
        const QString here = where + u'/' + m->title();
        text(m->title(), here);
        for (QAction* a : m->actions())
            action(a, here);
    }

    void items(QAbstractItemModel* model, const QModelIndex& parent, const QString& where, int columns, int& budget)
    {
        for (int r = 0; r < model->rowCount(parent) && budget > 0; ++r)
            for (int c = 0; c < std::min(columns, model->columnCount(parent)) && budget > 0; ++c) {
                const QModelIndex index = model->index(r, c, parent);
                --budget;
                text(index.data(Qt::DisplayRole).toString(), where);
                text(index.data(Qt::ToolTipRole).toString(), where + QStringLiteral(" (tip)"));
                if (c == 0)
                    items(model, index, where, columns, budget);
            }
    }

    void widget(QWidget* w, const QString& where)
    {
        if (!w || m_seen.contains(w) || qobject_cast<QsciScintilla*>(w) || qobject_cast<QTextBrowser*>(w)
            || qobject_cast<DesignSurface*>(w))
            return;
        m_seen.insert(w);
        const QString here = where + u'/' + (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        if (w->isWindow() || qobject_cast<QDockWidget*>(w))
            text(w->windowTitle(), here);
        text(w->toolTip(), here + QStringLiteral(" (tip)"));
        text(w->statusTip(), here + QStringLiteral(" (status)"));
        if (auto* l = qobject_cast<QLabel*>(w))
            text(l->text(), here);
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text(b->text(), here);
        if (auto* g = qobject_cast<QGroupBox*>(w))
            text(g->title(), here);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            text(e->placeholderText(), here);
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                text(c->itemText(i), here);
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) {
                text(t->tabText(i), here);
                text(t->tabToolTip(i), here);
            }
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model() && !qobject_cast<QHeaderView*>(w)) {
            QAbstractItemModel* model = v->model();
            for (int c = 0; c < model->columnCount(); ++c)
                text(model->headerData(c, Qt::Horizontal).toString(), here + QStringLiteral(" (header)"));
            // The inspector's second column holds the designed components' values.
            const bool values = inspectorView(v);
            int budget = 2000;
            items(model, v->rootIndex(), here, values ? 1 : model->columnCount(), budget);
        }
        if (auto* m = qobject_cast<QMenu*>(w))
            menu(m, here);
        if (auto* bar = qobject_cast<QMenuBar*>(w))
            for (QAction* a : bar->actions())
                action(a, here);
        for (QAction* a : w->actions())
            action(a, here);
        for (QObject* child : w->children())
            if (child->isWidgetType())
                widget(static_cast<QWidget*>(child), here);
    }

    void forget() { m_seen.clear(); }

    static bool inspectorView(const QWidget* w)
    {
        for (const QWidget* p = w; p; p = p->parentWidget())
            if (qobject_cast<const ObjectInspector*>(p) || qobject_cast<const CollectionDialog*>(p))
                return true;
        return false;
    }

private:
    QSet<const QObject*> m_seen;
};

// Answers every question as nobody would (Cancel, No) and reads its texts.
class ReadingPrompter final : public Prompter {
public:
    explicit ReadingPrompter(TextWalk& walk) : m_walk(walk) { }
    int message(const MessageRequest& r) override
    {
        m_walk.text(r.text, QStringLiteral("question"));
        m_walk.text(r.caption, QStringLiteral("question caption"));
        ++questions;
        return safeAnswer(r.buttons);
    }
    bool inputQuery(const QString& caption, const QString& prompt, QString&, bool) override
    {
        m_walk.text(caption, QStringLiteral("input caption"));
        m_walk.text(prompt, QStringLiteral("input prompt"));
        ++questions;
        return false;
    }
    bool openFile(const FileRequest& r, QString&) override { return file(r); }
    bool saveFile(const FileRequest& r, QString&) override { return file(r); }
    bool chooseFolder(const QString& caption, QString&) override
    {
        m_walk.text(caption, QStringLiteral("folder chooser"));
        ++questions;
        return false;
    }
    int questions = 0;

private:
    bool file(const FileRequest& r)
    {
        m_walk.text(r.caption, QStringLiteral("file chooser"));
        m_walk.text(r.filter, QStringLiteral("file chooser filter"));
        ++questions;
        return false;
    }
    TextWalk& m_walk;
};

// Reads every window the environment opens (dialogs, pop-up menus) and closes it at once,
// as a user answering Cancel would.
class WindowReader : public QObject {
public:
    WindowReader(TextWalk& walk, QWidget* mainWindow) : m_walk(walk), m_main(mainWindow)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WindowReader() override { QCoreApplication::instance()->removeEventFilter(this); }

    QStringList seen; // object name or class, and title, of every window read
    // Windows read before they close are also kept as pictures under these names.
    QHash<QString, QString> pictures; // object name -> file

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        // Tool tips are read where they are set.
        if (!w->isWindow() || w == m_main || w->inherits("QTipLabel"))
            return false;
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        seen << name + QStringLiteral(" \"") + w->windowTitle() + u'"';
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            m_walk.menu(menu, QStringLiteral("pop-up"));
            QMetaObject::invokeMethod(menu, "close", Qt::QueuedConnection);
            return false;
        }
        m_walk.widget(w, QStringLiteral("window"));
        if (const QString file = pictures.value(w->objectName()); !file.isEmpty()) {
            w->adjustSize();
            w->grab().save(file);
        }
        if (qobject_cast<QDialog*>(w))
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
        return false;
    }

private:
    TextWalk& m_walk;
    QWidget* m_main;
};

class InterfaceLanguage : public IdeTest {
protected:
    void start(const QString& languageCode)
    {
        {
            SettingsStore store(settingsFile());
            store.write(QStringLiteral("IDE/Language"), languageCode);
            store.flush();
        }
        // Windows the walk opens are closed by it, not reported as stray modal dialogs.
        guard.reset();
        // The sample application, its form with controls of the kinds that have dialogs.
        AppFileBuilder app = sampleApp();
        app.root().add(kx::ITEMID_FORM, QStringLiteral("Goods"))
            .script(QStringLiteral("begin\nend."))
            .form(QByteArrayLiteral("component-text 1\nobject Goods: TKXForm\n  Caption = 'Goods'\n"
                                    "  object Button1: TButton\n    Left = 8\n    Top = 8\n  end\n"
                                    "  object Button2: TButton\n    Left = 8\n    Top = 48\n  end\n"
                                    "  object Memo1: TMemo\n    Left = 100\n    Top = 8\n  end\n"
                                    "  object MainMenu1: TMainMenu\n  end\n"
                                    "  object ActionList1: TActionList\n  end\n"
                                    "end\n"));
        const QString file = write(app);
        form = std::make_unique<TIDEForm>(settingsFile());
        installIdeParts(*form);
        form->StartUp({ file });
        form->resize(1280, 860);
        form->show();
        processEvents();
        root = kx::Projects().count() > 0 ? kx::Projects().at(0) : nullptr;
        ASSERT_TRUE(root);
    }

    QString artifact(const QString& name) const
    {
        QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
        return QStringLiteral(ARTIFACTS_DIR "/") + name;
    }

    void trigger(const QString& name)
    {
        QAction* a = form->findChild<QAction*>(name);
        ASSERT_TRUE(a) << name.toStdString();
        form->updateActions();
        if (a->isEnabled())
            a->trigger();
        processEvents();
    }

    kx::TRootItem* root = nullptr;
};

TEST_F(InterfaceLanguage, EnglishShowsNoCyrillicAnywhere)
{
    TextWalk walk;
    for (const QString& l : availableLanguages())
        walk.allowed.insert(languageName(l)); // the language list names each in itself
    ReadingPrompter reader(walk);
    PrompterScope readerScope(reader);
    start(QStringLiteral("ENU"));
    WindowReader windows(walk, form.get());
    windows.pictures.insert(QStringLiteral("EnvironmentOptions"), artifact(QStringLiteral("ide_options_en.png")));
    windows.pictures.insert(QStringLiteral("NewItemDlg"), artifact(QStringLiteral("ide_new_item_en.png")));
    form->grab().save(artifact(QStringLiteral("ide_main_en.png")));

    // A form in the designer, a unit in the editor, a breakpoint and a watch: the commands
    // that need them are enabled and their windows have rows.
    form->EditItem(root->GetItem(QStringLiteral("Goods")), true);
    form->EditItem(root->GetItem(QStringLiteral("Broken")), false);
    processEvents();
    trigger(QStringLiteral("DebugAddBreakPoint"));
    trigger(QStringLiteral("ProjectCheckAll"));

    // The commands that would end the environment, close the application the walk needs,
    // start the loader, or take components and items away are not carried out; their texts
    // are read with the others.
    const QSet<QString> notRun { QStringLiteral("FileExit"), QStringLiteral("AdminPaste"), QStringLiteral("CloseAll"), QStringLiteral("CloseProject"),
        QStringLiteral("AdminCloseProject"), QStringLiteral("FileClose"), QStringLiteral("CloseItem"),
        QStringLiteral("DebugRun"), QStringLiteral("DebugRunWithoutDebugging"), QStringLiteral("DebugMode"),
        QStringLiteral("DebugReset"), QStringLiteral("DebugTerminate"), QStringLiteral("DebugCauseBreak"),
        QStringLiteral("DebugRefresh"), QStringLiteral("CommonEditCut"), QStringLiteral("CommonEditDelete"),
        QStringLiteral("AdminCut"), QStringLiteral("DeleteItem"), QStringLiteral("FilePrint"),
        QStringLiteral("FilePrintSetup"), QStringLiteral("RenameItem") };
    QStringList names;
    for (QAction* a : form->findChildren<QAction*>())
        if (!a->objectName().isEmpty() && !notRun.contains(a->objectName()) && !names.contains(a->objectName())
            && !a->objectName().startsWith(QLatin1String("Create")))
            names << a->objectName();
    // With each document in front (the designers, the editor): every command, and the
    // pop-up menus of what is on screen.
    const int documents = form->documents()->count();
    for (int tab = 0; tab < documents; ++tab) {
        form->documents()->setCurrentIndex(tab);
        processEvents();
        for (const QString& name : names)
            trigger(name);
        for (QWidget* w : form->findChildren<QWidget*>())
            if (w->contextMenuPolicy() == Qt::CustomContextMenu && w->isVisible())
                QMetaObject::invokeMethod(w, "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
        processEvents();
    }
    // The designer's own dialogs and pop-up menu, with its controls selected, its action-list
    // editor, and the inspector's dialogs of the memo's and the menu's properties.
    DesignerWidget* designer = nullptr;
    for (DesignerWidget* d : form->findChildren<DesignerWidget*>())
        if (d->item() && d->item()->Name == QLatin1String("Goods"))
            designer = d;
    ASSERT_TRUE(designer);
    for (int tab = 0; tab < form->documents()->count(); ++tab)
        if (form->documents()->widget(tab)->isAncestorOf(designer) || form->documents()->widget(tab) == designer)
            form->documents()->setCurrentIndex(tab);
    designer->selectAll();
    processEvents();
    if (auto* overlay = designer->findChild<SurfaceOverlay*>()) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), overlay->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(overlay, &menu);
    }
    designer->alignDialog();
    designer->sizeDialog();
    designer->scaleDialog();
    designer->tabOrderDialog();
    designer->creationOrderDialog();
    vcl::Component* designed = designer->root();
    designer->menuDesigner(designed->findChild<vcl::Component*>(QStringLiteral("MainMenu1")));
    designer->actionListEditor(designed->findChild<vcl::Component*>(QStringLiteral("ActionList1")));
    processEvents();
    if (auto* inspector = form->findChild<ObjectInspector*>()) {
        for (vcl::Component* c : { designed->findChild<vcl::Component*>(QStringLiteral("Memo1")),
                 designed->findChild<vcl::Component*>(QStringLiteral("MainMenu1")), designed }) {
            ASSERT_TRUE(c);
            designer->model()->select(c);
            processEvents();
            PropertyModel* rows = inspector->properties();
            for (int r = 0; r < rows->rowCount(); ++r)
                inspector->openDialog(rows->index(r, 1));
            processEvents();
        }
    }
    // The breakpoint's and the watch's own dialogs, from their lists.
    if (auto* breakpoints = form->findChild<TBPListForm*>(); breakpoints && breakpoints->list()->topLevelItemCount() > 0) {
        breakpoints->list()->setCurrentItem(breakpoints->list()->topLevelItem(0));
        for (QAction* a : breakpoints->actions())
            if (a->objectName() == QLatin1String("Properties"))
                a->trigger();
        processEvents();
    }

    // And what stays on screen: menus, commands, tool windows, documents, the log.
    walk.forget();
    walk.widget(form.get(), QStringLiteral("main window"));
    for (QMenu* m : form->findChildren<QMenu*>())
        walk.menu(m, QStringLiteral("menu"));
    for (QAction* a : form->findChildren<QAction*>())
        walk.action(a, QStringLiteral("command"));

    EXPECT_TRUE(walk.findings.isEmpty()) << walk.findings.size() << " Cyrillic texts:\n"
                                         << walk.findings.join(u'\n').toStdString();
    // The walk reached what it is for.
    const QString windowsSeen = windows.seen.join(u'\n');
    for (const char* expected : { "EnvironmentOptions", "MyAboutBox", "WindowList", "NewItemDlg", "SyntaxSetupForm",
             "ItemPropsForm", "ProjectPropsForm", "ProjectDialogForm", "BPPropForm", "WatchPropForm", "FindDialog",
             "CreationOrderDialog", "AlignDialog", "SizeDialog", "ScaleDialog", "OrderDialog", "MenuDesigner",
             "StringsDialog", "EditorPopupMenu", "ActionListEditor", "PackagesDialog", "QMenu" })
        EXPECT_TRUE(windowsSeen.contains(QLatin1String(expected))) << expected << " was not read; read:\n"
                                                                    << windowsSeen.toStdString();
    EXPECT_GT(reader.questions, 3);
    EXPECT_GT(walk.texts, 500);
    EXPECT_GT(form->messageLog()->count(), 0) << "the syntax check writes its lines";
}

TEST_F(InterfaceLanguage, UkrainianTakesItsTextsFromTheCatalogue)
{
    start(QStringLiteral("UKR"));
    form->grab().save(artifact(QStringLiteral("ide_main_uk.png")));
    EXPECT_EQ(form->toolWindows().find(QStringLiteral("InspectForm"))->windowTitle(), QStringLiteral("Інспектор об'єктів"));
    EXPECT_EQ(form->action(QStringLiteral("FileSave"))->text(), QStringLiteral("&Зберегти"));
    TextWalk walk;
    WindowReader windows(walk, form.get());
    windows.pictures.insert(QStringLiteral("EnvironmentOptions"), artifact(QStringLiteral("ide_options_uk.png")));
    windows.pictures.insert(QStringLiteral("NewItemDlg"), artifact(QStringLiteral("ide_new_item_uk.png")));
    trigger(QStringLiteral("ToolsEnvironment"));
    trigger(QStringLiteral("FileNew"));
    EXPECT_TRUE(windows.seen.join(u'\n').contains(QStringLiteral("Середовище розробки"))) << windows.seen.join(u'\n').toStdString();
}

// Qt's own texts (the standard buttons of every dialog) come from Qt's catalogue of the chosen language.
TEST_F(InterfaceLanguage, QtStandardButtonsFollowTheLanguage)
{
    start(QStringLiteral("UKR"));
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Скасувати"));
}

} // namespace
} // namespace vmo::ide::test
