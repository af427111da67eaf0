#pragma once
// The Windows calls scripts use, with their Linux meaning. Windows are the handles of the
// process's own handle table (Handle of forms and controls), never addresses:
//   SendMessage (A, W): the form messages 1124-1126, WM_CLOSE and WM_SETREDRAW to forms and
//     controls, and the edit requests EM_UNDO, EM_CANUNDO, EM_LINEINDEX, EM_EXLINEFROMCHAR
//     to line and multi-line edits. Any other message, and any handle not in the table,
//     answers 0: script integers are never taken for pointers (WM_SETTEXT, WM_COPYDATA ...).
//   GetFontNames: the font families of the font database, appended to a string list.
//   LOCKWINDOWUPDATE: one window at a time stops drawing; handle 0 lets it draw again.
//   GetKeyboardLayout: the input language as a Windows layout (language id in both words);
//     the thread id is ignored, there is one input method per process.

#include <QLocale>
#include <QStringList>

#include <cstdint>

namespace vmo::templates {

constexpr unsigned EM_LINEINDEX = 187;
constexpr unsigned EM_CANUNDO = 198;
constexpr unsigned EM_UNDO = 199;
constexpr unsigned EM_EXLINEFROMCHAR = 1078;
constexpr unsigned WM_SETREDRAW = 0x000B;
constexpr int HELP_CONTENTS = 3;
constexpr int HELP_HELPONHELP = 4;
constexpr int HELP_PARTIALKEY = 261;

int64_t scriptSendMessage(int64_t handle, int64_t msg, int64_t wParam, int64_t lParam);
// Family names without the foundry, at most 31 characters, in the font database's order.
QStringList screenFontNames();
// False when another window is locked already (or the handle names none).
bool lockWindowUpdate(int64_t handle);
uint32_t keyboardLayoutOf(const QLocale& locale);
uint32_t currentKeyboardLayout();

} // namespace vmo::templates
