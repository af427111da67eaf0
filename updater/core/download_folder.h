#pragma once

#include <QString>

namespace vmo::updater {

// Where the updater keeps its downloads: $VELMORA_UPDATE_DOWNLOADS, else "Download/" beside
// the program when that can be written, else $XDG_STATE_HOME/velmora/Download/. Private
// to the user (0700).
QString downloadFolder();

} // namespace vmo::updater
