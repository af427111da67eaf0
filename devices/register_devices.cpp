#include "devices/register_devices.h"

#include "devices/d24/device_connector.h"
#include "devices/d24/turnstyler_device_d24.h"
#include "devices/panel/turnstyler_panel.h"
#include "devices/switch/switch_device.h"
#include "devices/turnstile/turnstyler_device.h"

#include "platform/comport/register_comport.h"
#include "platform/comport/unit_registration.h"
#include "platform/rtti/registration.h"
#include "platform/rtti/registry.h"

#include <map>

namespace vmo::devices {

namespace {

QString g_module;

void registerUnits()
{
    rtti::ModuleScope scope(g_module);
    registerTurnStylerDevice();
    registerSwitchDevice();
    registerTurnStyler();
    registerDeviceConnector();
    registerTurnStylerDeviceD24();
}

void unregisterUnits()
{
    rtti::Registry& r = rtti::Registry::instance();
    r.unregisterModule(r.moduleId(g_module));
}

comport::UnitRegistration& deviceUnit()
{
    static comport::UnitRegistration unit(registerUnits, unregisterUnits);
    return unit;
}

} // namespace

void initializeDeviceUnits(const QString& module)
{
    comport::initializeComPortUnits();
    if (deviceUnit().count() == 0)
        g_module = module;
    try {
        deviceUnit().initialize();
    } catch (...) {
        comport::finalizeComPortUnits();
        throw;
    }
}

void finalizeDeviceUnits(const QString&)
{
    deviceUnit().finalize();
    comport::finalizeComPortUnits();
}

} // namespace vmo::devices
