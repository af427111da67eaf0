#pragma once
// TwLogFile: a daily text log. One file per calendar day, named FileDir + FileName + the date
// (FormatDateStr) + FileExt; each line optionally starts with a time stamp and a type mark,
// and a level filter decides what is written. Lines are UTF-8 and end in CR LF.
//
// The log may hold operator actions and fiscal data: files are created 0600 in folders
// created 0700, and neither the file nor its last path element is followed when it is a
// symbolic link. Add and SaveToStream hold one lock, so lines of several threads never mix.

#include "platform/vcl/component.h"

#include <QIODevice>
#include <QMutex>
#include <QStringList>

#include <functional>

namespace vmo {
class Clock;
}

namespace vmo::fiscal {

enum TLogLevel { llINFO = 0, llERROR = 1, llTRACE = 2, llInfinity = 3 };

extern const char* const kInfoAddToLogFile;   // "Добавляем в лог файл данные из файла - "
extern const char* const kInfoAddFromStream;  // "Добавляем в лог файл данные из потока!"
extern const char* const kErrorWhileOpenFile; // "Ошибка при открытии файла!!!"

class TwLogFile : public vmo::vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TwLogFile(QObject* owner = nullptr);
    ~TwLogFile() override;

    bool Active() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString& v) { m_fileName = v; }
    bool KeepOpened() const { return m_keepOpened; }
    void setKeepOpened(bool on) { m_keepOpened = on; }
    QString FileDir() const { return m_fileDir; }
    // A leading "." (".\Logs", "./Logs") means under the program's folder; the folder is
    // created with its parents. Raises when it cannot be created.
    void setFileDir(const QString& value);
    QString FileExt() const { return m_fileExt; }
    void setFileExt(const QString& v) { m_fileExt = v; }
    QString FormatDateTimeToLog() const { return m_formatDateTimeToLog; }
    void setFormatDateTimeToLog(const QString& v) { m_formatDateTimeToLog = v; }
    QString FormatDateStr() const { return m_formatDateStr; }
    void setFormatDateStr(const QString& v) { m_formatDateStr = v; }
    bool AddDateTimeToLog() const { return m_addDateTime; }
    void setAddDateTimeToLog(bool on) { m_addDateTime = on; }
    bool AddMessageTypeToLog() const { return m_addMessageType; }
    void setAddMessageTypeToLog(bool on) { m_addMessageType = on; }
    QString IniFileName() const { return m_iniFileName; }
    void setIniFileName(const QString& v) { m_iniFileName = v; }
    QString IniFileSectionName() const { return m_iniSection; }
    void setIniFileSectionName(const QString& v) { m_iniSection = v; }
    int LogLevel() const { return m_logLevel; }
    void setLogLevel(int level) { m_logLevel = level; }

    QString GetLogFileName() const;
    QString currentFileName() const;
    bool isFileOpen() const;
    // Fixes today's file and, with KeepOpened, opens it. False (and a message) on an error.
    bool Prepare();
    // Raises EInOutError when the file cannot be written.
    void Add(int level, const QString& text);
    void AddStrings(int level, const QStringList& lines);
    void AddFile(int level, const QString& fileName);
    // The whole device from its start, as one entry.
    void AddFromStream(int level, QIODevice* stream, int count = 0);
    // Copies today's file (or FileDir + fileName) to the end of stream.
    void SaveToStream(QIODevice* stream, const QString& fileName = QString());
    bool LoadFromIniFile();

    // Tests move time by hand; null means the process clock.
    void setClock(const vmo::Clock* clock) { m_clock = clock; }
    // Where error messages go instead of a message box (headless hosts); null: stderr.
    std::function<void(const QString&)> onMessage;

private:
    QDateTime now() const;
    void openFile(const QString& name); // raises
    void closeFile();
    void appendLine(const QByteArray& line); // raises
    void showError(const QString& text);

    bool m_active = false, m_keepOpened = false, m_addDateTime = false, m_addMessageType = false;
    QString m_fileName, m_fileDir, m_fileExt, m_formatDateTimeToLog, m_formatDateStr, m_iniFileName, m_iniSection;
    int m_logLevel = llINFO;
    int m_fd = -1;
    QString m_currentFileName;
    const vmo::Clock* m_clock = nullptr;
    mutable QRecursiveMutex m_lock;
};

// Creates a folder and its missing parents, each new one 0700. False when it cannot.
bool makePrivateFolder(const QString& path);

} // namespace vmo::fiscal
