#pragma once
// A database for the component tests: the reference-book and document tables the templates
// use, created on the embedded engine, with a Database component and read and update
// transactions set up the way the templates set them.

#include "platform/db/data/data_source.h"
#include "platform/db/data/database.h"
#include "platform/db/data/dataset.h"
#include "platform/db/data/transaction.h"
#include "platform/db/testing/firebird_sandbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace vmo::db::test {

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A data set on the fixture's database reading in `read` and writing in `update`.
    DataSet* dataSet(const QString& select, const QString& name = QString());
    // Runs a statement in a transaction of its own on a second attachment and commits.
    void exec(const QString& sql);
    // The first column of the first row, read through a second attachment (what other
    // users see).
    Variant peek(const QString& sql);
    int count(const QString& table) { return peek("SELECT COUNT(*) FROM " + table).toInt(); }

    QString path;
    std::unique_ptr<vcl::Component> owner;
    Database* db = nullptr;
    Transaction* read = nullptr;
    Transaction* update = nullptr;
};

} // namespace vmo::db::test
