#pragma once
// What one answer of the printer says: 78 state flags (the library's 30 status flags, then
// the 48 bits of the six status bytes), the readable state texts, and whether the answer
// stops an operation.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace vmo::fiscal {

constexpr int kStatusFlagCount = 30;
constexpr int kStateFlagCount = kStatusFlagCount + 48;

struct PrinterState {
    std::array<bool, kStateFlagCount> flags {};
    QStringList texts; // each ends in LF CR
    bool fatal = false;
    bool fiscalReceiptOpen = false;
};

PrinterState analyseState(uint32_t status, const unsigned char origStat[6]);

// The texts by themselves, for tables and the log.
QString statusFlagText(int flag);          // empty for flags without a text
QString statusBitText(int byte, int bit);  // byte 0..5, bit 0..7

} // namespace vmo::fiscal
