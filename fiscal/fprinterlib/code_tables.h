#pragma once
// Translation between Windows-1251 and the printer's own table of Cyrillic letters.

#include <cstddef>
#include <cstdint>

namespace vmo::fpr {

// Windows-1251 byte → the byte the printer prints as the same (or the nearest) character.
uint8_t toPrinter(uint8_t cp1251);
// Printer byte of an answer → Windows-1251.
uint8_t fromPrinter(uint8_t printer);

void translateToPrinter(const char* in, uint8_t* out, size_t length);
void translateFromPrinter(char* text, size_t length);

} // namespace vmo::fpr
