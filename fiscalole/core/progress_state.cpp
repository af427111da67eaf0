/*
 * Turns a mode number and its arguments into the label, bar position, memo and visibility of a
 * progress display, with a fixed waiting text in place of an empty caption.
 */
#include "fiscalole/core/progress_state.h"

namespace vmo::fiscal {

namespace {
QString labelFor(const QString& caption)
{
    return caption.isEmpty() ? QStringLiteral("Зачекайте...") : caption;
}
} // namespace

bool ProgressState::apply(int mode, int pos, const QString& text, const QString& caption)
{
    switch (mode) {
    case 0:
        memo.clear();
        maximum = pos;
        position = 0;
        label = labelFor(caption);
        if (!text.trimmed().isEmpty())
            memo.prepend(text);
        visible = true;
        return true;
    case 1:
        position = pos;
        // Blank text adds no memo line, though the bar and label still change.
        if (!text.trimmed().isEmpty())
            memo.prepend(text);
        label = labelFor(caption);
        visible = true;
        return true;
    case 2:
        memo.clear();
        position = 0;
        label = labelFor(caption);
        // maximum keeps its value until the next start.
        visible = false;
        return true;
    default:
        return false;
    }
}

} // namespace vmo::fiscal
