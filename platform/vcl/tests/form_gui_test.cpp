// Forms on an offscreen screen: the modal and close protocols as tables, key preview,
// MDI children, and a screenshot of a form with the standard controls (kept as a test
// artifact to look at).

#include "platform/vcl/tests/test_app.h"

#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/backing_store_pages.h"
#include "platform/vcl/first_paint.h"
#include "platform/vcl/standard_icons.h"
#include "platform/vcl/listctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stream/component_text.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QApplication>
#include <QBackingStore>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace vmo;
using namespace vmo::vcl;

namespace {

// Runs fn once the modal loop is up.
void whenModal(std::function<void()> fn) { QTimer::singleShot(0, std::move(fn)); }

// Start-up checks say a window is up after its first frame: here the frame of a child that
// covers the whole window. A window that is not shown is never painted: the answer comes at once.
TEST(FirstPaint, CallsBackAfterTheFirstFrameOfTheWindow)
{
    struct Painted : QWidget {
        using QWidget::QWidget;
        bool painted = false;
        void paintEvent(QPaintEvent*) override { painted = true; }
    };
    QWidget window;
    window.resize(200, 100);
    auto* child = new Painted(&window);
    child->setGeometry(0, 0, 200, 100);
    window.show();
    int calls = 0;
    bool paintedFirst = false;
    vcl::afterFirstPaint(&window, [&] {
        ++calls;
        paintedFirst = child->painted;
    });
    QWidget hidden;
    bool hiddenCalled = false;
    vcl::afterFirstPaint(&hidden, [&] { hiddenCalled = true; });
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(hiddenCalled);
    const QDeadlineTimer deadline(5000);
    while (calls == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(paintedFirst);
    EXPECT_TRUE(hiddenCalled);
    // Later frames call nothing again.
    child->update();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

// Filling in a shown window's backing store sizes it to the window and makes every page of
// it resident before the first frame; what is painted then is unchanged. A hidden window is
// left alone.
TEST(BackingStorePages, AShownWindowsPagesAreThereBeforeItsFirstFrame)
{
    QWidget hidden;
    hidden.resize(300, 200);
    vcl::fillBackingStorePages(&hidden);
    EXPECT_EQ(hidden.backingStore(), nullptr);

    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(10, 120, 200));
    window.setPalette(palette);
    window.resize(640, 480);
    window.show();
    vcl::fillBackingStorePages(&window);
    QBackingStore* store = window.backingStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->size(), window.size());
    QPaintDevice* device = store->paintDevice();
    ASSERT_EQ(device->devType(), int(QInternal::Image));
    const auto* image = static_cast<const QImage*>(device);
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The whole pages of the image (those it shares with its neighbours fault as before).
    const auto first = (reinterpret_cast<uintptr_t>(image->constBits()) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(image->constBits()) + uintptr_t(image->sizeInBytes())) & ~(page - 1);
    std::vector<unsigned char> resident((end - first) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), end - first, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) == 0; }), 0);

    bool painted = false;
    vcl::afterFirstPaint(&window, [&] { painted = true; });
    const QDeadlineTimer deadline(5000);
    while (!painted && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(painted);
    EXPECT_EQ(store->size(), window.size());
    EXPECT_EQ(window.grab().toImage().pixelColor(320, 240), QColor(10, 120, 200));
}

// The style's icons, read when first drawn: the same pictures as the style's own, in every
// mode and size.
TEST(StandardIcons, DrawWhatTheStyleDraws)
{
    QStyle* style = QApplication::style();
    for (const QStyle::StandardPixmap which : { QStyle::SP_DirIcon, QStyle::SP_DialogSaveButton, QStyle::SP_MediaPlay })
        for (const QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled })
            for (const int size : { 16, 32 }) {
                const QIcon ours = vcl::standardIcon(which);
                EXPECT_FALSE(ours.isNull());
                EXPECT_EQ(ours.pixmap(size, mode).toImage(), style->standardIcon(which).pixmap(size, mode).toImage())
                    << int(which) << " mode " << int(mode) << " size " << size;
            }
    // Whether an icon is empty is answered without making it; a kind the style has no picture
    // of says so once it was drawn.
    for (int which = 0; which <= int(QStyle::SP_LineEditClearButton); ++which) {
        const QIcon ours = vcl::standardIcon(QStyle::StandardPixmap(which));
        if (style->standardIcon(QStyle::StandardPixmap(which)).isNull()) {
            (void)ours.pixmap(16);
            EXPECT_TRUE(ours.isNull()) << which;
        } else {
            EXPECT_FALSE(ours.isNull()) << which;
        }
    }
}

// With a maker alive, the icons asked for are made on its thread while this one goes on;
// drawing one before or while it is made gives the style's picture all the same.
TEST(StandardIcons, AMakerMakesTheIconsAskedFor)
{
    QStyle* style = QApplication::style();
    const QStyle::StandardPixmap kinds[] = { QStyle::SP_ArrowUp, QStyle::SP_ArrowDown, QStyle::SP_ArrowLeft,
        QStyle::SP_ArrowRight, QStyle::SP_FileDialogNewFolder, QStyle::SP_DialogHelpButton, QStyle::SP_DriveHDIcon,
        QStyle::SP_BrowserStop };
    for (int round = 0; round < 2; ++round) {
        const vcl::StandardIconMaker maker;
        std::vector<QIcon> icons;
        for (const QStyle::StandardPixmap which : kinds)
            icons.push_back(vcl::standardIcon(which));
        // The first at once (likely before the maker had it), the rest in turn.
        for (size_t i = 0; i < icons.size(); ++i)
            EXPECT_EQ(icons[i].pixmap(16).toImage(), style->standardIcon(kinds[i]).pixmap(16).toImage())
                << "round " << round << " kind " << int(kinds[i]);
    }
}

TEST(FormProtocol, ShowModalAsksCloseQueryAndOnClose)
{
    struct Case {
        const char* name;
        bool canCloseFirst;  // OnCloseQuery's answer to the first request
        int actionFirst;     // OnClose's action for the first request (when asked)
        int expectedResult;
        int expectedQueries; // the second request always succeeds
        bool freed;
    } cases[] = {
        { "accepted", true, caHide, mrOk, 1, false },
        { "refused by CloseQuery", false, caHide, mrOk, 2, false },
        { "refused by OnClose caNone", true, caNone, mrOk, 2, false },
        { "freed on close", true, caFree, mrOk, 1, true },
        { "minimise counts as hide", true, caMinimize, mrOk, 1, false },
    };
    for (const Case& c : cases) {
        QPointer<Form> form = new Form(Application::instance());
        int queries = 0, requests = 0;
        form->OnCloseQuery = [&](QObject*&, bool& canClose) {
            ++queries;
            if (queries == 1)
                canClose = c.canCloseFirst;
        };
        form->OnClose = [&](QObject*&, int& action) {
            if (queries == 1)
                action = c.actionFirst;
        };
        // ModalResult 1 is asked for; a refusal resets it and the loop goes on.
        std::function<void()> request = [&] {
            ++requests;
            if (!form)
                return;
            form->setModalResult(mrOk);
            if (requests < 3)
                QTimer::singleShot(0, [&] {
                    if (form && form->isModal()) {
                        EXPECT_EQ(form->modalResult(), mrNone) << c.name; // reset by the refusal
                        request();
                    }
                });
        };
        whenModal(request);
        const int result = form->showModal();
        EXPECT_EQ(result, c.expectedResult) << c.name;
        EXPECT_EQ(queries, c.expectedQueries) << c.name;
        test::processPosted();
        EXPECT_EQ(form.isNull(), c.freed) << c.name;
        if (form) {
            EXPECT_FALSE(form->isShowing()) << c.name;
            EXPECT_THROW(([&] { form->show(); form->showModal(); })(), rtti::Error) << "visible forms cannot go modal";
            delete form.data();
        }
    }
}

TEST(FormProtocol, CloseActsOnTheAction)
{
    struct Case {
        int action;
        bool canClose;
        bool mainForm;
        bool showing;
        bool freed;
        bool minimized;
        bool terminated;
    } cases[] = {
        { caHide, true, false, false, false, false, false },
        { caNone, true, false, true, false, false, false },
        { caFree, true, false, false, true, false, false },
        { caMinimize, true, false, true, false, true, false },
        { caHide, false, false, true, false, false, false },
        { caHide, true, true, true, false, false, true },
    };
    Application* app = Application::instance();
    for (const Case& c : cases) {
        QPointer<Form> form = new Form(app);
        form->show();
        if (c.mainForm)
            app->setMainForm(form);
        form->OnCloseQuery = [&](QObject*&, bool& can) { can = c.canClose; };
        form->OnClose = [&](QObject*&, int& action) {
            EXPECT_EQ(action, caHide); // the default of a normal form
            action = c.action;
        };
        form->close();
        test::processPosted();
        EXPECT_EQ(form.isNull(), c.freed) << c.action;
        if (form) {
            EXPECT_EQ(form->isShowing(), c.showing) << c.action;
            EXPECT_EQ(form->windowState() == wsMinimized, c.minimized) << c.action;
        }
        EXPECT_EQ(app->terminated(), c.terminated) << c.action;
        app->resetTerminated();
        app->setMainForm(nullptr);
        delete form.data();
    }
}

TEST(FormProtocol, ButtonsSetModalResultAndTerminateEndsModalLoops)
{
    Form form;
    auto* ok = new Button(&form);
    ok->setParentControl(&form);
    ok->setModalResult(mrOk);
    int clicks = 0;
    ok->OnClick = [&](QObject*&) { ++clicks; };
    whenModal([&] { ok->click(); });
    EXPECT_EQ(form.showModal(), mrOk);
    EXPECT_EQ(clicks, 1);

    whenModal([] { Application::instance()->terminate(); });
    EXPECT_EQ(form.showModal(), mrCancel);
    Application::instance()->resetTerminated();

    // Run returns at once without a main form.
    Application::instance()->setMainForm(nullptr);
    Application::instance()->run();
}

TEST(FormProtocol, KeyPreviewSeesKeysFirstAndMayEatThem)
{
    Form form;
    form.setKeyPreview(true);
    auto* edit = new Edit(&form);
    edit->setParentControl(&form);
    form.show();
    QStringList seen;
    form.OnKeyPress = [&](QObject*&, QChar& key) {
        seen << QStringLiteral("form %1").arg(key);
        if (key == u'x')
            key = QChar();      // eaten
        else if (key == u'a')
            key = u'b';         // replaced
    };
    edit->OnKeyPress = [&](QObject*&, QChar& key) { seen << QStringLiteral("edit %1").arg(key); };
    for (const char* k : { "a", "x", "c" }) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(k));
        QCoreApplication::sendEvent(edit->lineEdit(), &press);
    }
    EXPECT_EQ(seen, QStringList({ "form a", "edit b", "form x", "form c", "edit c" }));
    EXPECT_EQ(edit->text(), "bc");
}

TEST(FormProtocol, MdiChildrenLiveInTheMainFormsArea)
{
    Application* app = Application::instance();
    QPointer<Form> main = new Form(app);
    main->setFormStyle(fsMDIForm);
    app->setMainForm(main);
    main->show();
    QPointer<Form> child = new Form(app);
    child->setFormStyle(fsMDIChild);
    EXPECT_FALSE(child->isShowing()); // the style alone shows nothing
    child->setText(QStringLiteral("Child"));
    child->show();
    EXPECT_EQ(main->mdiChildCount(), 1);
    EXPECT_EQ(main->mdiChild(0), child);
    // Closing an MDI child minimises it unless its handler says otherwise.
    child->OnClose = [](QObject*&, int& action) { action = caFree; };
    child->close();
    test::processPosted();
    EXPECT_TRUE(child.isNull());
    EXPECT_EQ(main->mdiChildCount(), 0);
    app->setMainForm(nullptr);
    delete main.data();

    Form orphan;
    orphan.setFormStyle(fsMDIChild);
    EXPECT_THROW(orphan.show(), rtti::Error); // no MDI form to live in
}

struct FakeFiles : FileDialogProvider {
    FileDialogRequest last;
    bool choose(const FileDialogRequest& r, QStringList& files, int& index) override
    {
        last = r;
        files = { QStringLiteral("/tmp/chosen.txt") };
        index = 1;
        return true;
    }
};

TEST(Dialogs, OpenDialogAsksItsProvider)
{
    FakeFiles fake;
    setFileDialogProvider(&fake);
    OpenDialog d;
    d.setFilter(QStringLiteral("Text|*.txt;*.log|All|*.*"));
    d.setOptions(ofFileMustExist);
    EXPECT_TRUE(d.execute());
    setFileDialogProvider(nullptr);
    EXPECT_EQ(fake.last.filter, "Text (*.txt *.log);;All (*.*)");
    EXPECT_TRUE(fake.last.fileMustExist);
    EXPECT_EQ(d.fileName(), "/tmp/chosen.txt");
    EXPECT_EQ(d.filterIndex(), 2);
}

TEST(Menus, ADashCaptionIsASeparatorLine)
{
    std::unique_ptr<Component> root(createFromStream("component-text 1\n"
                                                     "object F: TForm\n"
                                                     "  object Popup: TPopupMenu\n"
                                                     "    object Open1: TMenuItem\n      Caption = 'Open'\n    end\n"
                                                     "    object N1: TMenuItem\n      Caption = '-'\n    end\n"
                                                     "    object Exit1: TMenuItem\n      Caption = 'Exit'\n    end\n"
                                                     "  end\n"
                                                     "end\n",
        nullptr));
    auto* popup = root->comp<PopupMenu>(QStringLiteral("Popup"));
    ASSERT_TRUE(popup);
    auto* line = root->comp<MenuItem>(QStringLiteral("N1"));
    EXPECT_EQ(line->caption(), "-"); // scripts still read the caption
    ASSERT_EQ(popup->qmenu()->actions().size(), 3);
    QAction* shown = popup->qmenu()->actions().at(1);
    EXPECT_TRUE(shown->isSeparator());
    EXPECT_TRUE(shown->text().isEmpty()) << shown->text().toStdString(); // a styled separator draws its text
    // Back to an item when the caption changes.
    line->setCaption(QStringLiteral("Save"));
    EXPECT_FALSE(shown->isSeparator());
    EXPECT_EQ(shown->text(), "Save");
    line->setCaption(QStringLiteral("-"));
    const QString dir = QStringLiteral(VCL_ARTIFACT_DIR);
    QDir().mkpath(dir);
    popup->qmenu()->adjustSize();
    EXPECT_TRUE(popup->qmenu()->grab().save(dir + QStringLiteral("/vcl_menu_separator.png")));
}

TEST(DesignState, TheDesignerShowsWhatRunningFormsHideAndLaysItOut)
{
    std::unique_ptr<Form> form(new Form);
    form->setDesigning(true);
    readComponent("component-text 1\nobject F: TForm\n  Left = 100\n  Top = 50\n  Width = 300\n  Height = 200\n"
                  "  object P: TPanel\n    Width = 120\n    Height = 80\n"
                  "    object Inner: TPanel\n      Align = alClient\n    end\n"
                  "  end\n"
                  "  object Hidden: TButton\n    Visible = False\n  end\n"
                  "end\n",
                  form.get());
    QWidget host;
    form->embedInDesigner(&host);
    EXPECT_TRUE(form->embeddedInDesigner());
    EXPECT_FALSE(form->widget()->isWindow());
    // The window position is kept apart from where the designer shows the form.
    EXPECT_EQ(form->left(), 100);
    form->setBounds(200, 80, 320, 240);
    EXPECT_EQ(QPoint(form->left(), form->top()), QPoint(200, 80));
    EXPECT_EQ(form->widget()->pos(), QPoint(0, 0));
    EXPECT_EQ(form->width(), 320);
    host.resize(400, 300);
    host.show();
    test::processPosted();
    // Invisible controls stay in sight; the flag is what is stored.
    auto* hidden = form->comp<Control>(QStringLiteral("Hidden"));
    EXPECT_TRUE(hidden->widget()->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    // Aligned children follow their parent's size in the designer too.
    auto* panel = form->comp<Control>(QStringLiteral("P"));
    auto* inner = form->comp<Control>(QStringLiteral("Inner"));
    const QSize before(inner->width(), inner->height());
    panel->setBounds(0, 0, 200, 150);
    test::processPosted();
    EXPECT_EQ(QSize(inner->width(), inner->height()), before + QSize(80, 70));
    form->embedInDesigner(nullptr);
    EXPECT_TRUE(form->widget()->isWindow());
    EXPECT_EQ(form->widget()->pos(), QPoint(200, 80));
}

TEST(Screenshot, StandardControlsRenderOffscreen)
{
    QFile f(QStringLiteral(VCL_TEST_DATA_DIR "/controls_form.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::unique_ptr<Component> root(createFromStream(f.readAll(), nullptr));
    auto* form = qobject_cast<Form*>(root.get());
    ASSERT_TRUE(form);
    auto* tree = form->comp<TreeView>(QStringLiteral("Tree"));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->items()->count(), 4);
    tree->fullExpand();
    form->show();
    test::processPosted();
    const QImage shot = form->widget()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), form->width());
    // Not one flat colour: the controls were painted.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
    const QString dir = QStringLiteral(VCL_ARTIFACT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/vcl_standard_controls.png")));
    form->hide();
}

} // namespace
