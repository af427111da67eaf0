#pragma once
// The 38 functions dbudf.so exports to the Firebird server. Entry points keep the names the
// databases declare, with C linkage and Firebird's calling convention for legacy UDFs:
// arguments by reference (a null pointer stands for an SQL NULL, see dbudf.sql), integers and
// doubles returned by value, texts and timestamps returned in memory from ib_util_malloc,
// which the server frees.
//
// `truncate` clashes with the C library's function of that name, so this header is for the
// library's own sources only, never together with <unistd.h>.

#include <ibase.h>

#define DBUDF_EXPORT extern "C" __attribute__((visibility("default")))

// Date parts and date arithmetic.
DBUDF_EXPORT int year(const ISC_TIMESTAMP* ts) noexcept;
DBUDF_EXPORT int month(const ISC_TIMESTAMP* ts) noexcept;
DBUDF_EXPORT int day(const ISC_TIMESTAMP* ts) noexcept;
DBUDF_EXPORT int dayofmonth(const ISC_TIMESTAMP* ts) noexcept;
DBUDF_EXPORT int dayofyear(const ISC_TIMESTAMP* ts) noexcept;
DBUDF_EXPORT int dayofweek(const ISC_TIMESTAMP* ts) noexcept;
DBUDF_EXPORT int quarter(const ISC_TIMESTAMP* ts) noexcept;
DBUDF_EXPORT int weekofyear(const ISC_TIMESTAMP* ts) noexcept;
DBUDF_EXPORT int isleapyear(const int* year) noexcept;
DBUDF_EXPORT ISC_TIMESTAMP* addmonth(const ISC_TIMESTAMP* ts, const int* months) noexcept;
DBUDF_EXPORT ISC_TIMESTAMP* addyear(const ISC_TIMESTAMP* ts, const int* years) noexcept;
DBUDF_EXPORT int ageindays(const ISC_TIMESTAMP* from, const ISC_TIMESTAMP* to) noexcept;
DBUDF_EXPORT int ageinmonths(const ISC_TIMESTAMP* from, const ISC_TIMESTAMP* to) noexcept;
DBUDF_EXPORT int ageinweeks(const ISC_TIMESTAMP* from, const ISC_TIMESTAMP* to) noexcept;

// Numbers.
DBUDF_EXPORT double doubleabs(const double* x) noexcept;
DBUDF_EXPORT double doubleplus(const double* x) noexcept;
DBUDF_EXPORT double doublesqr(const double* x) noexcept;
DBUDF_EXPORT double doublesqrt(const double* x) noexcept;
DBUDF_EXPORT int integerabs(const int* i) noexcept;
DBUDF_EXPORT double roundfloat(const double* x, const double* digits) noexcept;
DBUDF_EXPORT int truncate(const double* x) noexcept;

// Texts (single-byte, code page 1251).
DBUDF_EXPORT char* alltrim(const char* s) noexcept;
DBUDF_EXPORT char* character(const int* code) noexcept;
DBUDF_EXPORT char* crlf() noexcept;
DBUDF_EXPORT int stringlength(const char* s) noexcept;
DBUDF_EXPORT int substr(const char* needle, const char* text) noexcept;
DBUDF_EXPORT char* copysubstr(const char* s, const int* from, const int* count) noexcept;
DBUDF_EXPORT char* replacestr_it(const char* s, const char* find, const char* replace) noexcept;
DBUDF_EXPORT char* findword(const char* s, const int* pos) noexcept;
DBUDF_EXPORT char* findnthword(const char* s, const int* n) noexcept;
DBUDF_EXPORT char* rupper(char* s) noexcept;
DBUDF_EXPORT char* rlower(char* s) noexcept;
DBUDF_EXPORT char* blobaspchar(const BLOBCALLBACK blob) noexcept;

// Goods attribute schemes.
DBUDF_EXPORT int check_inscheme(const char* field, const int* scheme) noexcept;
DBUDF_EXPORT int check_numeric(const char* field, const int* scheme, const double* a, const double* b) noexcept;
DBUDF_EXPORT int check_integer(const char* field, const int* scheme, const int* a, const int* b) noexcept;
DBUDF_EXPORT int check_string(const char* field, const int* scheme, const char* a, const char* b) noexcept;
DBUDF_EXPORT int check_date(const char* field, const int* scheme, const ISC_DATE* a, const ISC_DATE* b) noexcept;
