/*
 * Binds the table of function pointers to the linked library's global exports; it is built once,
 * on the first call, and shared by reference afterwards.
 */
#include "fiscal/component/fprinter_api.h"

namespace vmo::fiscal {

const FprinterApi& linkedFprinterApi()
{
    // The initialisers are positional, so their order must match the fields of FprinterApi: two
    // swapped entries of equal signature would still compile.
    static const FprinterApi api {
        ::InitFPport, ::CloseFPport, ::SendLast, ::SetPostHandler, ::GetStatus, ::GetFiscalClosureStatus,
        ::OpenFiscalReceipt, ::RegisterItemExT, ::SubTotal, ::Total, ::CloseFiscalReceipt, ::GetLastReceipt,
        ::OpenNonfiscalReceipt, ::CloseNonfiscalReceipt, ::PrintNonfiscalText, ::PrintFiscalText,
        ::SetHeaderFooter, ::DisplayTextUL, ::ClearDisplay, ::SetDateTime, ::GetDateTime, ::FiscalClosure,
        ::ServiceInputOutput, ::PrintFiscalMemoryByDate, ::SetOperatorName,
    };
    return api;
}

} // namespace vmo::fiscal
