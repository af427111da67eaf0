#pragma once
// A prepared statement with named parameters. Values are always bound; the text is sent
// with "?" markers (sql_params.h). A select opens a cursor whose rows arrive in the compact
// row form (row.h); BLOB contents are read while fetching, so rows stay readable after the
// transaction has ended.

#include "platform/db/client/column.h"
#include "platform/db/client/row.h"
#include "platform/db/client/transaction.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace vmo::db::client {

enum class StatementType { Select, SelectForUpdate, Insert, Update, Delete, ExecProcedure, Ddl, Other };

class Statement : public Handle {
public:
    // Prepares the text in the transaction (which must be active). Raises DbError.
    Statement(std::shared_ptr<Attachment> attachment, Transaction& tra, const QString& sql);
    ~Statement() override;

    const QString& sql() const { return m_sql; }
    StatementType type() const { return m_type; }
    bool hasCursor() const { return m_type == StatementType::Select || m_type == StatementType::SelectForUpdate; }
    const std::vector<Column>& columns() const { return m_columns; }
    const RowLayout& layout() const { return m_layout; }
    // One entry per marker in the text; "?" markers have empty names.
    const std::vector<Column>& params() const { return m_params; }
    const QStringList& paramNames() const { return m_paramNames; }
    QStringList distinctParamNames() const;
    // Cells for the markers from a lookup by name (and by position for "?" markers).
    std::vector<Cell> bind(const std::function<Cell(const QString& name, int position)>& value) const;

    // Runs a statement without a cursor; the output row of RETURNING and EXECUTE PROCEDURE
    // when there is one (empty otherwise).
    std::vector<Cell> execute(Transaction& tra, const std::vector<Cell>& params = {});
    // Rows the last execute inserted, updated or deleted.
    int64_t affectedRows();

    void open(Transaction& tra, const std::vector<Cell>& params = {});
    // The next row; false at the end (the cursor then closes).
    bool fetch(QByteArray& row);
    void closeCursor();
    bool cursorOpen() const { return m_cursor != nullptr; }
    // Cells of a fetched row.
    std::vector<Cell> cells(const QByteArray& row) const;

    void release() override;

private:
    struct Message;
    void describe(Transaction& tra);
    void* inputMessage(const std::vector<Cell>& params, Transaction& tra, std::vector<unsigned char>& buffer);
    void toRow(const unsigned char* msg, Transaction& tra, RowBuilder& b);

    QString m_sql;
    StatementType m_type = StatementType::Other;
    std::vector<Column> m_columns;
    std::vector<Column> m_params;
    QStringList m_paramNames;
    RowLayout m_layout;
    // Firebird objects (IStatement*, IMessageMetadata*, IResultSet*), opaque here.
    void* m_stmt = nullptr;
    void* m_outMeta = nullptr;
    void* m_inMeta = nullptr;
    void* m_cursor = nullptr;
    Transaction* m_cursorTra = nullptr;
    std::vector<unsigned char> m_outBuffer;
    std::vector<unsigned> m_outOffsets; // value, null per column
    std::unique_ptr<RowBuilder> m_builder;
};

} // namespace vmo::db::client
