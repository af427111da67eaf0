/*
 * Loads the events of a Firebird table into a storage and later writes back the differences.
 * m_stored keeps one text line per event as last loaded or saved, and save() compares the storage
 * with it to choose between insert, update and delete. load(), save() and nextId() begin with
 * prepare(), which creates what is missing, learns the limits of the text fields and lifts the
 * generator; once it has succeeded it does nothing until reattach(). New ids come from a separate
 * shared object, since a loaded storage keeps a callback into it. Failures travel as DbError.
 */
#include "platform/scheduler/table/table_backend.h"

#include "platform/db/client/db_error.h"
#include "platform/db/client/row.h"
#include "platform/db/client/sql_params.h"
#include "platform/db/client/statement.h"
#include "platform/scheduler/table/event_row.h"

#include <QSet>

#include <optional>

namespace vmo::scheduler {

using db::DbError;
using db::client::Attachment;
using db::client::Cell;
using db::client::Statement;
using db::client::Transaction;
using db::client::TransactionParams;

namespace {

QString q(const QString& name)
{
    return db::client::quoteIdentifier(name);
}

// The first row of a query, empty when there is none.
std::vector<Cell> firstRow(const std::shared_ptr<Attachment>& att, Transaction& tra, const QString& sql,
                           const std::vector<Cell>& params = {})
{
    // Callers also use this as a yes/no question: an empty result means that no row matched. The
    // row is decoded into cells before the cursor closes, so the result does not depend on the
    // statement.
    Statement st(att, tra, sql);
    st.open(tra, params);
    QByteArray row;
    if (!st.fetch(row))
        return {};
    std::vector<Cell> cells = st.cells(row);
    st.closeCursor();
    return cells;
}

// MAX() over an empty table gives one row holding NULL, while other queries may give no row; both
// end as `none`.
qint64 firstNumber(const std::vector<Cell>& row, qint64 none = 0)
{
    return row.empty() || row[0].isNull() ? none : qint64(row[0].i);
}

TransactionParams writing()
{
    TransactionParams p;
    p.wait = true; // another storage saving the same rows: wait a while, then fail
    p.lockTimeout = 10;
    return p;
}

QString shortText(const QString& s)
{
    return s.size() > 40 ? s.left(40) + QStringLiteral("...") : s;
}

} // namespace

// The generator's side: shared with the storages' id source, so it lives as long as they do.
struct TableBackend::Ids {
    std::shared_ptr<Attachment> att;
    QString table, id, generator; // quoted

    // Takes a generator value and accepts it when no row has that id. With the generator at 4 and
    // ids 5 to 9 written by hand, the first try gives 5, which is taken; catchUp() adds 9 - 5 = 4,
    // and the second try gives 10.
    qint64 next()
    {
        Transaction tra(att);
        tra.start();
        for (int tries = 0; tries < 100; ++tries) {
            // GEN_ID works outside transaction control, so a value once drawn stays used even if
            // its event is never saved. Gaps between ids are normal.
            const qint64 value = firstNumber(firstRow(att, tra, QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(generator)));
            if (firstRow(att, tra, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, id), { Cell::integer(value) }).empty()) {
                tra.commit();
                return value;
            }
            // An id written by hand took this one: on past the highest id in the table.
            catchUp(tra, value);
        }
        throw DbError(QStringLiteral("The generator %1 gives no id that the table %2 has not taken").arg(generator, table));
    }

    // Moves the generator up to the table's highest id when it lags behind.
    void catchUp(Transaction& tra, qint64 current)
    {
        // The generator is moved by a difference, not set to a value. If another connection draws
        // ids between the caller's reading and this step, it lands a little higher and leaves a
        // gap, but does not go back.
        const qint64 highest = firstNumber(firstRow(att, tra, QStringLiteral("SELECT MAX(%1) FROM %2").arg(id, table)));
        if (highest > current)
            firstRow(att, tra, QStringLiteral("SELECT GEN_ID(%1, CAST(? AS BIGINT)) FROM RDB$DATABASE").arg(generator),
                     { Cell::integer(highest - current) });
    }
};

// Sends nothing to the database; it checks the names and keeps them ready. The quoted copies are
// made from the normalised layout, because quoting makes the case of a name count.
TableBackend::TableBackend(std::shared_ptr<Attachment> attachment, EventTableLayout layout)
    : m_attachment(std::move(attachment))
{
    const QString bad = layout.validate();
    if (!bad.isEmpty())
        throw DbError(bad);
    m_layout = layout.normalised();
    m_ids = std::make_shared<Ids>();
    m_ids->att = m_attachment;
    m_ids->table = q(m_layout.table);
    m_ids->id = q(m_layout.field(EventField::Id));
    m_ids->generator = q(m_layout.generator);
}

TableBackend::~TableBackend() = default;

// The Ids object is changed in place, not replaced, because the id sources of loaded storages
// share it and must follow to the new connection. Clearing m_prepared makes the next call check
// the table again.
void TableBackend::reattach(std::shared_ptr<Attachment> attachment)
{
    m_attachment = std::move(attachment);
    m_ids->att = m_attachment;
    m_prepared = false;
}

qint64 TableBackend::nextId()
{
    prepare();
    return m_ids->next();
}

void TableBackend::prepare()
{
    if (m_prepared)
        return;
    const std::shared_ptr<Attachment>& att = m_attachment;
    // Each check has a transaction of its own, so the second one, after a failed CREATE, can see
    // what another program has committed since the first.
    auto exists = [&](const QString& sql, const QString& name) {
        Transaction tra(att);
        tra.start();
        const bool found = !firstRow(att, tra, sql, { Cell::string(name) }).empty();
        tra.commit();
        return found;
    };
    // Created when missing; another program creating it at the same moment is fine.
    auto create = [&](const QString& checkSql, const QString& name, const QString& ddl) {
        if (exists(checkSql, name))
            return false;
        try {
            Transaction tra(att);
            tra.start();
            tra.executeImmediate(ddl);
            tra.commit();
        } catch (const DbError&) {
            // The failure counts only if the object is still missing now; otherwise someone else
            // created it between the check and the CREATE.
            if (!exists(checkSql, name))
                throw;
        }
        return true;
    };
    // The name is a bound value compared with the system table's text, so it is passed unquoted,
    // unlike the names spliced into statements.
    create(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"), m_layout.table, m_layout.createTableSql());
    // The table's fields with what their texts may hold: values are checked against these
    // before they are sent (the server describes text parameters in the connection's
    // character set, not the field's).
    m_texts.clear();
    QSet<QString> present;
    {
        Transaction tra(att);
        tra.start();
        // The system tables pad names with blanks; without TRIM they would not match the layout's
        // names in `present` and m_texts.
        Statement st(att, tra,
                     QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$CHARACTER_LENGTH,"
                                    " F.RDB$CHARACTER_SET_ID FROM RDB$RELATION_FIELDS RF"
                                    " JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = ?"));
        st.open(tra, { Cell::string(m_layout.table) });
        QByteArray row;
        while (st.fetch(row)) {
            const std::vector<Cell> c = st.cells(row);
            present.insert(c[0].text);
            const qint64 type = c[1].i;
            const bool text = type == 14 || type == 37 || (type == 261 && c[2].i == 1); // CHAR, VARCHAR, text BLOB
            // In the default layout SUBJECT gets 255 characters, MESSAGE as a text BLOB gets 0,
            // and START_TIME gets no entry and so no text check.
            if (text)
                m_texts.insert(c[0].text, { type == 261 ? 0 : int(c[3].i), c[4].isNull() ? -1 : int(c[4].i) });
        }
        tra.commit();
    }
    QStringList missing;
    for (const QString& f : m_layout.usedFields())
        if (!present.contains(f))
            missing << f;
    if (!missing.isEmpty())
        throw DbError(QStringLiteral("The table %1 has no field %2 (the scheduler storage's field names name them)")
                          .arg(m_layout.table, missing.join(QStringLiteral(", "))));
    create(QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?"), m_layout.generator,
           m_layout.createGeneratorSql());
    Transaction tra(att);
    tra.start();
    // A step of 0 reads the generator without moving it. Standing at 0 beside a table whose
    // highest id is 57, it is moved to 57, and next() then gives 58.
    m_ids->catchUp(tra, firstNumber(firstRow(att, tra, QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(m_ids->generator))));
    tra.commit();
    // Set last, so that an exception anywhere above makes the next call go through all the steps
    // again.
    m_prepared = true;
}

void TableBackend::load(Storage& storage)
{
    prepare();
    QStringList selected;
    for (const QString& f : m_layout.usedFields())
        selected << q(f);
    std::vector<Event> events;
    QStringList problems;
    {
        TransactionParams read;
        read.readOnly = true;
        Transaction tra(m_attachment);
        tra.start(read);
        Statement st(m_attachment, tra,
                     QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(selected.join(QStringLiteral(", ")), m_ids->table, m_ids->id));
        st.open(tra);
        QByteArray row;
        while (st.fetch(row)) {
            const std::vector<Cell> cells = st.cells(row);
            QString why;
            std::optional<Event> e = eventFromCells(cells, m_layout, storage.timeZone(), &why);
            if (!e) {
                // Id is the first field and a required one, so the key is in cells[0]; "?" stands
                // in when it is not an integer.
                const QString key = cells.empty() || cells[0].type != Cell::Int ? QStringLiteral("?") : QString::number(cells[0].i);
                problems << QStringLiteral("row %1=%2: %3").arg(m_layout.field(EventField::Id), key, why);
                // A skipped row gets no entry in m_stored, so save() does not take it for a
                // deleted event and leaves it in the table.
                continue;
            }
            events.push_back(std::move(*e));
        }
        tra.commit();
    }
    // Only a complete read replaces what the storage holds.
    storage.clear();
    for (Event& e : events)
        storage.post(std::move(e));
    // The lambda holds the shared Ids and not `this`, so the storage can go on drawing ids after
    // this back-end is destroyed.
    storage.setIdSource([ids = m_ids] { return ids->next(); });
    m_stored.clear();
    for (const Event& e : storage.events())
        m_stored.insert(e.id, eventToLine(e));
    m_problems = problems;
    for (const QString& p : m_problems)
        qWarning("table %s: %s skipped", qPrintable(m_layout.table), qPrintable(p));
}

void TableBackend::save(const Storage& storage)
{
    prepare();
    const QStringList fields = m_layout.usedFields();
    const QString idField = m_layout.field(EventField::Id);
    QStringList sets;
    // mid(1) drops Id, the first field in use: an update finds its row by the key and does not
    // change it.
    for (const QString& f : fields.mid(1))
        sets << q(f) + QStringLiteral(" = ?");
    QStringList quoted;
    for (const QString& f : fields)
        quoted << q(f);
    const QString insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(m_ids->table, quoted.join(QStringLiteral(", ")),
                                       QStringList(fields.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    const QString updateSql =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(m_ids->table, sets.join(QStringLiteral(", ")), m_ids->id);
    // The field behind each parameter of the insert and the update.
    const QStringList updateFields = fields.mid(1) << idField;

    Transaction tra(m_attachment);
    tra.start(writing());
    // Prepared on first need and reused for later rows, so a save without changes prepares none.
    // Being declared after the transaction, they are also destroyed before it when an exception
    // leaves the function.
    std::unique_ptr<Statement> insert, update, remove;
    // Cells converted to the parameters' types; a value that does not fit is refused here,
    // before the server sees it, with the event and the field named.
    auto bound = [&](Statement& st, const QStringList& names, std::vector<Cell> cells, const Event& e) {
        const QString what = QStringLiteral("The event %1 (\"%2\")").arg(e.id).arg(shortText(e.subject));
        for (size_t i = 0; i < cells.size() && i < st.params().size(); ++i) {
            const QString& name = names.value(int(i));
            const auto text = m_texts.constFind(name);
            if (cells[i].type == Cell::Text && text != m_texts.cend()) {
                // In a field of 255, a text of size 256 is refused. A limit of 0 marks a text BLOB
                // and turns this test off.
                if (text->chars > 0 && cells[i].text.size() > text->chars)
                    throw DbError(QStringLiteral("%1: the value of %2 has %3 characters; the field holds at most %4")
                                      .arg(what, name)
                                      .arg(cells[i].text.size())
                                      .arg(text->chars));
                bool fits = true;
                // The encoded bytes are dropped, as this call is made for `fits` alone; coerce()
                // below produces the value that is sent.
                if (text->charset >= 0 && text->charset != db::client::csOctets)
                    db::client::encodeText(cells[i].text, unsigned(text->charset), m_attachment->legacy(), &fits);
                if (!fits)
                    throw DbError(QStringLiteral("%1: the value of %2 has characters that the field's character set %3 cannot hold")
                                      .arg(what, name, db::client::charsetName(unsigned(text->charset))));
            }
            try {
                cells[i] = db::client::coerce(st.params()[i], cells[i], m_attachment->legacy());
            } catch (const DbError& err) {
                throw DbError(QStringLiteral("%1: %2: %3").arg(what, name, err.text()));
            }
        }
        return cells;
    };
    auto insertEvent = [&](const Event& e, const std::vector<Cell>& cells) {
        if (!insert)
            insert = std::make_unique<Statement>(m_attachment, tra, insertSql);
        insert->execute(tra, bound(*insert, fields, cells, e));
    };

    QHash<qint64, QString> stored;
    for (const Event& e : storage.events()) {
        if (e.type == EventType::Occurrence)
            continue;
        const QString line = eventToLine(e);
        stored.insert(e.id, line);
        const auto known = m_stored.constFind(e.id);
        // Passing over unchanged events also keeps this save from overwriting what another storage
        // has done to those rows.
        if (known != m_stored.cend() && *known == line)
            continue;
        std::vector<Cell> cells = eventToCells(e, m_layout, storage.timeZone());
        if (known == m_stored.cend()) {
            insertEvent(e, cells);
            continue;
        }
        if (!update)
            update = std::make_unique<Statement>(m_attachment, tra, updateSql);
        // The key moves from the front to the end, because the WHERE clause comes after the SET
        // list: id, type, parent becomes type, parent, id, the order of updateFields.
        std::vector<Cell> params(cells.begin() + 1, cells.end());
        params.push_back(cells.front());
        update->execute(tra, bound(*update, updateFields, std::move(params), e));
        // Deleted by another storage meanwhile: this storage's change is kept, not lost.
        if (update->affectedRows() == 0)
            insertEvent(e, cells);
    }
    // Goes through the ids this back-end knew, not through the table, so rows that another storage
    // added since are left alone. An id already deleted elsewhere matches no row, which is no
    // error.
    for (auto it = m_stored.cbegin(); it != m_stored.cend(); ++it) {
        if (stored.contains(it.key()))
            continue;
        if (!remove)
            remove = std::make_unique<Statement>(m_attachment, tra, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_ids->table, m_ids->id));
        remove->execute(tra, { Cell::integer(it.key()) });
    }
    // Statements go before the transaction ends.
    insert.reset();
    update.reset();
    remove.reset();
    tra.commit();
    // Replaced only after the commit: when a save fails, m_stored still describes the table, and
    // the next save finds the same differences again.
    m_stored = std::move(stored);
}

} // namespace vmo::scheduler
