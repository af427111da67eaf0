/*
 * Runs one Firebird statement from text to cells. The constructor swaps named parameters for "?"
 * markers, prepares the text and caches metadata, buffer offsets and row layout, which later calls
 * rely on. Parameters take one path: inputMessage builds a typed message that execute or open
 * sends. Output takes another: the server fills m_outBuffer, toRow packs it through m_builder, and
 * cells decodes the packed row. An open cursor is registered with its transaction, so that either
 * side can close it, and closeCursor undoes that link.
 */
#include "platform/db/client/statement.h"

#include "platform/db/client/handles_p.h"
#include "platform/db/client/sql_params.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>

namespace vmo::db::client {

using namespace Firebird;

namespace {

// The text must reach the server in the connection's character set. UTF-8 and UNICODE_FSS
// connections take Qt's UTF-8 directly; others go through encodeText, which also gets the legacy
// code page of the attachment.
QByteArray sqlBytes(const Attachment& a, const QString& sql)
{
    return a.charset() == csUtf8 || a.charset() == csUnicodeFss ? sql.toUtf8() : encodeText(sql, a.charset(), a.legacy());
}

// A null pointer gives an empty string, so callers need not check. Trimming drops the blank
// padding that system names may carry.
QString metaText(const char* s, const Attachment& a)
{
    return s ? decodeText(s, qsizetype(std::strlen(s)), a.charset(), a.legacy()).trimmed() : QString();
}

// Serves both directions: the constructor calls it for the input metadata (parameters) and for the
// output metadata (columns). The vector index equals the message index, which inputMessage and
// toRow depend on.
std::vector<Column> describeColumns(IMessageMetadata* meta, const Attachment& a, ThrowStatusWrapper* st)
{
    std::vector<Column> out;
    const unsigned n = meta->getCount(st);
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        Column c;
        c.name = metaText(meta->getField(st, i), a);
        c.alias = metaText(meta->getAlias(st, i), a);
        c.relation = metaText(meta->getRelation(st, i), a);
        c.owner = metaText(meta->getOwner(st, i), a);
        // The lowest bit of a Firebird type code is the nullable flag. Clearing it lets later
        // switches compare with the plain constants: 449 becomes 448, SQL_VARYING. Nullability is
        // kept apart in c.nullable.
        c.sqlType = meta->getType(st, i) & ~1u;
        c.subType = meta->getSubType(st, i);
        c.scale = meta->getScale(st, i);
        c.length = meta->getLength(st, i);
        // Just the low byte names the character set; higher bits can carry the collation and would
        // spoil comparisons with the character set constants.
        c.charset = meta->getCharSet(st, i) & 0xFF;
        c.nullable = meta->isNullable(st, i);
        // This has to come after type, subtype, scale and character set are filled in, because the
        // kind is derived from those four.
        c.kind = kindOf(c.sqlType, c.subType, c.scale, c.charset);
        out.push_back(std::move(c));
    }
    return out;
}

// Relation aliases of the select list (the metadata interface does not carry them).
void readRelationAliases(IStatement* stmt, std::vector<Column>& cols, const Attachment& a, ThrowStatusWrapper* st)
{
    // The last column number whose alias has been read, so start + 1 is the next one to ask for.
    // Server numbering begins at 1 while the vector begins at 0. The buffer is sized by column
    // count: 10 columns give 512 + 160 = 672 bytes.
    size_t start = 0;
    // Room for short aliases; longer ones page through isc_info_sql_sqlda_start.
    std::vector<unsigned char> buf(std::min<size_t>(65000, 512 + cols.size() * 16));
    while (start < cols.size()) {
        // The request asks for descriptions from column start + 1 on. The index is two bytes, low
        // byte first: with start = 299 the number 300 is sent as 0x2C, 0x01.
        const unsigned char items[] = {
            // The start index has a one-byte length.
            isc_info_sql_sqlda_start, 2, static_cast<unsigned char>((start + 1) & 0xFF),
            static_cast<unsigned char>(((start + 1) >> 8) & 0xFF), isc_info_sql_select, isc_info_sql_describe_vars,
            isc_info_sql_sqlda_seq, isc_info_sql_relation_alias, isc_info_sql_describe_end,
        };
        // The buffer is reused for each page, so old bytes are wiped before the server writes the
        // next answer.
        std::fill(buf.begin(), buf.end(), 0);
        stmt->getInfo(st, sizeof items, items, unsigned(buf.size()), buf.data());
        size_t pos = 0;
        size_t seq = 0;
        bool progressed = false;
        bool truncated = false;
        auto len2 = [&](size_t p) { return size_t(buf[p] | (buf[p + 1] << 8)); };
        // The answer is a run of items, most of them one tag byte, a two-byte length with the low
        // byte first, and the data. The bounds checks stop the parse before a length or a value
        // would reach past the buffer.
        while (pos < buf.size()) {
            const unsigned char item = buf[pos++];
            if (item == isc_info_end)
                break;
            if (item == isc_info_truncated) {
                truncated = true;
                break;
            }
            // These two tags have no length or data after them. Reading a length here would shift
            // the rest of the parse.
            if (item == isc_info_sql_select || item == isc_info_sql_describe_end)
                continue;
            if (pos + 2 > buf.size())
                break;
            const size_t len = len2(pos);
            pos += 2;
            if (pos + len > buf.size())
                break;
            // A sequence item tells which column the following items describe, so it is remembered
            // until the next one. At most four bytes are combined, lowest first.
            if (item == isc_info_sql_sqlda_seq) {
                seq = 0;
                for (size_t k = 0; k < len && k < 4; ++k)
                    seq |= size_t(buf[pos + k]) << (8 * k);
            } else if (item == isc_info_sql_relation_alias && seq >= 1 && seq <= cols.size()) {
                // The range check above matters because seq is 1-based and comes from the answer:
                // seq 1 fills cols[0], while 0 or a number past the end is ignored.
                cols[seq - 1].relationAlias =
                    decodeText(reinterpret_cast<const char*>(buf.data() + pos), qsizetype(len), a.charset(), a.legacy()).trimmed();
                start = std::max(start, seq);
                progressed = true;
            }
            // Items not handled above, such as the variable count, are stepped over by their
            // length.
            pos += len;
        }
        // Another page is asked for when the answer was cut off and at least one alias arrived. If
        // 40 of 100 columns fit, start is 40 and the next page begins at 41. Without progress the
        // same request would repeat forever, so the loop ends and the remaining aliases stay as
        // they were.
        if (!truncated || !progressed)
            break;
    }
}

// Server types without a case here, such as savepoint or transaction control, become Other. The
// two select types matter most, since hasCursor is decided by them and so is the choice between
// open and execute.
StatementType typeOf(unsigned t)
{
    switch (t) {
    case isc_info_sql_stmt_select:
        return StatementType::Select;
    case isc_info_sql_stmt_select_for_upd:
        return StatementType::SelectForUpdate;
    case isc_info_sql_stmt_insert:
        return StatementType::Insert;
    case isc_info_sql_stmt_update:
        return StatementType::Update;
    case isc_info_sql_stmt_delete:
        return StatementType::Delete;
    case isc_info_sql_stmt_exec_procedure:
        return StatementType::ExecProcedure;
    case isc_info_sql_stmt_ddl:
        return StatementType::Ddl;
    default:
        return StatementType::Other;
    }
}

// Drops one reference when the scope ends, also when an exception passes through. A null pointer
// is allowed and means that there is nothing to give back.
struct Released {
    IReferenceCounted* p;
    ~Released()
    {
        if (p)
            p->release();
    }
};

} // namespace

Statement::Statement(std::shared_ptr<Attachment> attachment, Transaction& tra, const QString& sql) : m_sql(sql)
{
    // The qualified name is needed because Statement::bind, which fills parameter cells, hides the
    // inherited bind.
    Handle::bind(std::move(attachment));
    Attachment& a = live();
    if (!tra.active())
        throw DbError(QStringLiteral("The transaction is not active"));
    const ParsedSql parsed = parseParams(sql);
    m_paramNames = parsed.names;
    const QByteArray text = sqlBytes(a, parsed.sql);
    fb::call(
        [&](ThrowStatusWrapper* st) {
            // The server sees the text with markers while m_sql keeps the original. The prefetch
            // flag asks for metadata together with the prepare, which spares extra round trips for
            // the description calls below.
            IStatement* stmt = nativeOf(a)->prepare(st, static_cast<ITransaction*>(tra.native()), unsigned(text.size()),
                                                    text.constData(), unsigned(a.dialect()), IStatement::PREPARE_PREFETCH_METADATA);
            m_stmt = stmt;
            m_type = typeOf(stmt->getType(st));
            IMessageMetadata* in = stmt->getInputMetadata(st);
            m_inMeta = in;
            m_params = describeColumns(in, a, st);
            IMessageMetadata* out = stmt->getOutputMetadata(st);
            m_outMeta = out;
            m_columns = describeColumns(out, a, st);
            // Aliases are a separate request to the server, so they are read just for selects that
            // have columns.
            if (!m_columns.empty() && (m_type == StatementType::Select || m_type == StatementType::SelectForUpdate))
                readRelationAliases(stmt, m_columns, a, st);
            // One buffer holds one output message and is reused for every row. Offsets are stored
            // in pairs, value then null flag, so column 3 uses entries 6 and 7.
            m_outBuffer.assign(out->getMessageLength(st), 0);
            m_outOffsets.clear();
            for (unsigned i = 0; i < out->getCount(st); ++i) {
                m_outOffsets.push_back(out->getOffset(st, i));
                m_outOffsets.push_back(out->getNullOffset(st, i));
            }
        },
        a.legacy());
    // Positional "?" markers keep their place; a text that mixes counts we cannot match.
    while (m_paramNames.size() < qsizetype(m_params.size()))
        m_paramNames.append(QString());
    // Layout and builder depend on the column list, so they are made after the description is
    // complete.
    m_layout = RowLayout(m_columns);
    m_builder = std::make_unique<RowBuilder>(m_layout);
}

Statement::~Statement()
{
    // An exception must not leave a destructor, so whatever release raises is dropped here.
    try {
        release();
    } catch (...) {
    }
}

void Statement::release()
{
    // The order matters: the result set belongs to the statement, so it is closed before the
    // statement is freed, and the attachment is let go last because the calls before it still need
    // the connection.
    closeCursor();
    if (m_inMeta)
        static_cast<IMessageMetadata*>(m_inMeta)->release();
    if (m_outMeta)
        static_cast<IMessageMetadata*>(m_outMeta)->release();
    m_inMeta = m_outMeta = nullptr;
    if (m_stmt) {
        // The member is cleared before the call, so a failure cannot leave a pointer that would be
        // freed twice. A successful free also gives up the interface reference; when it raises,
        // release has to drop that reference instead.
        IStatement* s = static_cast<IStatement*>(m_stmt);
        m_stmt = nullptr;
        fb::Status st;
        try {
            s->free(st.get());
        } catch (const FbException&) {
            s->release();
        }
    }
    unbind();
}

QStringList Statement::distinctParamNames() const
{
    // Repeated names are kept once, in order of first use, and unnamed markers are skipped: A, "",
    // B, A gives A, B.
    QStringList out;
    for (const QString& n : m_paramNames)
        if (!n.isEmpty() && !out.contains(n))
            out.append(n);
    return out;
}

std::vector<Cell> Statement::bind(const std::function<Cell(const QString&, int)>& value) const
{
    std::vector<Cell> cells;
    cells.reserve(m_params.size());
    // Counts unnamed markers alone. For the names "", A, "" the lookup is called with ("", 0), (A,
    // -1) and ("", 1). A name used twice is looked up twice, since each marker needs its own cell.
    // The constructor pads m_paramNames, so there is a name for each parameter index.
    int positional = 0;
    for (size_t i = 0; i < m_params.size(); ++i) {
        const QString& name = m_paramNames[qsizetype(i)];
        cells.push_back(value(name, name.isEmpty() ? positional++ : -1));
    }
    return cells;
}

namespace {

void putBlob(IAttachment* att, ITransaction* tra, ISC_QUAD* id, const QByteArray& data, ThrowStatusWrapper* st)
{
    // The server writes the new blob's id through the pointer, and the caller puts that id into
    // the message. The blob belongs to this transaction, so the statement must run in the same
    // one.
    IBlob* blob = att->createBlob(st, tra, id, 0, nullptr);
    try {
        // A segment length is limited to 16 bits, so longer data goes in pieces: 70000 bytes
        // become 32768, 32768 and 4464. Empty data writes no segment and leaves an empty blob,
        // which differs from NULL.
        const qsizetype chunk = 32768;
        for (qsizetype pos = 0; pos < data.size(); pos += chunk) {
            const qsizetype n = std::min(chunk, data.size() - pos);
            blob->putSegment(st, unsigned(n), data.constData() + pos);
        }
        blob->close(st);
    } catch (...) {
        // Cancelling discards the half-written blob, and the first error is then passed on.
        blob->cancel(st);
        throw;
    }
}

QByteArray getBlob(IAttachment* att, ITransaction* tra, ISC_QUAD* id, ThrowStatusWrapper* st)
{
    IBlob* blob = att->openBlob(st, tra, id, 0, nullptr);
    QByteArray out;
    char buf[32768];
    try {
        // A segment longer than the buffer arrives in several parts, each appended by its received
        // length. Only the no-data result ends the loop, so a partial segment is not mistaken for
        // the end.
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(st, sizeof buf, buf, &got);
            if (r == IStatus::RESULT_NO_DATA)
                break;
            out.append(buf, got);
        }
        blob->close(st);
    } catch (...) {
        blob->release();
        throw;
    }
    return out;
}

} // namespace

// The input message: each parameter typed after its value, so the server converts (and
// rounds, and checks ranges) the way it does for its own expressions.
void* Statement::inputMessage(const std::vector<Cell>& params, Transaction& tra, std::vector<unsigned char>& buffer)
{
    // Works in two passes. The first declares types and encodes texts, the second writes values at
    // the offsets that the finished metadata gives. The buffer belongs to the caller and must live
    // until the server call returns.
    Attachment& a = live();
    if (params.size() != m_params.size())
        throw DbError(QStringLiteral("The statement takes %1 parameters, %2 were given").arg(m_params.size()).arg(params.size()));
    IMessageMetadata* in = static_cast<IMessageMetadata*>(m_inMeta);
    // Without parameters the statement's own metadata is returned and the buffer stays untouched.
    // Callers must not release it, which is why their guards hold null in this case; otherwise the
    // result is a new reference they own.
    if (m_params.empty())
        return in;
    return fb::call(
        [&](ThrowStatusWrapper* st) -> void* {
            IMetadataBuilder* b = in->getBuilder(st);
            Released bGuard { b };
            // Encoded texts are kept between the passes: their sizes set the declared lengths now,
            // and their contents are copied or sent as blobs later.
            std::vector<QByteArray> bytes(params.size());
            for (unsigned i = 0; i < params.size(); ++i) {
                const Cell& c = params[i];
                const Column& p = m_params[i];
                // The lowest bit marks the parameter as nullable, so that the null flag written in
                // the second pass is honoured.
                auto setType = [&](unsigned type, unsigned length, int scale = 0) {
                    b->setType(st, i, type | 1u);
                    b->setLength(st, i, length);
                    b->setScale(st, i, scale);
                    b->setSubType(st, i, 0);
                };
                switch (c.type) {
                case Cell::Null:
                    // A NULL keeps the type the server described. SQL_NULL, the type of a marker
                    // in "? IS NULL", carries no data type, so it is sent as a one-byte text.
                    b->setType(st, i, (p.sqlType == SQL_NULL ? SQL_TEXT : p.sqlType) | 1u);
                    if (p.sqlType == SQL_NULL)
                        b->setLength(st, i, 1);
                    break;
                case Cell::Int:
                    // Scale travels with the integer: 12.34 goes as 1234 with scale -2, and the
                    // server converts it to the parameter's own type.
                    setType(SQL_INT64, 8, c.scale);
                    break;
                case Cell::Float:
                    setType(SQL_DOUBLE, 8);
                    break;
                case Cell::Bool:
                    setType(SQL_BOOLEAN, 1);
                    break;
                case Cell::Date:
                    setType(SQL_TYPE_DATE, 4);
                    break;
                case Cell::Time:
                    setType(SQL_TYPE_TIME, 4);
                    break;
                case Cell::Timestamp:
                    setType(SQL_TIMESTAMP, 8);
                    break;
                case Cell::Text:
                case Cell::Bytes: {
                    const bool blob = p.sqlType == SQL_BLOB;
                    // Raw bytes are marked as octets so that they are not transliterated. Text for
                    // a string or text blob parameter uses that parameter's character set; text
                    // for another type, such as a date given as "2024-01-31", uses the
                    // connection's.
                    unsigned cs = a.charset();
                    if (c.type == Cell::Bytes)
                        cs = csOctets;
                    else if ((p.sqlType == SQL_TEXT || p.sqlType == SQL_VARYING || (blob && p.subType == isc_blob_text)))
                        cs = p.charset;
                    bool ok = true;
                    bytes[i] = c.type == Cell::Bytes ? c.bytes : encodeText(c.text, cs, a.legacy(), &ok);
                    if (!ok)
                        throw DbError(QStringLiteral("Parameter %1: the text has characters that %2 cannot hold")
                                          .arg(m_paramNames.value(i).isEmpty() ? QString::number(i + 1) : m_paramNames.value(i),
                                               cs == csNone ? QStringLiteral("code page %1").arg(int(a.legacy())) : charsetName(cs)));
                    // The message holds just an eight-byte blob id, so the string limit below does
                    // not apply. The contents are uploaded in the second pass.
                    if (blob) {
                        b->setType(st, i, SQL_BLOB | 1u);
                        b->setLength(st, i, sizeof(ISC_QUAD));
                        b->setScale(st, i, 0);
                        b->setSubType(st, i, p.subType);
                        b->setCharSet(st, i, p.charset);
                    } else {
                        // A VARYING value has a two-byte length in front, and 32765 + 2 = 32767 is
                        // the largest that fits. An empty text is declared with length 1 but still
                        // sent with actual length 0.
                        if (bytes[i].size() > 32765)
                            throw DbError(QStringLiteral("Parameter %1: a text of %2 bytes is too long for a string parameter")
                                              .arg(i + 1)
                                              .arg(bytes[i].size()));
                        setType(SQL_VARYING, unsigned(std::max<qsizetype>(1, bytes[i].size())));
                        b->setCharSet(st, i, cs);
                    }
                    break;
                }
                }
            }
            // Offsets are computed from the final types and lengths, so the metadata is taken
            // after the last parameter is declared.
            IMessageMetadata* meta = b->getMetadata(st);
            buffer.assign(meta->getMessageLength(st), 0);
            IAttachment* att = nativeOf(a);
            ITransaction* t = static_cast<ITransaction*>(tra.native());
            try {
                for (unsigned i = 0; i < params.size(); ++i) {
                    const Cell& c = params[i];
                    unsigned char* v = buffer.data() + meta->getOffset(st, i);
                    // The null flag is a separate short in the message: -1 means NULL and 0 means
                    // that the value bytes count. The zeroed buffer covers the value of a NULL.
                    short* nul = reinterpret_cast<short*>(buffer.data() + meta->getNullOffset(st, i));
                    *nul = c.isNull() ? -1 : 0;
                    switch (c.type) {
                    case Cell::Null:
                        break;
                    case Cell::Int:
                        std::memcpy(v, &c.i, 8);
                        break;
                    case Cell::Float:
                        std::memcpy(v, &c.f, 8);
                        break;
                    case Cell::Bool:
                        *v = c.i ? FB_TRUE : FB_FALSE;
                        break;
                    case Cell::Date: {
                        const ISC_DATE d = c.datePart();
                        std::memcpy(v, &d, 4);
                        break;
                    }
                    case Cell::Time: {
                        const ISC_TIME t2 = c.timePart();
                        std::memcpy(v, &t2, 4);
                        break;
                    }
                    case Cell::Timestamp: {
                        ISC_TIMESTAMP ts { c.datePart(), c.timePart() };
                        std::memcpy(v, &ts, 8);
                        break;
                    }
                    case Cell::Text:
                    case Cell::Bytes:
                        if ((meta->getType(st, i) & ~1u) == SQL_BLOB) {
                            ISC_QUAD id {};
                            putBlob(att, t, &id, bytes[i], st);
                            std::memcpy(v, &id, sizeof id);
                        } else {
                            // A VARYING value is laid out as its byte length followed by the
                            // bytes, without a terminator. The length fits 16 bits because the
                            // first pass refused longer texts.
                            const unsigned short len = static_cast<unsigned short>(bytes[i].size());
                            std::memcpy(v, &len, 2);
                            std::memcpy(v + 2, bytes[i].constData(), len);
                        }
                        break;
                    }
                }
            } catch (...) {
                // The caller has not received the metadata yet, so it is released here before the
                // error goes on.
                meta->release();
                throw;
            }
            return meta;
        },
        a.legacy());
}

void Statement::toRow(const unsigned char* msg, Transaction& tra, RowBuilder& b)
{
    // The builder is shared by all rows of the statement, so the values of the previous row are
    // cleared first. Values are copied out with memcpy, which makes no demand on the alignment of
    // the message.
    b.reset();
    const int n = int(m_columns.size());
    for (int i = 0; i < n; ++i) {
        const Column& c = m_columns[size_t(i)];
        const unsigned char* v = msg + m_outOffsets[size_t(2 * i)];
        short nul;
        std::memcpy(&nul, msg + m_outOffsets[size_t(2 * i + 1)], 2);
        if (nul) {
            b.setNull(i);
            continue;
        }
        switch (c.sqlType) {
        case SQL_TEXT: {
            // CHAR values arrive padded to their full length. Blanks are cut for the String kind,
            // while other kinds keep each byte because a trailing 0x20 may be data.
            qsizetype len = c.length;
            if (c.kind == ValueKind::String)
                while (len > 0 && v[len - 1] == ' ')
                    --len;
            b.setBytes(i, reinterpret_cast<const char*>(v), len);
            break;
        }
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, v, 2);
            b.setBytes(i, reinterpret_cast<const char*>(v + 2), std::min<qsizetype>(len, c.length));
            break;
        }
        case SQL_SHORT: {
            int16_t x;
            std::memcpy(&x, v, 2);
            b.setInteger(i, x);
            break;
        }
        case SQL_LONG: {
            int32_t x;
            std::memcpy(&x, v, 4);
            b.setInteger(i, x);
            break;
        }
        case SQL_INT64: {
            int64_t x;
            std::memcpy(&x, v, 8);
            b.setInteger(i, x);
            break;
        }
        case SQL_FLOAT: {
            float x;
            std::memcpy(&x, v, 4);
            b.setReal(i, double(x));
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double x;
            std::memcpy(&x, v, 8);
            b.setReal(i, x);
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE x;
            std::memcpy(&x, v, 4);
            b.setInteger(i, x);
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME x;
            std::memcpy(&x, v, 4);
            b.setInteger(i, int64_t(x));
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP x;
            std::memcpy(&x, v, 8);
            // Date and time share one integer: the day number in the upper 32 bits, the time of
            // day in the lower 32. Day 2 with time 5 gives 2 * 4294967296 + 5.
            b.setInteger(i, (int64_t(x.timestamp_date) << 32) | x.timestamp_time);
            break;
        }
        case SQL_BOOLEAN:
            b.setInteger(i, *v ? 1 : 0);
            break;
        case SQL_BLOB: {
            // The message has just the blob id, which is readable while the transaction lives. The
            // contents are therefore fetched now and stored in the row.
            ISC_QUAD id;
            std::memcpy(&id, v, sizeof id);
            Attachment& a = live();
            const QByteArray data = fb::call(
                [&](ThrowStatusWrapper* st) { return getBlob(nativeOf(a), static_cast<ITransaction*>(tra.native()), &id, st); },
                a.legacy());
            b.setBytes(i, data.constData(), data.size());
            break;
        }
        default:
            b.setNull(i);
            break;
        }
    }
}

std::vector<Cell> Statement::execute(Transaction& tra, const std::vector<Cell>& params)
{
    Attachment& a = live();
    if (!tra.active())
        throw DbError(QStringLiteral("The transaction is not active"));
    if (!m_stmt)
        throw DbError(QStringLiteral("The statement is not prepared"));
    // An open cursor shares m_outBuffer and m_builder with this call, so it is closed before they
    // are reused.
    if (m_cursor)
        closeCursor();
    std::vector<unsigned char> inBuf;
    IMessageMetadata* in = static_cast<IMessageMetadata*>(inputMessage(params, tra, inBuf));
    Released inGuard { m_params.empty() ? nullptr : in };
    // Columns without a cursor mean one output row delivered with the call itself, as for
    // RETURNING. Otherwise no output buffer is passed and the result is empty.
    const bool hasOutput = !m_columns.empty() && !hasCursor();
    fb::call(
        [&](ThrowStatusWrapper* st) {
            static_cast<IStatement*>(m_stmt)->execute(st, static_cast<ITransaction*>(tra.native()), in,
                                                     inBuf.empty() ? nullptr : inBuf.data(),
                                                     hasOutput ? static_cast<IMessageMetadata*>(m_outMeta) : nullptr,
                                                     hasOutput ? m_outBuffer.data() : nullptr);
        },
        a.legacy());
    if (!hasOutput)
        return {};
    toRow(m_outBuffer.data(), tra, *m_builder);
    return cells(m_builder->take());
}

int64_t Statement::affectedRows()
{
    Attachment& a = live();
    if (!m_stmt)
        return 0;
    return int64_t(fb::call([&](ThrowStatusWrapper* st) { return static_cast<IStatement*>(m_stmt)->getAffectedRecords(st); },
                            a.legacy()));
}

void Statement::open(Transaction& tra, const std::vector<Cell>& params)
{
    Attachment& a = live();
    if (!tra.active())
        throw DbError(QStringLiteral("The transaction is not active"));
    if (!m_stmt)
        throw DbError(QStringLiteral("The statement is not prepared"));
    if (!hasCursor())
        throw DbError(QStringLiteral("The statement returns no rows"));
    // A statement has at most one cursor, so opening again abandons the rows left in the earlier
    // one.
    closeCursor();
    std::vector<unsigned char> inBuf;
    IMessageMetadata* in = static_cast<IMessageMetadata*>(inputMessage(params, tra, inBuf));
    Released inGuard { m_params.empty() ? nullptr : in };
    m_cursor = fb::call(
        [&](ThrowStatusWrapper* st) -> void* {
            return static_cast<IStatement*>(m_stmt)->openCursor(st, static_cast<ITransaction*>(tra.native()), in,
                                                               inBuf.empty() ? nullptr : inBuf.data(),
                                                               static_cast<IMessageMetadata*>(m_outMeta), 0);
        },
        a.legacy());
    // The link is made after the server has opened the cursor, so a failed open leaves nothing
    // registered. The transaction is held by plain pointer; it closes its listed cursors before it
    // goes away, which clears this pointer.
    m_cursorTra = &tra;
    tra.m_cursors.push_back(this);
}

bool Statement::fetch(QByteArray& row)
{
    if (!m_cursor)
        return false;
    Attachment& a = live();
    IResultSet* rs = static_cast<IResultSet*>(m_cursor);
    const int r = fb::call([&](ThrowStatusWrapper* st) { return rs->fetchNext(st, m_outBuffer.data()); }, a.legacy());
    // A result other than a row closes the cursor at once, so further calls return false through
    // the check at the top, and row keeps its old contents.
    if (r != IStatus::RESULT_OK) {
        closeCursor();
        return false;
    }
    toRow(m_outBuffer.data(), *m_cursorTra, *m_builder);
    row = m_builder->take();
    return true;
}

void Statement::closeCursor()
{
    // Unregistering changes the transaction's cursor list, so code that walks the list while
    // closing has to use a copy. Calling this without an open cursor does nothing.
    if (m_cursorTra) {
        auto& list = m_cursorTra->m_cursors;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_cursorTra = nullptr;
    }
    if (!m_cursor)
        return;
    IResultSet* rs = static_cast<IResultSet*>(m_cursor);
    // Cleared first, so cursorOpen is false whatever the server answers. A successful close also
    // drops the interface; on failure the reference is released by hand and the error is not
    // passed on.
    m_cursor = nullptr;
    fb::Status st;
    try {
        rs->close(st.get());
    } catch (const FbException&) {
        rs->release();
    }
}

std::vector<Cell> Statement::cells(const QByteArray& row) const
{
    std::vector<Cell> out;
    out.reserve(m_columns.size());
    // Rows can be decoded after the statement has let go of its attachment; Windows-1251 then
    // stands in as the legacy code page.
    const CodePage legacy = attachment() ? attachment()->legacy() : CodePage::Windows1251;
    for (int i = 0; i < int(m_columns.size()); ++i)
        out.push_back(readCell(m_layout, row, i, m_columns[size_t(i)], legacy));
    return out;
}

} // namespace vmo::db::client
