#pragma once
// The updaters' protocol: SP_GETUPDATE per file and USERLOG_INS for the registration. The
// connection is made again once when the server dropped it between two calls.

#include "framework/update/update_engine.h"

namespace vmo::updater {

class GetUpdateProtocol final : public kx::UpdateProtocol {
public:
    static constexpr const char* GetUpdateSql = "Select * from SP_GETUPDATE(:compid,:appname,:appver,:kernelname,:kernelver)";
    static constexpr const char* UserLogSql = "execute procedure USERLOG_INS :COMPNAME,:COMPMAC,:COMPPF,:COMPMACS,:COMPID";

    bool getVersion(kx::TVelmoraUpdater& engine, kx::TFileItem& item) override;
    bool registerComputer(kx::TVelmoraUpdater& engine) override;
};

// The application files the updaters look for under a kernel's root, in order.
const QStringList& updaterCandidates();

// The updaters' engine: kernels "Zuvel3" then "Velmora", the candidate table, the mutex
// "zuvel3updatermutex", a log always written.
std::unique_ptr<kx::TVelmoraUpdater> createUpdaterEngine(const QString& iniFile = QString(), const QString& logFile = QString());

inline constexpr const char* UpdaterMutexName = "zuvel3updatermutex";

} // namespace vmo::updater
