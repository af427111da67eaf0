/*
 * Forwards the reader calls to a vendor library opened at run time. The constructor asks the
 * package loader for the path, opens the library and binds its entry points; a step that fails
 * leaves its reason in m_error. The forwarding methods test m_handle alone, so a handle may stay
 * set only when all the function pointers were found. Without one they return kNoVendorLibrary and
 * call nothing.
 */
#include "packages/rfid/rfid_driver.h"

#include "platform/vcl/package_loader.h"

#include <QFile>

#include <dlfcn.h>

namespace vmo::rfid {

VendorLibraryDriver::VendorLibraryDriver()
{
    QString name = qEnvironmentVariable("VELMORA_RFID_LIBRARY");
    if (name.isEmpty())
        name = QStringLiteral("libMasterRD.so");
    // Only from a package folder, under the rules packages follow: a library taken from the
    // linker's path or a folder others may write would run unvetted code in the program.
    QString path;
    try {
        path = vcl::TDCPackageLoader::instance()->trustedLibraryPath(name);
    } catch (const vcl::PackageError& e) {
        m_error = QStringLiteral("The reader's vendor library %1 is not installed in a package folder (%2)")
                      .arg(name, e.message());
        return;
    }
    // RTLD_NOW resolves the library's own undefined symbols here, so a missing dependency fails
    // the load instead of a later reader call. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded afterwards.
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror() clears its message when read, so it is called once and the result kept.
        const char* e = ::dlerror();
        m_error = QStringLiteral("The reader's vendor library %1 is not installed (%2)")
                      .arg(path, e ? QString::fromLocal8Bit(e) : QString());
        return;
    }
    // The cast takes its type from the member passed in, so the member's declaration must match
    // the library's real signature; dlsym() checks nothing. Only the first missing name is
    // reported: without rf_select and rf_light the message names rf_select.
    auto bind = [this](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(m_handle, name));
        if (!fn && m_error.isEmpty())
            m_error = QStringLiteral("The reader's vendor library lacks %1").arg(QLatin1String(name));
    };
    bind(m_init, "rf_init_com");
    bind(m_close, "rf_ClosePort");
    bind(m_request, "rf_request");
    bind(m_anticoll, "rf_anticoll");
    bind(m_select, "rf_select");
    bind(m_beep, "rf_beep");
    bind(m_light, "rf_light");
    if (!m_error.isEmpty()) {
        ::dlclose(m_handle);
        // Pointers already bound dangle after dlclose(); the null handle keeps the methods below
        // and the destructor from using the library again.
        m_handle = nullptr;
    }
}

VendorLibraryDriver::~VendorLibraryDriver()
{
    if (m_handle)
        ::dlclose(m_handle);
}

int VendorLibraryDriver::rf_init_com(int port, int baud) { return m_handle ? m_init(port, baud) : kNoVendorLibrary; }
int VendorLibraryDriver::rf_ClosePort() { return m_handle ? m_close() : kNoVendorLibrary; }
int VendorLibraryDriver::rf_request(int device, unsigned char mode, unsigned short* cardType)
{
    return m_handle ? m_request(device, mode, cardType) : kNoVendorLibrary;
}
int VendorLibraryDriver::rf_anticoll(int device, unsigned char bcnt, unsigned char* snr, unsigned char* len)
{
    return m_handle ? m_anticoll(device, bcnt, snr, len) : kNoVendorLibrary;
}
int VendorLibraryDriver::rf_select(int device, unsigned char* snr, unsigned char snrLen, unsigned char* size)
{
    return m_handle ? m_select(device, snr, snrLen, size) : kNoVendorLibrary;
}
int VendorLibraryDriver::rf_beep(int device, int ms) { return m_handle ? m_beep(device, ms) : kNoVendorLibrary; }
int VendorLibraryDriver::rf_light(int device, int colour) { return m_handle ? m_light(device, colour) : kNoVendorLibrary; }

} // namespace vmo::rfid
