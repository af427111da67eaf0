/*
 * Gives scripts a few window calls by acting on Qt widgets. A script's number is range-checked,
 * looked up in the handle table and turned into a widget; edit requests go one step further, to
 * the text editor inside it. Requests that cannot be met answer with 0 or false. The only state
 * kept between calls is the window whose drawing is locked. The calls, their constants and the
 * Handle property reach the script registry through a unit initialization queued when the
 * program's statics are built.
 */
#include "templates/winapi/win_calls.h"

#include "framework/project/form_classes.h"
#include "framework/run/kx_form.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/control.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/strings.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextEdit>

#include <limits>

namespace vmo::templates {

namespace {

Q_LOGGING_CATEGORY(lcWinCalls, "velmora.wincalls")

QWidget* handleWidget(QObject* o)
{
    // A control answers with the widget it wraps, which is what the later steps work on; other
    // objects count only if they are widgets themselves. A null object gives null.
    if (auto* c = qobject_cast<vcl::Control*>(o))
        return c->widget();
    return qobject_cast<QWidget*>(o);
}

// The text editor inside a control: the widget itself, its focus proxy, or its only editor.
QWidget* handleEditor(QWidget* w)
{
    // Tests for null as well, because a widget without a focus proxy returns null for it.
    auto isEditor = [](QWidget* x) {
        return x && (qobject_cast<QLineEdit*>(x) || qobject_cast<QPlainTextEdit*>(x) || qobject_cast<QTextEdit*>(x));
    };
    if (!w)
        return nullptr;
    if (isEditor(w))
        return w;
    if (isEditor(w->focusProxy()))
        return w->focusProxy();
    // The whole subtree is searched, multi-line editors before line edits, so a control containing
    // both answers as a multi-line one.
    if (auto* e = w->findChild<QPlainTextEdit*>())
        return e;
    if (auto* e = w->findChild<QTextEdit*>())
        return e;
    return w->findChild<QLineEdit*>();
}

// Null for a line edit, which the message code uses to tell the single-line case from the others.
QTextDocument* editorDocument(QWidget* e)
{
    if (auto* p = qobject_cast<QPlainTextEdit*>(e))
        return p->document();
    if (auto* t = qobject_cast<QTextEdit*>(e))
        return t->document();
    return nullptr;
}

int editorCaret(QWidget* e)
{
    if (auto* p = qobject_cast<QPlainTextEdit*>(e))
        return p->textCursor().position();
    if (auto* t = qobject_cast<QTextEdit*>(e))
        return t->textCursor().position();
    if (auto* l = qobject_cast<QLineEdit*>(e))
        return l->cursorPosition();
    return 0;
}

// The widget must come from handleEditor: when it has no document it is taken to be a line edit
// and used without a further check.
int64_t answerEditMessage(QWidget* e, unsigned msg, int64_t wParam, int64_t lParam)
{
    QTextDocument* doc = editorDocument(e);
    auto* line = qobject_cast<QLineEdit*>(e);
    switch (msg) {
    case EM_CANUNDO:
        return doc ? doc->isUndoAvailable() : line->isUndoAvailable();
    case EM_UNDO:
        // Answers 0 when there is nothing to undo and 1 after undoing, so the script can tell the
        // two apart.
        if (doc ? !doc->isUndoAvailable() : !line->isUndoAvailable())
            return 0;
        if (auto* p = qobject_cast<QPlainTextEdit*>(e))
            p->undo();
        else if (auto* t = qobject_cast<QTextEdit*>(e))
            t->undo();
        else
            line->undo();
        return 1;
    case EM_LINEINDEX: {
        // The first character of the line (-1: the caret's line); -1 past the last line.
        if (!doc)
            return wParam == 0 || wParam == -1 ? 0 : -1;
        const QTextBlock block = wParam == -1 ? doc->findBlock(editorCaret(e)) : doc->findBlockByNumber(int(std::clamp<int64_t>(wParam, -2, INT32_MAX)));
        return block.isValid() ? block.position() : -1;
    }
    case EM_EXLINEFROMCHAR: {
        // The line holding the character (-1: the caret's); past the end, the last line.
        if (!doc)
            return 0;
        const int64_t at = lParam == -1 ? editorCaret(e) : std::clamp<int64_t>(lParam, 0, std::max(0, doc->characterCount() - 1));
        return doc->findBlock(int(at)).blockNumber();
    }
    default: return 0;
    }
}

// The pointer becomes null by itself when the widget is destroyed, so a window that is closed
// while locked does not block later locks.
QPointer<QWidget>& lockedUpdateWindow()
{
    static QPointer<QWidget> w;
    return w;
}

} // namespace

int64_t scriptSendMessage(int64_t handle, int64_t msg, int64_t wParam, int64_t lParam)
{
    // Checked before narrowing: 4294967297 cut to 32 bits would become 1 and could name a real
    // window. The same holds for the message number.
    if (handle <= 0 || handle > std::numeric_limits<int>::max() || msg < 0 || msg > std::numeric_limits<unsigned>::max())
        return 0;
    QObject* target = vcl::findHandle(int(handle));
    if (!target)
        return 0;
    const auto m = unsigned(msg);
    switch (m) {
    case kx::SX_LOADRESOURCE:
    case kx::SX_REFRESHDATA:
    case kx::SX_CLOSEAPPLICATION:
    case vcl::WM_CLOSE:
        return vcl::SendMessage(int(handle), m, wParam, lParam);
    // Turning drawing on again also asks for a repaint, so what changed in the meantime becomes
    // visible. The answer is 0 in both cases.
    case WM_SETREDRAW:
        if (QWidget* w = handleWidget(target)) {
            w->setUpdatesEnabled(wParam != 0);
            if (wParam != 0)
                w->update();
        }
        return 0;
    case EM_UNDO:
    case EM_CANUNDO:
    case EM_LINEINDEX:
    case EM_EXLINEFROMCHAR:
        if (QWidget* e = handleEditor(handleWidget(target)))
            return answerEditMessage(e, m, wParam, lParam);
        return 0;
    default:
        // Other messages may carry pointers in their parameters; a script's integers are
        // never taken for one.
        qCDebug(lcWinCalls) << "SendMessage: message" << msg << "is not passed on";
        return 0;
    }
}

QStringList screenFontNames()
{
    QStringList names;
    for (QString family : QFontDatabase::families()) {
        // Cuts "Name [Foundry]" to "Name". Names that become equal this way are not merged, so the
        // list may hold repeats.
        const qsizetype foundry = family.indexOf(QLatin1String(" ["));
        if (foundry > 0)
            family.truncate(foundry);
        family.truncate(31);
        names << family;
    }
    return names;
}

bool lockWindowUpdate(int64_t handle)
{
    QPointer<QWidget>& locked = lockedUpdateWindow();
    if (handle == 0) {
        // Nothing is locked, or the locked window has been destroyed since: there is nothing to
        // release.
        if (!locked)
            return false;
        locked->setUpdatesEnabled(true);
        locked->update();
        locked = nullptr;
        return true;
    }
    // A second lock is refused even for the window that already holds it, so one call with 0 is
    // enough to release.
    if (locked)
        return false;
    QWidget* w = handle > 0 && handle <= std::numeric_limits<int>::max() ? handleWidget(vcl::findHandle(int(handle))) : nullptr;
    if (!w)
        return false;
    w->setUpdatesEnabled(false);
    locked = w;
    return true;
}

uint32_t keyboardLayoutOf(const QLocale& locale)
{
    struct Entry {
        QLocale::Language language;
        uint16_t id;
    };
    static const Entry ids[] = {
        { QLocale::Russian, 0x0419 },   { QLocale::Ukrainian, 0x0422 }, { QLocale::Hungarian, 0x040E },
        { QLocale::German, 0x0407 },    { QLocale::French, 0x040C },    { QLocale::Polish, 0x0415 },
        { QLocale::Belarusian, 0x0423 }, { QLocale::Kazakh, 0x043F },   { QLocale::Czech, 0x0405 },
        { QLocale::Slovak, 0x041B },    { QLocale::Romanian, 0x0418 },  { QLocale::Bulgarian, 0x0402 },
        { QLocale::Italian, 0x0410 },   { QLocale::Spanish, 0x0C0A },
    };
    // The default stands when the loop below finds no entry for the language. English has no entry
    // there, so the United Kingdom id set next is kept.
    uint16_t id = 0x0409; // English (United States), also for C and unknown languages
    if (locale.language() == QLocale::English && locale.territory() == QLocale::UnitedKingdom)
        id = 0x0809;
    for (const Entry& e : ids)
        if (e.language == locale.language())
            id = e.id;
    // The shift binds tighter than the "or": Russian, 0x0419, gives 0x04190419.
    return uint32_t(id) << 16 | id;
}

uint32_t currentKeyboardLayout()
{
    // The program's default locale answers unless a GUI application has an input method with a
    // locale other than C, which is taken to say nothing about the language.
    QLocale locale;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QInputMethod* im = app->inputMethod(); im && im->locale() != QLocale::c())
            locale = im->locale();
    return keyboardLayoutOf(locale);
}

namespace {

void registerWindowsCalls()
{
    const QString sendType = QStringLiteral("(HWND: Integer; Msg: Cardinal; WParam, LParam: Integer): Integer");
    // One handler serves all three names, since no message passed on here depends on the A or W
    // form.
    auto send = [](rtti::CallArgs& a) {
        return Variant(int64_t(scriptSendMessage(a[0].toInt64(), a[1].toInt64(), a[2].toInt64(), a[3].toInt64())));
    };
    rtti::RegisterProc(QStringLiteral("SendMessageA"), sendType, send);
    rtti::RegisterProc(QStringLiteral("SendMessageW"), sendType, send);
    rtti::RegisterProc(QStringLiteral("SendMessage"), sendType, send);
    rtti::RegisterProc(QStringLiteral("GetFontNames"), QStringLiteral("(List: TStrings)"), [](rtti::CallArgs& a) {
        // Anything but a string list raises a script error. The names are added after what the
        // list already holds; it is not cleared.
        auto* list = qobject_cast<vcl::Strings*>(rtti::VarToObject(a[0]));
        if (!list)
            throw rtti::Error(QStringLiteral("GetFontNames needs a string list"));
        for (const QString& name : screenFontNames())
            list->add(name);
        return Variant();
    });
    rtti::RegisterProc(QStringLiteral("LOCKWINDOWUPDATE"), QStringLiteral("(HWND: Integer): Boolean"),
                       [](rtti::CallArgs& a) { return Variant(lockWindowUpdate(a[0].toInt64())); });
    rtti::RegisterProc(QStringLiteral("GetKeyboardLayout"), QStringLiteral("(ThreadId: Cardinal): Cardinal"),
                       [](rtti::CallArgs&) { return Variant(int64_t(currentKeyboardLayout())); });
    const std::pair<const char*, int> constants[] = {
        { "EM_UNDO", int(EM_UNDO) },          { "EM_CANUNDO", int(EM_CANUNDO) }, { "EM_EXLINEFROMCHAR", int(EM_EXLINEFROMCHAR) },
        { "EM_LINEINDEX", int(EM_LINEINDEX) }, { "HELP_CONTENTS", HELP_CONTENTS }, { "HELP_PARTIALKEY", HELP_PARTIALKEY },
        { "HELP_HELPONHELP", HELP_HELPONHELP },
    };
    for (const auto& [name, value] : constants)
        rtti::RegisterConst(QString::fromLatin1(name), Variant(value));
    // Every control has a window handle for these calls (forms and data modules have theirs).
    rtti::ClassBinding<vcl::Control>::extend(QStringLiteral("TControl"))
        .property("Handle", [](vcl::Control* c) { return c->handle(); })
        .unpublished();
}

// Building this static only queues the registration, which runs when the units are initialized.
// The comma expression supplies a value so that the call can stand in an initializer.
[[maybe_unused]] const bool winCallsRegistered = (kx::AddUnitInitialization(&registerWindowsCalls), true);

} // namespace

} // namespace vmo::templates
