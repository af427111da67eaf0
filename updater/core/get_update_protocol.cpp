/*
 * Supplies the updater's two database requests, the version query and the computer's log entry,
 * and builds the engine that is given them. Both requests run through withReconnect, which logs an
 * exception and turns it into false.
 */
#include "updater/core/get_update_protocol.h"

#include "platform/db/client/db_error.h"

namespace vmo::updater {

using db::client::Cell;
using kx::TFileItem;
using kx::TVelmoraUpdater;
using kx::UpdateDatabase;

namespace {

// Runs a request; when the connection was lost, connects again and tries once more.
template <typename F>
bool withReconnect(TVelmoraUpdater& engine, F&& request)
{
    // The request may run twice, so it must bear repeating. Only a lost connection earns the
    // second round; any other error returns false at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!engine.FbIsConnected())
            return false;
        try {
            request();
            return true;
        } catch (const std::exception& e) {
            engine.SaveToLog(QString::fromUtf8(e.what()));
            if (!UpdateDatabase::isConnectionLost(e))
                return false;
            // Dropped so that the FbIsConnected call of the next round does not meet the same dead
            // connection.
            engine.dropConnection();
        }
    }
    return false;
}

} // namespace

const QStringList& updaterCandidates()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList list {
        QStringLiteral("apps/shop/shop.vlap"),
        QStringLiteral("apps/shop/shop.vlte"),
        QStringLiteral("apps/cashdesk/cashdesk.vlap"),
        QStringLiteral("apps/cashdesk/cashdesk.vlte"),
        QStringLiteral("apps/warehouse/warehouse.vlap"),
        QStringLiteral("apps/warehouse/warehouse.vlte"),
        QStringLiteral("apps/reports/reports.vlap"),
        QStringLiteral("apps/reports/reports.zvl"),
        QStringLiteral("apps/entrance/entrance.vlap"),
        QStringLiteral("apps/scales/scales.vlap"),
        QStringLiteral("lib/velmora/packages/vmi_fiscalmd.so"),
        QStringLiteral("lib/libfprinterlib.so.1"),
    };
    return list;
}

bool GetUpdateProtocol::getVersion(TVelmoraUpdater& engine, TFileItem& item)
{
    const auto& m = engine.identity();
    return withReconnect(engine, [&] {
        const auto row = engine.database().selectOne(QString::fromLatin1(GetUpdateSql),
            { Cell::string(m.identifier), Cell::string(item.AppName), Cell::string(item.AppVersion),
              Cell::string(item.KernelName), Cell::string(item.KernelVersion) });
        // Without a row the item keeps its old values and the result is still true: true means
        // that the query ran, not that an update exists.
        if (row) {
            item.UrlFile = row->text(QStringLiteral("APPFILE"));
            item.UrlMD5 = row->text(QStringLiteral("APPMD5"));
            item.UrlVer = row->text(QStringLiteral("APPVERSION"));
        }
    });
}

bool GetUpdateProtocol::registerComputer(TVelmoraUpdater& engine)
{
    const auto& m = engine.identity();
    return withReconnect(engine, [&] {
        engine.database().execute(QString::fromLatin1(UserLogSql),
            { Cell::string(m.computerName), Cell::string(m.adapterAddress), Cell::string(m.furtherValue),
              Cell::string(m.adapterAddresses), Cell::string(m.identifier) });
    });
}

std::unique_ptr<TVelmoraUpdater> createUpdaterEngine(const QString& iniFile, const QString& logFile)
{
    kx::EnginePolicy policy;
    policy.kernels = { QStringLiteral("Zuvel3"), QStringLiteral("Velmora") };
    policy.candidates = [](const QString& root) {
        QStringList list;
        // Joined without a separator, so root must end in a slash: "/opt/x/" gives
        // "/opt/x/apps/shop/shop.vlap".
        for (const QString& relative : updaterCandidates())
            list << root + relative;
        return list;
    };
    policy.mutexName = QString::fromLatin1(UpdaterMutexName);
    policy.alwaysLog = true;
    return std::make_unique<TVelmoraUpdater>(std::make_unique<GetUpdateProtocol>(), std::move(policy), iniFile, logFile);
}

} // namespace vmo::updater
