#pragma once
// The fprinterlib exports the fiscal printer component uses, as a table of function
// pointers. The default table holds the linked library's exports; tests may put their own
// entries in.

#include "fiscal/fprinterlib/fprinterlib.h"

namespace vmo::fiscal {

#define VMO_FP_TARGET intptr_t, FPCallback, int32_t

struct FprinterApi {
    int32_t (*InitFPport)(int32_t, int32_t);
    int32_t (*CloseFPport)();
    int32_t (*SendLast)(int32_t);
    int32_t (*SetPostHandler)(FPPostHandler);
    int32_t (*GetStatus)(VMO_FP_TARGET, int32_t);
    int32_t (*GetFiscalClosureStatus)(VMO_FP_TARGET, int32_t);
    int32_t (*OpenFiscalReceipt)(VMO_FP_TARGET, int32_t, const char*, int32_t, int32_t);
    int32_t (*RegisterItemExT)(VMO_FP_TARGET, const char*, unsigned char, double, double, double);
    int32_t (*SubTotal)(VMO_FP_TARGET, int32_t, int32_t, double);
    int32_t (*Total)(VMO_FP_TARGET, const char*, unsigned char, double);
    int32_t (*CloseFiscalReceipt)(VMO_FP_TARGET);
    int32_t (*GetLastReceipt)(VMO_FP_TARGET);
    int32_t (*OpenNonfiscalReceipt)(VMO_FP_TARGET);
    int32_t (*CloseNonfiscalReceipt)(VMO_FP_TARGET);
    int32_t (*PrintNonfiscalText)(VMO_FP_TARGET, const char*);
    int32_t (*PrintFiscalText)(VMO_FP_TARGET, const char*);
    int32_t (*SetHeaderFooter)(VMO_FP_TARGET, int32_t, const char*);
    int32_t (*DisplayTextUL)(VMO_FP_TARGET, const char*);
    int32_t (*ClearDisplay)(VMO_FP_TARGET);
    int32_t (*SetDateTime)(VMO_FP_TARGET, const char*, const char*);
    int32_t (*GetDateTime)(VMO_FP_TARGET);
    int32_t (*FiscalClosure)(VMO_FP_TARGET, unsigned char);
    int32_t (*ServiceInputOutput)(VMO_FP_TARGET, double);
    int32_t (*PrintFiscalMemoryByDate)(VMO_FP_TARGET, const char*, const char*, int32_t);
    int32_t (*SetOperatorName)(VMO_FP_TARGET, int32_t, const char*, const char*);
};

#undef VMO_FP_TARGET

// The exports of the library this code is linked with.
const FprinterApi& linkedFprinterApi();

} // namespace vmo::fiscal
