// dbudf_floor.so: one function for every dbudf function, with the same arguments and result,
// that does nothing. The benchmark declares them beside the real ones (as floor_<name>), so
// what the engine itself spends on an external function call (argument descriptors, the
// result's copy and, for FREE_IT results, its allocation and release) is measured apart from
// what the functions do.

#include <ibase.h>
#include <ib_util.h>

#define FLOOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

ISC_TIMESTAMP* noTimestamp() noexcept
{
    auto* t = static_cast<ISC_TIMESTAMP*>(ib_util_malloc(sizeof(ISC_TIMESTAMP)));
    if (t)
        *t = ISC_TIMESTAMP {};
    return t;
}

char* noText() noexcept
{
    auto* s = static_cast<char*>(ib_util_malloc(1));
    if (s)
        *s = '\0';
    return s;
}

} // namespace

#define FLOOR_TS_INT(name) \
    FLOOR_EXPORT int floor_##name(const ISC_TIMESTAMP*) noexcept { return 0; }
#define FLOOR_TS_TS_INT(name) \
    FLOOR_EXPORT int floor_##name(const ISC_TIMESTAMP*, const ISC_TIMESTAMP*) noexcept { return 0; }
#define FLOOR_DOUBLE(name) \
    FLOOR_EXPORT double floor_##name(const double*) noexcept { return 0; }
#define FLOOR_CHECK(name, T) \
    FLOOR_EXPORT int floor_##name(const char*, const int*, const T*, const T*) noexcept { return 1; }

FLOOR_TS_INT(year)
FLOOR_TS_INT(month)
FLOOR_TS_INT(day)
FLOOR_TS_INT(dayofmonth)
FLOOR_TS_INT(dayofyear)
FLOOR_TS_INT(dayofweek)
FLOOR_TS_INT(quarter)
FLOOR_TS_INT(weekofyear)
FLOOR_EXPORT int floor_isleapyear(const int*) noexcept { return 0; }
FLOOR_EXPORT ISC_TIMESTAMP* floor_addmonth(const ISC_TIMESTAMP*, const int*) noexcept { return noTimestamp(); }
FLOOR_EXPORT ISC_TIMESTAMP* floor_addyear(const ISC_TIMESTAMP*, const int*) noexcept { return noTimestamp(); }
FLOOR_TS_TS_INT(ageindays)
FLOOR_TS_TS_INT(ageinmonths)
FLOOR_TS_TS_INT(ageinweeks)

FLOOR_DOUBLE(doubleabs)
FLOOR_DOUBLE(doubleplus)
FLOOR_DOUBLE(doublesqr)
FLOOR_DOUBLE(doublesqrt)
FLOOR_EXPORT int floor_integerabs(const int*) noexcept { return 0; }
FLOOR_EXPORT double floor_roundfloat(const double*, const double*) noexcept { return 0; }
FLOOR_EXPORT int floor_truncate(const double*) noexcept { return 0; }

FLOOR_EXPORT char* floor_alltrim(const char*) noexcept { return noText(); }
FLOOR_EXPORT char* floor_character(const int*) noexcept { return noText(); }
FLOOR_EXPORT char* floor_crlf() noexcept { return noText(); }
FLOOR_EXPORT int floor_stringlength(const char*) noexcept { return 0; }
FLOOR_EXPORT int floor_substr(const char*, const char*) noexcept { return 0; }
FLOOR_EXPORT char* floor_copysubstr(const char*, const int*, const int*) noexcept { return noText(); }
FLOOR_EXPORT char* floor_replacestr_it(const char*, const char*, const char*) noexcept { return noText(); }
FLOOR_EXPORT char* floor_findword(const char*, const int*) noexcept { return noText(); }
FLOOR_EXPORT char* floor_findnthword(const char*, const int*) noexcept { return noText(); }
// Not FREE_IT, like rupper and rlower: the argument's own buffer comes back unchanged.
FLOOR_EXPORT char* floor_rupper(char* s) noexcept { return s; }
FLOOR_EXPORT char* floor_rlower(char* s) noexcept { return s; }
FLOOR_EXPORT char* floor_blobaspchar(const BLOBCALLBACK) noexcept { return noText(); }

FLOOR_EXPORT int floor_check_inscheme(const char*, const int*) noexcept { return 1; }
FLOOR_CHECK(check_numeric, double)
FLOOR_CHECK(check_integer, int)
FLOOR_CHECK(check_string, char)
FLOOR_CHECK(check_date, ISC_DATE)
