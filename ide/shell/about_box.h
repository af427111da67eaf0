#pragma once
// Help > About: the environment's name, its file version, the edition and, when the
// installation names one, a link to its web page.

#include "ide/core/ide_language.h"

#include <QDialog>
#include <QUrl>

namespace vmo::ide {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // The link is shown only for an http(s) address: a setting must not open local files.
    AboutBox(IdeLanguage language, const QUrl& aboutUrl, QWidget* parent = nullptr);
};

} // namespace vmo::ide
