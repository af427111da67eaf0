/*
 * Publishes the reader, the read window, two constants, GetRfidSN and the FrmReadRFid variable to
 * scripts under one module name, and withdraws them again. The public pair runs this through a
 * single registration unit. Serial port units come up before it and go down after it. The number
 * RegisterVar returns is kept, because the variable is withdrawn separately from the module.
 */
#include "packages/rfid/read_rfid_form.h"
#include "packages/rfid/rfid_reader.h"

#include "platform/comport/register_comport.h"
#include "platform/comport/unit_registration.h"
#include "platform/rtti/registration.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/binding_types.h"

#include <QPointer>

namespace vmo::rfid {

namespace {

// QPointer turns null when the form is destroyed, so a script then reads nil and not a dangling
// object.
QPointer<TFrmReadRFid> g_frmReadRFid;
// -1 stands for "not registered".
int g_rfidVar = -1;

void registerRfidClasses()
{
    // The scope has to last through the registrations below; unregisterRfidClasses removes them by
    // this same module name.
    rtti::ModuleScope scope(QStringLiteral("vmo_rfid"));
    // The enumeration is registered before the binding below looks it up by name.
    vcl::registerEnum("TReaderType", { "SL500", "Other" });
    vcl::registerEventType("TFRFidEvent", "Sender: TObject; const AStr: String");

    // The defaults repeat the member initialisers of TRfidReader, such as 600 and "\r". Change
    // both together, or the declared default and the real starting value will differ.
    rtti::ClassBinding<TRfidReader>("TRfidReader", "TComponent")
        .factory()
        .property("RFidReaderType", &TRfidReader::readerType, &TRfidReader::setReaderType)
        .type(vcl::enumType("TReaderType"))
        .defaultValue(int(SL500))
        .property("IDLang", &TRfidReader::idLang, &TRfidReader::setIdLang)
        .defaultValue(0)
        .property("ComPort", &TRfidReader::comPortNumber, &TRfidReader::setComPortNumber)
        .defaultValue(0)
        .property("BaudRate", &TRfidReader::baudRate, &TRfidReader::setBaudRate)
        .type(vcl::enumType("TBaudRate"))
        .defaultValue(0)
        .property("StartSymbol", &TRfidReader::startSymbol, &TRfidReader::setStartSymbol)
        .defaultValue(QString())
        .property("EndSymbol", &TRfidReader::endSymbol, &TRfidReader::setEndSymbol)
        .defaultValue(QStringLiteral("\r"))
        .property("SendSymbol", &TRfidReader::sendSymbol, &TRfidReader::setSendSymbol)
        .defaultValue(QString())
        .property("SendInteval", &TRfidReader::sendInterval, &TRfidReader::setSendInterval)
        .defaultValue(600)
        .property("PeLength", &TRfidReader::peLength, &TRfidReader::setPeLength)
        .defaultValue(0)
        .property("Active", &TRfidReader::active, &TRfidReader::setActive)
        .defaultValue(false)
        .event("OnGetRfid", "TFRFidEvent", vcl::eventSlot(&TRfidReader::OnGetRfid))
        .event("OnError", "TFRFidEvent", vcl::eventSlot(&TRfidReader::OnError))
        .property("Picture", &TRfidReader::picture, &TRfidReader::setPicture)
        .property("Text", &TRfidReader::text, &TRfidReader::setText)
        .defaultValue(QString());

    rtti::ClassBinding<TFrmReadRFid>("TFrmReadRFid", "TForm").factory();

    rtti::RegisterConst(QStringLiteral("SL500"), Variant(int(SL500)));
    rtti::RegisterConst(QStringLiteral("Other"), Variant(int(Other)));
    rtti::RegisterProc(QStringLiteral("GetRfidSN"), QStringLiteral("(Reader: TRfidReader; Lang: Integer; Text: String): String"),
                       [](rtti::CallArgs& a) {
                           QObject* o = rtti::VarToObject(a[0]);
                           auto* reader = qobject_cast<TRfidReader*>(o);
                           // Nil passes on to GetRfidSN as a null reader; an object of another
                           // class is refused.
                           if (o && !reader)
                               throw rtti::Error(QStringLiteral("GetRfidSN takes a TRfidReader"));
                           return Variant(GetRfidSN(reader, a[1].toInt(), a[2].toString()));
                       });
    g_rfidVar = rtti::RegisterVar(
        QStringLiteral("FrmReadRFid"), [] { return rtti::VarFromObject(g_frmReadRFid.data()); },
        [](const Variant& v) {
            QObject* o = rtti::VarToObject(v);
            auto* form = qobject_cast<TFrmReadRFid*>(o);
            // Assigning nil clears the variable, while an object of the wrong class throws and
            // leaves the old form in place.
            if (o && !form)
                throw rtti::Error(QStringLiteral("FrmReadRFid takes a TFrmReadRFid or nil"));
            g_frmReadRFid = form;
        });
}

void unregisterRfidClasses()
{
    // Together with the reset to -1 below, this keeps a second run from withdrawing the same
    // number twice.
    if (g_rfidVar >= 0)
        rtti::UnregisterVar(g_rfidVar);
    g_rfidVar = -1;
    rtti::Registry& r = rtti::Registry::instance();
    r.unregisterModule(r.moduleId(QStringLiteral("vmo_rfid")));
}

// One static unit, so that initialize and finalize act on the same object.
comport::UnitRegistration& rfidUnit()
{
    static comport::UnitRegistration unit(registerRfidClasses, unregisterRfidClasses);
    return unit;
}

} // namespace

void initializeRfidUnits()
{
    comport::initializeComPortUnits();
    // If the registration throws, the serial port units are released again before the exception
    // goes on. A caller whose initialisation failed therefore has nothing to finalise.
    try {
        rfidUnit().initialize();
    } catch (...) {
        comport::finalizeComPortUnits();
        throw;
    }
}

void finalizeRfidUnits()
{
    // Reverse order of initialisation.
    rfidUnit().finalize();
    comport::finalizeComPortUnits();
}

} // namespace vmo::rfid
