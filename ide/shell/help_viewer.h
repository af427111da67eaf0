#pragma once
// The help of the environment: the class reference generated at build time (one page per
// registered class, an index of classes and members) and extra help files, shown in a
// browser inside the environment. F1 keywords ("TButton", "TControl,Caption", "OnClick")
// are looked up in the reference's keyword index, first exactly, then as a prefix.

#include <QHash>
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace vmo::ide {

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // The reference's folder (with index.html and keywords.txt); reads the keyword index.
    void setReferenceFolder(const QString& folder);
    QString referenceFolder() const { return m_folder; }
    // The IDE's own contents page.
    QString contentsFile() const;

    // The page (with anchor) of a keyword; empty when nothing matches.
    QString resolve(const QString& keyword) const;
    // Shows the keyword's page; false (and the contents) when nothing matches.
    bool showKeyword(const QString& keyword);
    void showContents();
    void showFile(const QString& file);
    QTextBrowser* browser() const { return m_browser; }

    // The documentation folder: $VELMORA_DOC_DIR, else share/velmora/doc above the
    // executable's folder (installed and build trees).
    static QString defaultDocFolder();

private:
    // The keyword index is read when help is first asked for, not at the environment's start.
    void loadKeywords() const;

    QTextBrowser* m_browser;
    QString m_folder;
    mutable bool m_keywordsRead = false;
    mutable QHash<QString, QString> m_keywords; // lower-case keyword -> page#anchor
    mutable QStringList m_sortedKeys;
};

} // namespace vmo::ide
