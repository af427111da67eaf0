#pragma once
// Help > About: the environment's name, its file version, the edition and, when the
// installation names one, a link to its web page.

#include <QDialog>
#include <QUrl>

namespace vmo::ide {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // The link is shown only for an http(s) address: a setting must not open local files.
    AboutBox(const QUrl& aboutUrl, QWidget* parent = nullptr);
};

} // namespace vmo::ide
