/*
 * Speaks the update protocol with the supplier's database: request fields are joined into one
 * bar-separated text, RunQuery sends it as a single select, and ExtractWord takes the answer
 * apart. The updater engine carries the shared state, namely the connection, the identity, the log
 * and the stopped mark. Once that mark is set, RunQuery refuses further requests before it looks
 * at the connection.
 */
#include "framework/update/sp_sys_protocol.h"

#include "platform/db/client/db_error.h"

namespace vmo::kx {

using db::client::Cell;

// For "x|a|b|" the first skip leaves "a|b|", so n = 0 gives "a" and n = 1 gives "b". A field
// counts only with its closing bar: "x|a|b" gives an empty text for n = 1, as does an n past the
// end.
QString ExtractWord(const QString& text, int n)
{
    // Each skip keeps at most 3000 characters of the rest, as the server's texts are cut.
    auto skip = [](const QString& s) {
        const int bar = int(s.indexOf(u'|'));
        return bar < 0 ? QString() : s.mid(bar + 1, 3000);
    };
    QString rest = skip(text);
    for (int i = 0; i < n; ++i)
        rest = skip(rest);
    const int bar = int(rest.indexOf(u'|'));
    return bar < 0 ? QString() : rest.left(bar);
}

QString joinRequestFields(const QStringList& fields)
{
    // The leading bar makes a valid result at least one character long, so an empty return can
    // only mean a refused field.
    QString out = QStringLiteral("|");
    for (const QString& f : fields) {
        if (f.contains(u'|'))
            return QString();
        out += f + u'|';
    }
    return out;
}

SpSysAnswer SpSysProtocol::RunQuery(TVelmoraUpdater& engine, int io, int iotype, const QString& iotext)
{
    SpSysAnswer answer;
    if (engine.serverStopped()) {
        answer.status = SpSysAnswer::Status::Refused;
        return answer;
    }
    // The answer keeps its initial status, NoConnection.
    if (!engine.FbIsConnected())
        return answer;
    try {
        const auto row = engine.database().selectOne(QString::fromLatin1(Sql),
                                                     { Cell::integer(io), Cell::integer(iotype), Cell::string(iotext) });
        if (!row) {
            answer.status = SpSysAnswer::Status::NoRow;
            return answer;
        }
        // A missing column or a text that is no number reads as 0 here and so takes the plain
        // answer's path.
        const int stop = row->text(QStringLiteral("IOSTOP")).toInt();
        const QString message = row->text(QStringLiteral("ERRMESSAGE"));
        switch (stop) {
        case 0:
            answer.status = SpSysAnswer::Status::Answered;
            answer.value = row->text(QStringLiteral("TEXTVALUE"));
            break;
        case 1:
            engine.serverMessage(message, MsgDlgType::mtInformation);
            answer.status = SpSysAnswer::Status::Answered;
            answer.value = row->text(QStringLiteral("TEXTVALUE"));
            break;
        case 2:
            // The server's stop: shown, logged and reported; nothing more is asked, and the
            // program that holds the engine ends (the caller decides how it unwinds).
            engine.SaveToLog(QStringLiteral("Refused by the update server: ") + message);
            // Marked before the message is shown, so a request made while it is up is already
            // refused.
            engine.setServerStopped();
            engine.serverMessage(message, MsgDlgType::mtError);
            answer.status = SpSysAnswer::Status::Refused;
            break;
        default:
            answer.status = SpSysAnswer::Status::NoRow;
            break;
        }
    } catch (const std::exception& e) {
        engine.SaveToLog(QString::fromUtf8(e.what()));
        answer.status = SpSysAnswer::Status::Failed;
        // Other database errors, such as a rejected statement, leave the connection in place for
        // the next request.
        if (UpdateDatabase::isConnectionLost(e))
            engine.dropConnection();
    }
    return answer;
}

// The item is changed only when the server answered with a text that is not empty; on false its
// Url fields stay as they were.
bool SpSysProtocol::getVersion(TVelmoraUpdater& engine, TFileItem& item)
{
    const QString text = joinRequestFields({ engine.identity().identifier, item.AppName, item.AppVersion,
                                             item.KernelName, item.KernelVersion });
    if (text.isEmpty()) {
        engine.SaveToLog(QStringLiteral("A \"|\" in the data of %1; not asked").arg(item.FileName));
        return false;
    }
    const SpSysAnswer a = RunQuery(engine, 0, 4, text);
    if (a.status != SpSysAnswer::Status::Answered || a.value.isEmpty())
        return false;
    // An answer "x|2.1|u|d|t|" gives version 2.1, address u, digest d and description t. A field
    // the server left out becomes empty.
    item.UrlVer = ExtractWord(a.value, 0);
    item.UrlFile = ExtractWord(a.value, 1);
    item.UrlMD5 = ExtractWord(a.value, 2);
    item.AppVersionDescription = ExtractWord(a.value, 3);
    return true;
}

bool SpSysProtocol::registerComputer(TVelmoraUpdater& engine)
{
    const MachineIdentity& m = engine.identity();
    const QString text = joinRequestFields({ m.computerName.trimmed(), m.adapterAddress.trimmed(), m.furtherValue.trimmed(),
                                             m.adapterAddresses.trimmed(), m.identifier.trimmed() });
    if (text.isEmpty())
        return false;
    // Only a row the server gave counts as done.
    return RunQuery(engine, 1, 1, text).status == SpSysAnswer::Status::Answered;
}

// The answer is not looked at, but RunQuery still shows messages and can mark the engine stopped.
void SpSysProtocol::reportKernelFile(TVelmoraUpdater& engine, const QString& name, const QString& version, const QString& md5)
{
    const QString text = joinRequestFields({ engine.identity().identifier, name, version, md5 });
    if (!text.isEmpty())
        RunQuery(engine, 1, 3, text);
}

std::unique_ptr<TVelmoraUpdater> createStdUpdater(const QString& iniFile, const QString& logFile)
{
    EnginePolicy policy;
    policy.kernels = { QStringLiteral("Velmora") };
    policy.candidates = [](const QString& root) {
        QStringList list;
        TVelmoraUpdater::SearchInDir({ QStringLiteral("*.vlpl"), QStringLiteral("*.vlapl") }, root, list, true);
        // Appended without a separator, so root must end with a slash; the path is listed whether
        // or not the file exists.
        list << root + QStringLiteral("firebird/lib/libfbclient.so.2");
        return list;
    };
    policy.mutexName = QStringLiteral("velmoraupdatermutex");
    policy.alwaysLog = false;
    return std::make_unique<TVelmoraUpdater>(std::make_unique<SpSysProtocol>(), std::move(policy), iniFile, logFile);
}

} // namespace vmo::kx
