#pragma once
// The progress window's contents as the operations drive them ("Зачекайте"): a caption
// label, a bar and a memo whose newest line is on top. The window itself is the UI's.

#include <QString>
#include <QStringList>

namespace vmo::fiscal {

struct ProgressState {
    QString label;
    int maximum = 0;
    int position = 0;
    QStringList memo; // newest first
    bool visible = false;

    // Mode 0 start, 1 step, 2 end; any other mode changes nothing (answers false).
    bool apply(int mode, int position, const QString& text, const QString& caption);
};

} // namespace vmo::fiscal
