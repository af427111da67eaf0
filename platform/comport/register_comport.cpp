/*
 * Describes the serial-port classes to the run-time type registry: enumerations and event
 * signatures first, then bindings that attach properties, defaults, methods and events to the C++
 * members. A counted unit holds the register and unregister functions as a pair, and the two
 * public functions only raise or lower its count. One module name ties the two directions
 * together: registration runs under it and removal looks it up.
 */
#include "platform/comport/register_comport.h"

#include "platform/comport/com_port.h"
#include "platform/comport/data_packet.h"
#include "platform/comport/unit_registration.h"

#include "platform/rtti/registration.h"
#include "platform/vcl/binding_types.h"

namespace vmo::comport {

namespace {

using rtti::ClassBinding;

// Runs when the unit's count leaves zero. The enumerations must come before the bindings, which
// look them up by name through vcl::enumType. If anything here throws, the unit sets its count
// back to zero, so a later initialization tries again.
void registerComPortClasses()
{
    // Has to live until the end of the function, because the registrations below belong to the
    // module it names.
    rtti::ModuleScope scope(QStringLiteral("vmo_comport"));
    vcl::registerEnum("TBaudRate", { "brCustom", "br110", "br300", "br600", "br1200", "br2400", "br4800", "br9600", "br14400",
                                     "br19200", "br38400", "br56000", "br57600", "br115200", "br128000", "br256000" });
    vcl::registerEnum("TDataBits", { "dbFive", "dbSix", "dbSeven", "dbEight" });
    vcl::registerEnum("TStopBits", { "sbOneStopBit", "sbOne5StopBits", "sbTwoStopBits" });
    vcl::registerEnum("TParityBits", { "prNone", "prOdd", "prEven", "prMark", "prSpace" });
    vcl::registerEnum("TSyncMethod", { "smThreadSync", "smWindowSync", "smNone" });
    vcl::registerEventType("TComStrEvent", "Sender: TObject; const Str: String");
    // Pos is a var parameter because the handler gives its answer through it; in C++ it is the int
    // argument of the event.
    vcl::registerEventType("TComPacketPosEvent", "Sender: TObject; const Str: String; var Pos: Integer");

    // Has no factory, unlike the two components below; scripts reach it through the Parity
    // property of a port.
    ClassBinding<TComParity>("TComParity", "TPersistent")
        .property("Bits", &TComParity::bits, &TComParity::setBits)
        .type(vcl::enumType("TParityBits"))
        .defaultValue(int(prNone));

    // Connected and DevicePath describe the running port rather than its settings, so both are
    // unpublished, and DevicePath has no setter.
    ClassBinding<TComPort>("TComPort", "TComponent")
        .factory()
        .property("Port", &TComPort::port, &TComPort::setPort)
        .defaultValue(QStringLiteral("COM1"))
        .property("BaudRate", &TComPort::baudRate, &TComPort::setBaudRate)
        .type(vcl::enumType("TBaudRate"))
        .defaultValue(int(br9600))
        .property("CustomBaudRate", &TComPort::customBaudRate, &TComPort::setCustomBaudRate)
        .defaultValue(9600)
        .property("DataBits", &TComPort::dataBits, &TComPort::setDataBits)
        .type(vcl::enumType("TDataBits"))
        .defaultValue(int(dbEight))
        .property("StopBits", &TComPort::stopBits, &TComPort::setStopBits)
        .type(vcl::enumType("TStopBits"))
        .defaultValue(int(sbOneStopBit))
        .property("Parity", &TComPort::parity, &TComPort::setParity)
        .property("SyncMethod", &TComPort::syncMethod, &TComPort::setSyncMethod)
        .type(vcl::enumType("TSyncMethod"))
        .defaultValue(int(smThreadSync))
        .property("Connected", &TComPort::connected, &TComPort::setConnected)
        .unpublished()
        .property("DevicePath", &TComPort::devicePath)
        .unpublished()
        .method("Open", &TComPort::open)
        .method("Close", &TComPort::close)
        .method("WriteStr", [](TComPort* p, const QString& s) { p->writeStr(s); })
        .event("OnAfterOpen", "TNotifyEvent", vcl::eventSlot(&TComPort::OnAfterOpen))
        .event("OnAfterClose", "TNotifyEvent", vcl::eventSlot(&TComPort::OnAfterClose))
        .event("OnPortLost", "TComStrEvent", vcl::eventSlot(&TComPort::OnPortLost));

    // The defaults must match what a new object holds: 0 for the size and 1024 for the longest
    // packet. Changing either initial value in the classes means changing it here too.
    ClassBinding<TComDataPacket>("TComDataPacket", "TComponent")
        .factory()
        .property("ComPort", &TComDataPacket::comPort, &TComDataPacket::setComPort)
        .property("StartString", &TComDataPacket::startString, &TComDataPacket::setStartString)
        .defaultValue(QString())
        .property("StopString", &TComDataPacket::stopString, &TComDataPacket::setStopString)
        .defaultValue(QString())
        .property("Size", &TComDataPacket::size, &TComDataPacket::setSize)
        .defaultValue(0)
        .property("MaxPacket", &TComDataPacket::maxPacket, &TComDataPacket::setMaxPacket)
        .defaultValue(1024)
        .event("OnPacket", "TComStrEvent", vcl::eventSlot(&TComDataPacket::OnPacket))
        .event("OnCustomStart", "TComPacketPosEvent", vcl::eventSlot(&TComDataPacket::OnCustomStart))
        .event("OnCustomStop", "TComPacketPosEvent", vcl::eventSlot(&TComDataPacket::OnCustomStop))
        .event("OnDiscard", "TNotifyEvent", vcl::eventSlot(&TComDataPacket::OnDiscard));
}

// The name must stay equal to the one given to the scope above, or the removal would miss these
// classes.
void unregisterComPortClasses()
{
    rtti::Registry& r = rtti::Registry::instance();
    r.unregisterModule(r.moduleId(QStringLiteral("vmo_comport")));
}

UnitRegistration& comPortUnit()
{
    // Built on the first call and shared by both public functions, so they work on the same count.
    static UnitRegistration unit(registerComPortClasses, unregisterComPortClasses);
    return unit;
}

} // namespace

// Calls have to be paired: after two initializations, one finalization leaves the classes
// registered. A finalization at zero does nothing.
void initializeComPortUnits() { comPortUnit().initialize(); }
void finalizeComPortUnits() { comPortUnit().finalize(); }

} // namespace vmo::comport
