#pragma once
// The program's icon (the loader's windows, its tray icon, the desktop entry) and the logo
// of the about box, drawn rather than shipped as files. Works without a GUI application.

#include <QByteArray>
#include <QIcon>
#include <QImage>

namespace vmo::kx {

QImage applicationIconImage(int size);
QByteArray applicationIconPng(int size);
// The icon drawn at whatever size it is asked for, when it is asked for (nothing is drawn
// at start-up). Needs a GUI application.
QIcon applicationIcon();

} // namespace vmo::kx
