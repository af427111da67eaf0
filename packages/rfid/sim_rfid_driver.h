#pragma once
// A reader that exists only in memory: cards are put on it and taken off by the test or the
// simulator program, every call is journalled ("rf_light(0,2)"), and any call can be told to
// fail with a number.

#include "packages/rfid/rfid_driver.h"

#include <QByteArray>
#include <QStringList>

#include <map>
#include <memory>

namespace vmo::rfid {

struct SimReaderState {
    QByteArray card;        // serial of the card on the reader; empty: none
    int reportedLength = -1; // what rf_anticoll claims (-1: the card's length)
    std::map<QString, int> failures; // call name -> result
    QStringList journal;
    bool open = false;
};

class SimRfidDriver final : public IRfidDriver {
public:
    explicit SimRfidDriver(std::shared_ptr<SimReaderState> state) : m_state(std::move(state)) { }

    int rf_init_com(int port, int baud) override;
    int rf_ClosePort() override;
    int rf_request(int device, unsigned char mode, unsigned short* cardType) override;
    int rf_anticoll(int device, unsigned char bcnt, unsigned char* snr, unsigned char* len) override;
    int rf_select(int device, unsigned char* snr, unsigned char snrLen, unsigned char* size) override;
    int rf_beep(int device, int ms) override;
    int rf_light(int device, int colour) override;

private:
    int answer(const QString& call, const QString& line);
    std::shared_ptr<SimReaderState> m_state;
};

} // namespace vmo::rfid
