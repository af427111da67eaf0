#pragma once
// A small client of the Firebird C interface for the SQL tests and the benchmark: one
// attachment, statements with parameters, each in a transaction of its own. Text values are
// code page 1251 bytes on our side whatever the connection's character set.

#include "dbudf/tests/udf_value.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace vmo::dbudf::test {

struct SqlError : std::runtime_error {
    SqlError(const std::string& what, long code) : std::runtime_error(what), code(code) {}
    long code; // the first status code (isc_...)
};

using Row = std::vector<Value>;

class SqlConnection {
public:
    // charset: the connection's character set, "WIN1251" or "UTF8".
    SqlConnection(const std::string& database, const std::string& charset);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {});
    Value scalar(const std::string& sql, const std::vector<Value>& params = {});
    void execute(const std::string& sql, const std::vector<Value>& params = {});

private:
    isc_db_handle db_ = 0;
    bool utf8_ = false;
};

} // namespace vmo::dbudf::test
