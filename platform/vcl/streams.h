#pragma once
// TStream and its kinds for scripts: a memory stream, a string stream (text in and out as
// DataString) and a file stream. Each is a QIODevice underneath, which native code takes
// through device(). Positions and sizes are in bytes; texts go in and out as UTF-8.

#include <QBuffer>
#include <QFile>
#include <QObject>

#include <cstdint>

namespace vmo::vcl {

class Stream : public QObject {
    Q_OBJECT
public:
    explicit Stream(QObject* parent = nullptr) : QObject(parent) { }
    virtual QIODevice* device() = 0;

    int64_t position() { return device()->pos(); }
    void setPosition(int64_t position); // raises outside 0..Size
    int64_t size() { return device()->size(); }
    // Origin 0 from the start, 1 from the position, 2 from the end; the new position.
    int64_t seek(int64_t offset, int origin);
    // Count bytes from the source's position (0: the whole source from its start); the bytes copied.
    int64_t copyFrom(Stream* source, int64_t count);
    QString readString(int64_t count);
    void writeString(const QString& text);
};

class MemoryStream : public Stream {
    Q_OBJECT
public:
    Q_INVOKABLE explicit MemoryStream(QObject* parent = nullptr);
    QIODevice* device() override { return &m_buffer; }
    void clear();
    void loadFromFile(const QString& fileName); // raises EFOpenError
    void saveToFile(const QString& fileName);   // raises EFCreateError

protected:
    QBuffer m_buffer;
};

class StringStream : public MemoryStream {
    Q_OBJECT
public:
    explicit StringStream(const QString& text, QObject* parent = nullptr);
    QString dataString() const { return QString::fromUtf8(m_buffer.data()); }
};

// Modes as the class library numbers them: fmCreate, or fmOpenRead / fmOpenWrite /
// fmOpenReadWrite (sharing flags are accepted and not used).
enum FileMode { fmOpenRead = 0x0000, fmOpenWrite = 0x0001, fmOpenReadWrite = 0x0002, fmCreate = 0xFF00 };

class FileStream : public Stream {
    Q_OBJECT
public:
    // Raises EFOpenError (EFCreateError for fmCreate) naming the file and the reason.
    FileStream(const QString& fileName, int mode, QObject* parent = nullptr);
    QIODevice* device() override { return &m_file; }

private:
    QFile m_file;
};

// TStream, TMemoryStream, TStringStream, TFileStream and the fm* constants for scripts.
void registerStreamClasses();

} // namespace vmo::vcl
