#pragma once
// Helpers of the storage tests: temporary folders, trees built from a short description,
// and raw access to a compound file's structures for corrupting them on purpose.

#include "platform/base/testing/qt_printers.h"
#include "platform/storage/cfb_entry.h"
#include "platform/storage/storage.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace vmo::testing {

// How the tests open storages for writing.
inline constexpr uint32_t RW = stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;

// Deterministic bytes of a given length, different per seed.
QByteArray patternBytes(qsizetype size, uint32_t seed);

// Adds a storage or stream below `parent` and returns it.
cfb::Entry* addStorage(cfb::Entry& parent, const QString& name, const Guid& clsid = {});
cfb::Entry* addStream(cfb::Entry& parent, const QString& name, const QByteArray& data);

// Compares two trees: names, kinds, class ids and stream bytes; empty when equal, else the
// path of the first difference.
QString treeDifference(const cfb::Entry& a, const cfb::Entry& b);

Guid guidOf(const char* text);

// A temporary folder with the path of an application file in it, no lock wait, no trees
// kept from earlier tests and no commit hooks left behind.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QByteArray fileBytes() const;
    QStringList temporaries() const; // left-over commit files

    QTemporaryDir dir;
    QString file;
};

// Raw view of a compound file written by our writer (512-byte sectors).
class RawFile {
public:
    explicit RawFile(QByteArray& bytes) : m_b(bytes) { }
    uint8_t* header() { return reinterpret_cast<uint8_t*>(m_b.data()); }
    uint8_t* sector(uint32_t id) { return header() + (int64_t(id) + 1) * 512; }
    uint32_t fat(uint32_t index);
    void setFat(uint32_t index, uint32_t value);
    uint32_t miniFat(uint32_t index);
    void setMiniFat(uint32_t index, uint32_t value);
    uint8_t* dirEntry(uint32_t id);
    // The directory id of the entry with that name (first match), or -1.
    int findEntry(const QString& name);
    uint32_t dirCount();

private:
    uint32_t chainAt(uint32_t start, uint32_t index);
    QByteArray& m_b;
};

} // namespace vmo::testing
