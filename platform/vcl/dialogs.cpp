/*
 * Turns the settings of an open or save dialog into a request, hands it to the current provider
 * and writes the answer back. The provider is a global pointer that starts at the Qt dialog and is
 * read at each execute(). Filter indexes are 1-based in the component and 0-based in the request.
 */
#include "platform/vcl/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace vmo::vcl {

namespace {
class QtFileDialogs : public FileDialogProvider {
public:
    bool choose(const FileDialogRequest& r, QStringList& files, int& filterIndex) override
    {
        QFileDialog d(nullptr, r.title, r.initialDir, r.filter);
        d.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving outranks multiSelect, and multiSelect outranks fileMustExist.
        d.setFileMode(r.save ? QFileDialog::AnyFile : r.multiSelect ? QFileDialog::ExistingFiles
                                                      : r.fileMustExist ? QFileDialog::ExistingFile
                                                                        : QFileDialog::AnyFile);
        d.setOption(QFileDialog::DontConfirmOverwrite, !r.overwritePrompt);
        d.setDefaultSuffix(r.defaultExt);
        const QStringList filters = r.filter.split(QLatin1String(";;"), Qt::SkipEmptyParts);
        if (r.filterIndex >= 0 && r.filterIndex < filters.size())
            d.selectNameFilter(filters[r.filterIndex]);
        if (!r.fileName.isEmpty())
            d.selectFile(r.fileName);
        if (d.exec() != QDialog::Accepted)
            return false;
        files = d.selectedFiles();
        // A selected filter that is not in the list gives -1, and execute() then keeps its old
        // index.
        filterIndex = int(filters.indexOf(d.selectedNameFilter()));
        return !files.isEmpty();
    }
};

QtFileDialogs g_default;
FileDialogProvider* g_provider = &g_default;
} // namespace

FileDialogProvider* setFileDialogProvider(FileDialogProvider* provider)
{
    // The default is reported as null, so a caller can hand the result back later to restore what
    // was there. The provider is not owned and must outlive its installation.
    FileDialogProvider* old = g_provider == &g_default ? nullptr : g_provider;
    g_provider = provider ? provider : &g_default;
    return old;
}

QString filterToQt(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Parts are taken in pairs and an unpaired last one is dropped: "Text|*.txt;*.log|All" gives
    // only "Text (*.txt *.log)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out << parts[i] + QLatin1String(" (") + patterns.trimmed() + u')';
    }
    return out.join(QLatin1String(";;"));
}

OpenDialog::OpenDialog(QObject* owner) : Component(owner), m_files(new Strings(this)) { }

bool OpenDialog::execute()
{
    if (designing())
        return false;
    FileDialogRequest r;
    r.save = isSave();
    r.title = m_title;
    const QFileInfo current(m_fileName);
    // QFileInfo reports "." for a bare file name, which counts as no directory; "/tmp/a.txt" gives
    // "/tmp".
    r.initialDir = !m_initialDir.isEmpty() ? m_initialDir : current.path() != QLatin1String(".") ? current.path() : QString();
    r.fileName = m_fileName;
    r.filter = filterToQt(m_filter);
    r.filterIndex = m_filterIndex - 1;
    r.defaultExt = m_defaultExt;
    r.multiSelect = m_options & ofAllowMultiSelect;
    r.overwritePrompt = m_options & ofOverwritePrompt;
    r.fileMustExist = m_options & ofFileMustExist;
    OnShow(this);
    QStringList files;
    int index = r.filterIndex;
    const bool ok = g_provider->choose(r, files, index);
    if (ok) {
        m_files->setStringList(files);
        m_fileName = files.value(0);
        if (index >= 0)
            m_filterIndex = index + 1;
    }
    // Fires after a cancel too, and after the results are stored, so a handler already sees the
    // new file name.
    OnClose(this);
    return ok;
}

} // namespace vmo::vcl
