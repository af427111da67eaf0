/*
 * Implements byte streams over Qt devices and publishes them to scripts. The base class does all
 * positioning and copying through device(), so the memory and file kinds only supply an open
 * device and their own loading or opening rules. Failures are raised as rtti::Error with a class
 * name that tells read, write, open and create errors apart. A memory buffer must be closed before
 * its contents are replaced and then reopened, which also puts the position back to 0.
 */
#include "platform/vcl/streams.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"

namespace vmo::vcl {

namespace {

// Callers rely on this never returning: copyFrom, for one, uses its source pointer right after the
// null check.
[[noreturn]] void streamError(const QString& text, const char* cls = "EStreamError")
{
    throw rtti::Error(text, QString::fromLatin1(cls));
}

} // namespace

void Stream::setPosition(int64_t position)
{
    // A position equal to the size is valid and means the end, where writing appends. The range is
    // tested before the device is touched, so a rejected position leaves the stream where it was.
    if (position < 0 || position > size() || !device()->seek(position))
        streamError(QStringLiteral("Stream position %1 out of range").arg(position));
}

int64_t Stream::seek(int64_t offset, int origin)
{
    // An origin other than 1 or 2 counts from the start. In a stream of 10 bytes, offset -4 with
    // origin 2 gives 10 - 4 = 6; offset 1 with origin 2 gives 11 and raises.
    const int64_t base = origin == 1 ? position() : origin == 2 ? size() : 0;
    setPosition(base + offset);
    return position();
}

// Writes at this stream's current position and leaves both streams after the copied bytes. The
// whole block is held in memory at once.
int64_t Stream::copyFrom(Stream* source, int64_t count)
{
    if (!source)
        streamError(QStringLiteral("No source stream"));
    // Negative counts are treated like 0: the source is rewound and its full size replaces the
    // count.
    if (count <= 0) {
        source->setPosition(0);
        count = source->size();
    }
    const QByteArray bytes = source->device()->read(qint64(count));
    // A source with fewer bytes left than requested is an error, raised before anything is written
    // here, although the source position has already moved.
    if (bytes.size() != count)
        streamError(QStringLiteral("Stream read error"), "EReadError");
    if (device()->write(bytes) != bytes.size())
        streamError(QStringLiteral("Stream write error"), "EWriteError");
    return count;
}

// The count is in bytes, not characters, so it must end on a character boundary: cutting a
// two-byte letter in half gives a replacement character. A negative count reads nothing, and a
// short read returns what there was without raising.
QString Stream::readString(int64_t count) { return QString::fromUtf8(device()->read(qint64(std::max<int64_t>(0, count)))); }

// No length or terminator is written, so a reader has to know the byte count, which for non-ASCII
// text is larger than the number of characters.
void Stream::writeString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (device()->write(bytes) != bytes.size())
        streamError(QStringLiteral("Stream write error"), "EWriteError");
}

MemoryStream::MemoryStream(QObject* parent) : Stream(parent) { m_buffer.open(QIODevice::ReadWrite); }

void MemoryStream::clear()
{
    // QBuffer ignores setData while it is open, so the close has to come first.
    m_buffer.close();
    m_buffer.setData(QByteArray());
    m_buffer.open(QIODevice::ReadWrite);
}

void MemoryStream::loadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        streamError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()), "EFOpenError");
    // The file is opened and read before the buffer is touched, so a file that cannot be opened
    // leaves the old contents in place.
    const QByteArray bytes = f.readAll();
    m_buffer.close();
    m_buffer.setData(bytes);
    m_buffer.open(QIODevice::ReadWrite);
}

void MemoryStream::saveToFile(const QString& fileName)
{
    QFile f(fileName);
    // Writes the whole buffer whatever the current position is, and does not move it. A short
    // write raises the same error as a failed open.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(m_buffer.data()) != m_buffer.size())
        streamError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()), "EFCreateError");
}

StringStream::StringStream(const QString& text, QObject* parent) : MemoryStream(parent)
{
    // The base constructor has already opened an empty buffer, so it is closed to take the text.
    // The position starts at 0, so writing overwrites: "abc" followed by writeString("X") gives
    // "Xbc".
    m_buffer.close();
    m_buffer.setData(text.toUtf8());
    m_buffer.open(QIODevice::ReadWrite);
}

FileStream::FileStream(const QString& fileName, int mode, QObject* parent) : Stream(parent), m_file(fileName)
{
    QIODevice::OpenMode qt;
    // Creation is tested first because the low bits of fmCreate are 0 and would otherwise read as
    // fmOpenRead. The low two bits then choose the access and sharing bits fall away: 0x0042 & 3
    // is 2, fmOpenReadWrite. ExistingOnly makes a missing file an error instead of creating it.
    if ((mode & 0xFF00) == fmCreate)
        qt = QIODevice::ReadWrite | QIODevice::Truncate;
    else if ((mode & 3) == fmOpenWrite)
        qt = QIODevice::WriteOnly | QIODevice::ExistingOnly;
    else if ((mode & 3) == fmOpenReadWrite)
        qt = QIODevice::ReadWrite | QIODevice::ExistingOnly;
    else
        qt = QIODevice::ReadOnly;
    // Throwing here ends construction, so a FileStream that exists has had its file opened.
    if (!m_file.open(qt)) {
        const bool create = (mode & 0xFF00) == fmCreate;
        streamError(QStringLiteral("Cannot %1 file \"%2\". %3")
                        .arg(create ? QStringLiteral("create") : QStringLiteral("open"), fileName, m_file.errorString()),
                    create ? "EFCreateError" : "EFOpenError");
    }
}

void registerStreamClasses()
{
    using rtti::ClassBinding;
    // TStream gets no factory because Stream is abstract. The factories below create their objects
    // without a parent, so no QObject parent will delete them.
    ClassBinding<Stream>(QStringLiteral("TStream"), QStringLiteral("TObject"))
        .property(QStringLiteral("Position"), &Stream::position, &Stream::setPosition)
        .unpublished()
        .property(QStringLiteral("Size"), &Stream::size)
        .unpublished()
        .method(QStringLiteral("Seek"), &Stream::seek)
        .method(QStringLiteral("CopyFrom"), &Stream::copyFrom)
        .method(QStringLiteral("ReadString"), &Stream::readString)
        .method(QStringLiteral("WriteString"), &Stream::writeString);
    ClassBinding<MemoryStream>(QStringLiteral("TMemoryStream"), QStringLiteral("TStream"))
        .factory([](QObject*, rtti::CallArgs&) -> QObject* { return new MemoryStream(); })
        .method(QStringLiteral("Clear"), &MemoryStream::clear)
        .method(QStringLiteral("LoadFromFile"), &MemoryStream::loadFromFile)
        .method(QStringLiteral("SaveToFile"), &MemoryStream::saveToFile);
    ClassBinding<StringStream>(QStringLiteral("TStringStream"), QStringLiteral("TMemoryStream"))
        .factory([](QObject*, rtti::CallArgs& args) -> QObject* {
            return new StringStream(args.count > 0 ? args[0].toString() : QString());
        })
        .property(QStringLiteral("DataString"), &StringStream::dataString)
        .unpublished();
    ClassBinding<FileStream>(QStringLiteral("TFileStream"), QStringLiteral("TStream"))
        .factory([](QObject*, rtti::CallArgs& args) -> QObject* {
            // A script may leave out the mode and then gets read-only access.
            return new FileStream(args.count > 0 ? args[0].toString() : QString(), args.count > 1 ? args[1].toInt() : fmOpenRead);
        });
    // Sharing values start at 0x0010, clear of the two access bits, so scripts can combine them
    // with an open mode. The soFrom values are the origins that seek tests for.
    const std::pair<const char*, int> modes[] = {
        { "fmCreate", fmCreate }, { "fmOpenRead", fmOpenRead }, { "fmOpenWrite", fmOpenWrite },
        { "fmOpenReadWrite", fmOpenReadWrite }, { "fmShareCompat", 0x0000 }, { "fmShareExclusive", 0x0010 },
        { "fmShareDenyWrite", 0x0020 }, { "fmShareDenyRead", 0x0030 }, { "fmShareDenyNone", 0x0040 },
        { "soFromBeginning", 0 }, { "soFromCurrent", 1 }, { "soFromEnd", 2 },
    };
    for (const auto& [name, value] : modes)
        rtti::RegisterConst(QString::fromLatin1(name), Variant(value));
}

} // namespace vmo::vcl
