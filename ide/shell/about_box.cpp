/*
 * Builds the whole dialog in its constructor, as one column of title, version, edition, optional
 * link and OK button. Nothing is refreshed later, and the widgets are children of the dialog, so
 * they go with it.
 */
#include "ide/shell/about_box.h"

#include "framework/project/kx_app.h"

#include "platform/base/paths.h"
#include "platform/base/version_info.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vmo::ide {

AboutBox::AboutBox(const QUrl& aboutUrl, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MyAboutBox"));
    setWindowTitle(tr("О программе"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<b>VelmoraIDE</b>"), this));
    // The version comes from the running executable's own file. When it can't be read as valid,
    // the label stays in its row with no text.
    const VersionInfo info = VersionInfo::fromFile(Paths::executableFile());
    layout->addWidget(new QLabel(info.isValid() ? info.stringValue(QStringLiteral("FileVersion")) : QString(), this));
    auto* edition = new QLabel(kx::SEdition.trimmed(), this);
    edition->setObjectName(QStringLiteral("EditionLabel"));
    layout->addWidget(edition);
    if (aboutUrl.isValid() && (aboutUrl.scheme() == QLatin1String("https") || aboutUrl.scheme() == QLatin1String("http"))) {
        // The address fills both the attribute and the visible text, so it is escaped: a quote in
        // it can't end the attribute.
        auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(aboutUrl.toString().toHtmlEscaped()), this);
        link->setOpenExternalLinks(true);
        layout->addWidget(link);
    }
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(ok);
}

} // namespace vmo::ide
