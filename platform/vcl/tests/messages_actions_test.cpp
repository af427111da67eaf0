// Window messages through the handle table; actions, menu items linked to them and the
// idle update cycle.

#include "platform/vcl/tests/test_app.h"

#include "platform/vcl/messages.h"
#include "platform/vcl/stdctrls.h"

#include <QAction>

using namespace vmo;
using namespace vmo::vcl;

namespace {

// Takes messages from WM_USER upwards and declines the rest by returning false. The result is
// twice wParam, so a sender can see that its own argument made the round trip: 21 comes back as
// 42.
class Listener : public Component {
public:
    using Component::Component;
    std::vector<std::pair<unsigned, int64_t>> seen;
    bool handleMessage(MessageEvent& m) override
    {
        if (m.msg < WM_USER)
            return false;
        seen.emplace_back(m.msg, m.wParam);
        m.result = m.wParam * 2;
        return true;
    }
};

// A number stands for the object: it is the same on every request, is found while the object
// lives, and leads nowhere afterwards.
TEST(Messages, SendAndPostGoThroughTheHandleTable)
{
    // Made without an owner and deleted by hand, since the test needs the number to outlive its
    // object.
    auto* l = new Listener();
    const int h = l->handle();
    EXPECT_GT(h, 0);
    EXPECT_EQ(l->handle(), h);
    EXPECT_EQ(findHandle(h), l);
    EXPECT_EQ(SendMessage(h, WM_USER + 100, 21), 42);
    EXPECT_TRUE(PostMessage(h, WM_USER + 101, 5));
    EXPECT_EQ(l->seen.size(), 1u); // posted: not yet
    // A posted message waits in the queue until this call; a sent one has already been handled
    // when SendMessage returns.
    test::processPosted();
    ASSERT_EQ(l->seen.size(), 2u);
    EXPECT_EQ(l->seen[1].first, WM_USER + 101);
    delete l;
    // A stale handle finds nothing, and a new object never gets the old number.
    EXPECT_EQ(findHandle(h), nullptr);
    // For a stale number sending yields 0 and posting yields false, with no exception in either
    // case.
    EXPECT_EQ(SendMessage(h, WM_USER + 100, 1), 0);
    EXPECT_FALSE(PostMessage(h, WM_USER + 100, 1));
    Listener other;
    EXPECT_NE(other.handle(), h);

    // WM_CLOSE runs a form's close protocol.
    Form form;
    form.show();
    bool asked = false;
    // The handler leaves its bool as it arrives, so nothing refuses the close and the form is
    // hidden.
    form.OnCloseQuery = [&](QObject*&, bool&) { asked = true; };
    SendMessage(form.handle(), WM_CLOSE);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(form.isShowing());
}

TEST(Actions, MenuItemsAndButtonsFollowTheirActionAndTheIdleUpdate)
{
    Form form;
    auto* list = new ActionList(&form);
    auto* save = new Action(&form);
    save->setActionList(list);
    save->setCaption(QStringLiteral("&Save"));
    save->setShortCut(textToShortCut(QStringLiteral("Ctrl+S")));
    int executed = 0;
    save->OnExecute = [&](QObject*&) { ++executed; };
    bool canSave = false;
    // canSave is captured by reference, so flipping it changes nothing until the next idle() runs
    // this handler.
    save->OnUpdate = [&](QObject*& sender) { qobject_cast<Action*>(sender)->setEnabled(canSave); };

    auto* menu = new MainMenu(&form);
    auto* file = new MenuItem(&form);
    file->setCaption(QStringLiteral("&File"));
    menu->items()->add(file);
    auto* item = new MenuItem(&form);
    file->add(item);
    // Caption, shortcut and enabled state come from the action; the item and the button are given
    // none of their own.
    item->setAction(save);
    form.setMenu(menu);
    auto* button = new Button(&form);
    button->setParentControl(&form);
    button->setAction(save);

    EXPECT_EQ(item->caption(), "&Save");
    EXPECT_EQ(item->qaction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(button->text(), "&Save");

    form.show();
    Application::instance()->idle();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    canSave = true;
    Application::instance()->idle();
    EXPECT_TRUE(item->qaction()->isEnabled());
    EXPECT_TRUE(button->isEnabled());

    // Triggering the menu item and clicking the button each run the action once, hence 2.
    item->qaction()->trigger();
    button->click();
    EXPECT_EQ(executed, 2);

    // The list's OnExecute may handle it first.
    list->OnExecute = [&](QObject*& a, bool& handled) { handled = a == save; };
    // The list's handler reports the action as handled, so the action's own OnExecute is skipped
    // and the count stays at 2.
    item->click();
    EXPECT_EQ(executed, 2);

    // A hidden form's actions are not updated.
    form.hide();
    // The action was enabled by the last idle(). Had the hidden form been updated, this false
    // would have disabled it.
    canSave = false;
    Application::instance()->idle();
    EXPECT_TRUE(save->isEnabled());
}

} // namespace
