#pragma once
// The vmo_Std update protocol: every request is one call of the stored procedure SP_SYS
// (io, iotype, iotext), whose text fields are each preceded, and the last one also
// followed, by "|".

#include "framework/update/update_engine.h"

namespace vmo::kx {

// Field n (from 0) of an answer: the text before the first "|" is skipped, then n fields.
QString ExtractWord(const QString& text, int n);
// "|f1|f2|...|fn|"; empty when a field itself holds "|" (it would shift the others).
QString joinRequestFields(const QStringList& fields);

struct SpSysAnswer {
    enum class Status { NoConnection, Answered, Refused, NoRow, Failed };
    Status status = Status::NoConnection;
    QString value;
};

class SpSysProtocol final : public UpdateProtocol {
public:
    static constexpr const char* Sql = "Select errcode,errmessage,textvalue,description,iostop from SP_SYS(:io,:iotype,:iotext)";

    // One request. iostop 1 shows the server's message as information; iostop 2 shows it
    // as an error, marks the engine stopped (serverStopped()) and answers Refused; the
    // program that holds the engine then ends with exit code 1 (the launcher does).
    static SpSysAnswer RunQuery(TVelmoraUpdater& engine, int io, int iotype, const QString& iotext);

    bool getVersion(TVelmoraUpdater& engine, TFileItem& item) override;
    bool registerComputer(TVelmoraUpdater& engine) override;
    void reportKernelFile(TVelmoraUpdater& engine, const QString& name, const QString& version, const QString& md5) override;
};

} // namespace vmo::kx
