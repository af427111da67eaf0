#pragma once
// The in-memory tree of a compound file: what the reader builds, the storage API edits and
// the writer serialises. Children are kept in the format's collation order, which is also
// the order of lookups and enumeration.

#include "platform/storage/guid.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace vmo::cfb {

// Windows FILETIME: 100 ns intervals since 1601-01-01 UTC.
using FileTime = uint64_t;
FileTime fileTimeNow();

struct Entry {
    enum class Kind : uint8_t { Root, Storage, Stream };

    QString name;
    QString key; // upper-cased name: collation and case-insensitive lookups
    Kind kind = Kind::Stream;
    Guid clsid;
    uint32_t stateBits = 0;
    FileTime created = 0;
    FileTime modified = 0;
    QByteArray data; // streams
    std::vector<std::unique_ptr<Entry>> children; // storages, in collation order
    Entry* parent = nullptr;
    int openCount = 0; // handles open on this element (not stored)
    // Where the file holds this element as last read or written (not copied by clone()):
    // its directory slot, a stream's first sector and the bytes stored there, which share
    // `data` until it changes. They let a commit write only what changed.
    uint32_t storedId = 0xFFFFFFFF;
    uint32_t storedStart = 0xFFFFFFFE;
    QByteArray storedData;

    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry(); // iterative, so that deep trees do not exhaust the stack

    bool isStream() const { return kind == Kind::Stream; }
    bool isStorage() const { return kind != Kind::Stream; }
    void setName(const QString& n);

    // Child lookup ignoring case; null when absent.
    Entry* find(QStringView name) const;
    // Inserts at its collation place; the caller checked that the name is free.
    Entry* insert(std::unique_ptr<Entry> child);
    std::unique_ptr<Entry> take(Entry* child);
    // Re-sorts a child after its name changed.
    void reposition(Entry* child);

    // A deep copy without parent and handle bookkeeping (stream data is shared copy-on-write).
    std::unique_ptr<Entry> clone() const;
    // True when this entry or one below it has a handle open.
    bool anyOpen() const;
    // True when this entry is `other` or lies below it.
    bool isWithin(const Entry* other) const;
};

std::unique_ptr<Entry> makeRoot();

// Upper-cased form used for comparing names (simple case mapping per UTF-16 unit).
QString collationKey(QStringView name);
// One code unit of a collation key: names are mostly ASCII, which needs no table look-up.
inline char16_t collationUnit(char16_t u)
{
    if (u < 0x80)
        return u >= u'a' && u <= u'z' ? char16_t(u - 0x20) : u;
    return char16_t(QChar::toUpper(u));
}
// The format's order: shorter names first, then by upper-cased units.
int compareKeys(QStringView a, QStringView b);

// Rules for names of new elements: 1 to 31 UTF-16 units, none of / \ : ! nor control characters.
bool isValidNewName(QStringView name);
// Names that can be looked up at all: 1 to 31 units.
bool isValidLookupName(QStringView name);

} // namespace vmo::cfb
