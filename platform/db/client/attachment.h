#pragma once
// One attachment to a Firebird database: a local file through the embedded engine, or
// "host:path" / "host/port:path" through a server. Transactions and statements made on
// it are released when it closes, so nothing outlives the attachment it belongs to.

#include "platform/base/codepage.h"

#include <QString>

#include <memory>
#include <mutex>

namespace vmo::db::client {

struct ConnectParams {
    QString database;
    QString user;
    QString password; // never logged, never part of an error text
    QString role;
    QString charset = QStringLiteral("UTF8"); // the connection's character set
    // Columns and parameters of character set NONE hold text in this code page.
    CodePage legacy = CodePage::Windows1251;
    int dialect = 3;
    // Seconds a server may take to take up a new connection; 0: the client's setting.
    int connectTimeoutSeconds = 0;
};

struct CreateParams {
    int pageSize = 8192;
    QString defaultCharset = QStringLiteral("UTF8");
    // Synchronous writes; scratch databases (tests, tools) switch them off for speed.
    bool forcedWrites = true;
};

class Handle;

class Attachment : public std::enable_shared_from_this<Attachment> {
public:
    static std::shared_ptr<Attachment> open(const ConnectParams& params);
    static std::shared_ptr<Attachment> create(const ConnectParams& params, const CreateParams& create = {});
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Rolls back the open transactions, frees the statements and detaches.
    void close();
    // From any thread: drops the connection from this side at once, so that a call waiting
    // for a server that does not answer returns with a lost-connection error. Nothing works
    // on the attachment afterwards but close().
    void abort();
    // Closes and deletes the database file (tests and tools).
    void drop();
    bool connected() const;
    const ConnectParams& params() const { return m_params; }
    CodePage legacy() const { return m_params.legacy; }
    unsigned charset() const { return m_charset; }
    int dialect() const { return m_params.dialect; }
    // "WI-V3.0.11.33637 Firebird 3.0" or the like.
    QString serverVersion();

    struct Impl;
    Impl* impl() const { return m_impl.get(); }

    // Transactions and statements register so that closing releases them first.
    void attach(Handle* h);
    void detach(Handle* h);

private:
    Attachment(const ConnectParams& params, unsigned charset);
    ConnectParams m_params;
    unsigned m_charset = 0;
    std::unique_ptr<Impl> m_impl;
    std::mutex m_abortMutex; // abort() against close() taking the native attachment away
    Handle* m_handles = nullptr; // intrusive list
};

// Something that lives on an attachment and must be released before it goes.
class Handle {
public:
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    virtual ~Handle();
    // Frees the server objects; called by the attachment when it closes.
    virtual void release() = 0;
    Attachment* attachment() const { return m_attachment.get(); }

protected:
    void bind(std::shared_ptr<Attachment> a);
    void unbind();
    // Raises DbError when the attachment has closed.
    Attachment& live() const;

private:
    friend class Attachment;
    std::shared_ptr<Attachment> m_attachment;
    Handle* m_prev = nullptr;
    Handle* m_next = nullptr;
};

} // namespace vmo::db::client
