#pragma once
// Where syntax schemes live and which one each script language uses. The installed schemes
// ("*.sch", each with a sample text "*.txt" of the same name) are read from
// share/velmora/schemes; the schemes a user edits are written to $XDG_DATA_HOME/velmora/schemes
// and win over an installed file of the same name. The section "Language syntax" of the
// environment's INI file assigns a scheme file (name without folder) to each language; a
// language without an entry uses "<language in lower case>.sch".

#include "ide/editor/syntax_scheme.h"

#include <QString>
#include <QStringList>

namespace vmo {
class IniFile;
}

namespace vmo::ide {

struct LoadedScheme {
    SyntaxScheme scheme;
    QString path;        // the file read; empty when none was found
    // The scheme file had faults: what was read instead is the language's default scheme.
    bool fellBack = false;
    // One line per fault: "<file>, строка <n>: <message>".
    QStringList problems;
};

class SchemeStore {
public:
    SchemeStore(QString installedDir = defaultInstalledDir(), QString userDir = defaultUserDir());

    // $VELMORA_SCHEMES_DIR, else share/velmora/schemes above the executable's folder.
    static QString defaultInstalledDir();
    // $XDG_DATA_HOME/velmora/schemes
    static QString defaultUserDir();
    const QString& installedDir() const { return m_installed; }
    const QString& userDir() const { return m_user; }

    // The scheme file names of both folders, sorted, each once.
    QStringList schemeFiles() const;
    // The file a scheme file name reads from: the user's, else the installed one; empty when
    // neither exists. A name with a folder or "..", or without ".sch", has none.
    QString pathOf(const QString& fileName) const;
    // The sample text beside a scheme ("<name>.txt" in the same folder); a null string when
    // there is none.
    QString sampleText(const QString& fileName) const;

    // Reads a scheme file for a language. A file with faults gives the language's default
    // scheme with the faults listed; a missing or unreadable file gives a scheme that colours
    // nothing (path empty).
    LoadedScheme load(const QString& fileName, const QString& language) const;
    // The scheme of the language as installed with the program (built into it as well, so it
    // is there without an installation); a scheme that colours nothing for an unknown language.
    static SyntaxScheme defaultScheme(const QString& language);
    // "delphiscript.sch" for "DelphiScript".
    static QString defaultFileName(const QString& language);
    // Writes a scheme into the user's folder under that file name; the written path. Raises
    // std::runtime_error when it cannot be written.
    QString save(const QString& fileName, const SyntaxScheme& scheme) const;

private:
    QString m_installed;
    QString m_user;
};

// A scheme with no rules and black text: what a memo shows when its scheme file is missing.
SyntaxScheme colourlessScheme();

// The assignment of a language in "Language syntax" (defaultFileName when there is none).
QString assignedScheme(const IniFile& ini, const QString& language);
void assignScheme(IniFile& ini, const QString& language, const QString& fileName);
// The section name.
QString languageSyntaxSection();

} // namespace vmo::ide
