#pragma once
// The card reader's vendor calls as an interface: the seven calls the component makes, each
// answering 0 on success. Implementations: the vendor library loaded at run time
// (VendorLibraryDriver) and the simulator (SimRfidDriver).

#include <QString>

#include <functional>
#include <memory>

namespace vmo::rfid {

class IRfidDriver {
public:
    virtual ~IRfidDriver() = default;
    virtual int rf_init_com(int port, int baud) = 0;
    virtual int rf_ClosePort() = 0;
    virtual int rf_request(int device, unsigned char mode, unsigned short* cardType) = 0;
    // snr receives up to bufferSize bytes; len the count the reader reports.
    virtual int rf_anticoll(int device, unsigned char bcnt, unsigned char* snr, unsigned char* len) = 0;
    virtual int rf_select(int device, unsigned char* snr, unsigned char snrLen, unsigned char* size) = 0;
    virtual int rf_beep(int device, int ms) = 0;
    virtual int rf_light(int device, int colour) = 0;
};

// The number rf_init_com answers when there is no vendor library.
constexpr int kNoVendorLibrary = -1;

// The vendor library (a shared object exporting the seven C functions): "libMasterRD.so", or
// the name or path VELMORA_RFID_LIBRARY gives, taken only from a trusted package folder
// under the rules packages follow (TDCPackageLoader::trustedLibraryPath). When it cannot be
// loaded every call answers kNoVendorLibrary and loadError() says why.
class VendorLibraryDriver final : public IRfidDriver {
public:
    VendorLibraryDriver();
    ~VendorLibraryDriver() override;
    bool loaded() const { return m_handle != nullptr; }
    QString loadError() const { return m_error; }

    int rf_init_com(int port, int baud) override;
    int rf_ClosePort() override;
    int rf_request(int device, unsigned char mode, unsigned short* cardType) override;
    int rf_anticoll(int device, unsigned char bcnt, unsigned char* snr, unsigned char* len) override;
    int rf_select(int device, unsigned char* snr, unsigned char snrLen, unsigned char* size) override;
    int rf_beep(int device, int ms) override;
    int rf_light(int device, int colour) override;

private:
    void* m_handle = nullptr;
    QString m_error;
    int (*m_init)(int, int) = nullptr;
    int (*m_close)() = nullptr;
    int (*m_request)(int, unsigned char, unsigned short*) = nullptr;
    int (*m_anticoll)(int, unsigned char, unsigned char*, unsigned char*) = nullptr;
    int (*m_select)(int, unsigned char*, unsigned char, unsigned char*) = nullptr;
    int (*m_beep)(int, int) = nullptr;
    int (*m_light)(int, int) = nullptr;
};

using RfidDriverFactory = std::function<std::unique_ptr<IRfidDriver>()>;

} // namespace vmo::rfid
