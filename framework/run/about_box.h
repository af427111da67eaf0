#pragma once
// The splash screen and about box of an application (PrAbout). An application may keep its
// own layout of the box in its root's component stream "ABOUT"; the product, version and
// company texts come from the root's meta values ("ProductName", "Version", "Company",
// "ReleaseYear"). Labels are looked up by name after a stored layout is read, so a layout
// without one of them only leaves that text out.

#include "platform/vcl/form.h"

#include <QPointer>

namespace vmo::kx {

class TProjectItem;

class TAboutBox : public vcl::Form {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAboutBox(QObject* owner = nullptr);
    ~TAboutBox() override;
};

// The box most recently made by ShowAppSplash or ShowAppAbout while it lives.
TAboutBox* AboutBox();

// A new box owned by the application object, with the root's layout and texts (null root:
// the built-in layout and texts).
TAboutBox* CreateAppAbout(TProjectItem* root);
// Shows the box without a border and without waiting; hides its button panel.
void ShowAppSplash(TProjectItem* root);
// Shows the box modally; it is freed when it closes.
void ShowAppAbout(TProjectItem* root);
// Closes the splash (the box AboutBox refers to), when there is one.
void HideAppSplash();

void registerAboutBoxClass();

} // namespace vmo::kx
