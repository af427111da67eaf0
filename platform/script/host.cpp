#include "platform/script/host.h"

#include "platform/script/error.h"

namespace vmo::script {

namespace {
OleFactory& factorySlot()
{
    static OleFactory f;
    return f;
}
} // namespace

void setOleFactory(OleFactory factory) { factorySlot() = std::move(factory); }

Variant createOleObject(const QString& progId)
{
    if (factorySlot()) {
        Variant v = factorySlot()(progId);
        if (v.isObject() && v.toObject())
            return v;
    }
    throw ScriptError(QStringLiteral("Class not registered"), QStringLiteral("EOleSysError"));
}

} // namespace vmo::script
