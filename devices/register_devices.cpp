/*
 * Registers the device classes for scripts and forms, with the bank terminal and the scales
 * profile chosen by the build. The module name and build are kept in globals because the counted
 * registration object calls registerUnits and unregisterUnits without arguments. The serial-port
 * units are started before the device units and finalized after them.
 */
#include "devices/register_devices.h"

#include "devices/d24/device_connector.h"
#include "devices/d24/turnstyler_device_d24.h"
#include "devices/panel/turnstyler_panel.h"
#include "devices/bank/bank_ole_device.h"
#include "devices/bank/bank_pos_device.h"
#include "devices/scales/scales_device.h"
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
DeviceBuild g_build = DeviceBuild::Vmo;

void registerUnits()
{
    rtti::ModuleScope scope(g_module);
    if (g_build == DeviceBuild::Vmi)
        registerBankPos();
    else
        registerBankOle();
    // Sets the profile that a TScalesDevice created without an explicit one will take.
    TScalesDevice::setRegisteredProfile(g_build == DeviceBuild::Vmi ? ScalesProfile::Old : ScalesProfile::Full);
    registerScalesDevice();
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

QStringList paletteClasses(DeviceBuild build)
{
    // The two bank class names differ only in the case of their last letters, so compare them
    // case-sensitively.
    return { QStringLiteral("TSwitchDevice"), QStringLiteral("TTurnStyler"), QStringLiteral("TTurnStylerDevice"),
             QStringLiteral("TDeviceConnector"), QStringLiteral("TTurnStylerDeviceD24"), QStringLiteral("TScalesDevice"),
             build == DeviceBuild::Vmi ? QStringLiteral("TBankPos") : QStringLiteral("TBankPOS") };
}

void initializeDeviceUnits(const QString& module, DeviceBuild build)
{
    comport::initializeComPortUnits();
    // Only the first call sets the module and build; later ones join that registration whatever
    // they pass. unregisterUnits needs the same name to find the module again.
    if (deviceUnit().count() == 0) {
        g_module = module;
        g_build = build;
    }
    try {
        deviceUnit().initialize();
    } catch (...) {
        // Takes back the start made above, so a failed call leaves the serial-port count balanced.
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
