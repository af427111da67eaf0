/*
 * Holds the table that tells the tests how to call each function, and looks up its entries by
 * entry point name. The argument and result letters decide which C function type the module caller
 * uses, so they must match the real functions.
 */
#include "dbudf/tests/udf_signatures.h"

#include <stdexcept>
#include <string>

namespace vmo::dbudf::test {

const std::vector<UdfSignature>& udfSignatures()
{
    // Each row gives the entry point, the SQL name, the argument letters and the result letter.
    // The views point at string literals, so they stay valid as long as the program runs.
    static const std::vector<UdfSignature> all = {
        {"addmonth", "addmonth", "TI", 't'},
        {"addyear", "addyear", "TI", 't'},
        {"ageindays", "ageindays", "TT", 'i'},
        {"ageinmonths", "ageinmonths", "TT", 'i'},
        {"ageinweeks", "ageinweeks", "TT", 'i'},
        {"alltrim", "alltrim", "S", 's'},
        {"blobaspchar", "blobaspchar", "B", 's'},
        {"character", "\"CHARACTER\"", "I", 's'},
        {"check_date", "check_date", "SIAA", 'i'},
        {"check_inscheme", "check_inscheme", "SI", 'i'},
        {"check_integer", "check_integer", "SIII", 'i'},
        {"check_numeric", "check_numeric", "SIDD", 'i'},
        {"check_string", "check_string", "SISS", 'i'},
        {"copysubstr", "copysubstr", "SII", 's'},
        {"crlf", "crlf", "", 's'},
        {"day", "\"DAY\"", "T", 'i'},
        {"dayofmonth", "dayofmonth", "T", 'i'},
        {"dayofweek", "dayofweek", "T", 'i'},
        {"dayofyear", "dayofyear", "T", 'i'},
        {"doubleabs", "doubleabs", "D", 'd'},
        {"doubleplus", "doubleplus", "D", 'd'},
        {"doublesqr", "doublesqr", "D", 'd'},
        {"doublesqrt", "doublesqrt", "D", 'd'},
        {"findnthword", "findnthword", "SI", 's'},
        {"findword", "findword", "SI", 's'},
        {"integerabs", "integerabs", "I", 'i'},
        {"isleapyear", "isleapyear", "I", 'i'},
        {"month", "\"MONTH\"", "T", 'i'},
        {"quarter", "quarter", "T", 'i'},
        {"replacestr_it", "replacestr_it", "SSS", 's'},
        {"rlower", "rlower", "S", 'r'},
        {"roundfloat", "roundfloat", "DD", 'd'},
        {"rupper", "rupper", "S", 'r'},
        {"stringlength", "stringlength", "S", 'i'},
        {"substr", "substr", "SS", 'i'},
        {"truncate", "truncate", "D", 'i'},
        {"weekofyear", "weekofyear", "T", 'i'},
        {"year", "\"YEAR\"", "T", 'i'},
    };
    return all;
}

const UdfSignature& signatureOf(std::string_view name)
{
    // The comparison is exact and uses the unquoted entry point name: "year" is found, the quoted
    // SQL form is not.
    for (const auto& s : udfSignatures())
        if (s.name == name)
            return s;
    // An unknown name throws, so callers need no null check on the reference.
    throw std::invalid_argument("no function " + std::string(name));
}

} // namespace vmo::dbudf::test
