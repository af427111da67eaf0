/* fprinterlib: the fiscal printer's framed serial protocol, one C function per printer command.
 *
 * Texts are terminated Windows-1251 byte strings in both directions; the library translates
 * them to and from the printer's own code table. One port and one command at a time per
 * process: a command sent while another is in flight, or while no port is open, returns -1
 * and delivers nothing. Every other outcome (time-out, NAK, a damaged answer, the printer's
 * own status) is reported in the result block, and the call returns 0.
 *
 * The result block belongs to the library and is overwritten by the next command; a receiver
 * copies what it needs before it sends another one.
 *
 * The header is plain C99. */
#ifndef FPRINTERLIB_H
#define FPRINTERLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(FPRINTERLIB_BUILDING)
#define FP_API __attribute__((visibility("default")))
#else
#define FP_API
#endif

/* The library never lets a C++ exception out. */
#if defined(__cplusplus)
#define FP_NOEXCEPT noexcept
#else
#define FP_NOEXCEPT
#endif

#define FP_RET_ITEMS 20

/* The result of one command. Text fields point into the library's buffers. */
typedef struct TRetData {
    int32_t Count;                      /* number of answer items; 0 when the answer had no data */
    int32_t CmdCode;                    /* command code that was sent */
    int32_t UserData;                   /* the caller's value, returned unchanged */
    uint32_t Status;                    /* FP_* flags below */
    const char* CmdName;                /* description of CmdCode */
    const char* SendStr;                /* the command data as given, before translation */
    const char* Whole;                  /* the whole translated answer data, before splitting */
    const char* RetItem[FP_RET_ITEMS];  /* answer items; entries from Count on are empty texts */
    unsigned char OrigStat[6];          /* the six status bytes with bit 7 cleared */
} TRetData;

/* Status flags. TIMEOUT, NACK_RECEIVED and PROTOCOL_ERROR each stand alone. */
#define FP_SYNTAX_ERROR     0x00000001u
#define FP_INVALID_CMD      0x00000002u
#define FP_CLOCK_NOT_SET    0x00000004u
#define FP_PRINT_ERROR      0x00000008u
#define FP_SUM_OVERFLOW     0x00000010u
#define FP_CMD_NOT_ALLOWED  0x00000020u
#define FP_RAM_CLEARED      0x00000040u
#define FP_RETURN_OPEN      0x00000080u
#define FP_RAM_DESTROYED    0x00000100u
#define FP_PAPER_OUT        0x00000200u
#define FP_FISCAL_OPEN      0x00000400u
#define FP_NONFISCAL_OPEN   0x00000800u
#define FP_SERVICE_OPEN     0x00001000u
#define FP_F_ABSENT         0x00002000u
#define FP_F_MODULE_NUM     0x00004000u
#define FP_F_WRITE_ERROR    0x00010000u
#define FP_F_FULL           0x00020000u
#define FP_F_READ_ONLY      0x00040000u
#define FP_F_CLOSE_ERROR    0x00080000u
#define FP_F_LOW_SPACE      0x00100000u
#define FP_F_FORMATTED      0x00200000u
#define FP_F_FISCALIZED     0x00400000u
#define FP_F_SER_NUM        0x00800000u
#define FP_PROTOCOL_ERROR   0x01000000u
#define FP_NACK_RECEIVED    0x02000000u
#define FP_TIMEOUT          0x04000000u
#define FP_COMMON_ERROR     0x08000000u
#define FP_F_COMMON_ERROR   0x10000000u

/* Message number used for posted results until SetMessageNum changes it. */
#define FP_DEFAULT_MESSAGE  0x1099

/* Receives the result block on the sending thread, after the library is idle again (so it may
 * send the next command). The return value is ignored. */
typedef int32_t (*FPCallback)(TRetData* result);

/* Stands in for posting a window message: called with the window, the message number,
 * wParam = the command code and lParam = the address of the result block. It runs on the
 * sending thread and must copy the block before it returns. */
typedef void (*FPPostHandler)(intptr_t window, uint32_t message, intptr_t wParam, intptr_t lParam);

/* ---- engine ---- */

/* Opens "COM<port>" at <baud>, 8 data bits, no parity, 1 stop bit. Returns the port handle
 * (non-negative) or -1. A port that is already open is closed first. */
FP_API int32_t InitFPport(int32_t port, int32_t baud) FP_NOEXCEPT;
/* Flushes, purges and closes the port; non-zero on success. */
FP_API int32_t CloseFPport(void) FP_NOEXCEPT;
FP_API int32_t SendCmdAll(intptr_t window, FPCallback callback, int32_t userData, int32_t cmdCode,
                          const char* data) FP_NOEXCEPT;
FP_API int32_t SendCmdMsg(intptr_t window, int32_t userData, int32_t cmdCode, const char* data) FP_NOEXCEPT;
FP_API int32_t SendCmdCbk(FPCallback callback, int32_t userData, int32_t cmdCode, const char* data) FP_NOEXCEPT;
/* Resends the last command; sameSequence 0 repeats its sequence number (the printer then
 * answers again without executing it twice), otherwise the next number is used. */
FP_API int32_t SendLast(int32_t sameSequence) FP_NOEXCEPT;
FP_API int32_t SetMessageNum(int32_t number) FP_NOEXCEPT;
/* Decimals of prices and amounts, 0..3; -1 and no change outside that range. */
FP_API int32_t SetDecimals(int32_t count) FP_NOEXCEPT;
FP_API const char* CmdDescription(int32_t cmdCode) FP_NOEXCEPT;
FP_API int32_t GetRSId(void) FP_NOEXCEPT;
/* Installs the handler of posted results (0 removes it: posted results are then dropped). */
FP_API int32_t SetPostHandler(FPPostHandler handler) FP_NOEXCEPT;

/* ---- printer commands ----
 * Each takes the window (0 for none), the callback (used when the window is 0) and the
 * caller's value, then its own arguments. Flags are true when not 0. */
#define FP_TARGET intptr_t window, FPCallback callback, int32_t userData

FP_API int32_t ClearDisplay(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t DisplayTextLL(FP_TARGET, const char* text) FP_NOEXCEPT;
FP_API int32_t OpenNonfiscalReceipt(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t CloseNonfiscalReceipt(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t PrintNonfiscalText(FP_TARGET, const char* text) FP_NOEXCEPT;
FP_API int32_t SetHeaderFooter(FP_TARGET, int32_t line, const char* text) FP_NOEXCEPT;
FP_API int32_t SetPrintOptions(FP_TARGET, int32_t flag1, int32_t flag2, int32_t flag3, int32_t flag4) FP_NOEXCEPT;
FP_API int32_t SetForwardHeader(FP_TARGET, int32_t flag) FP_NOEXCEPT;
FP_API int32_t AdvancePaper(FP_TARGET, int32_t lines) FP_NOEXCEPT;
FP_API int32_t CutReceipt(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t DisplayTextUL(FP_TARGET, const char* text) FP_NOEXCEPT;
FP_API int32_t OpenFiscalReceipt(FP_TARGET, int32_t operatorNumber, const char* password, int32_t till,
                                 int32_t invoice) FP_NOEXCEPT;
FP_API int32_t RegisterItemExT(FP_TARGET, const char* name, unsigned char group, double price, double quantity,
                               double discount) FP_NOEXCEPT;
FP_API int32_t RegisterItem(FP_TARGET, const char* name, unsigned char group, double price, double discount) FP_NOEXCEPT;
FP_API int32_t GetTaxRates(FP_TARGET, const char* from, const char* to) FP_NOEXCEPT;
FP_API int32_t GetLastTaxRates(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t SubTotal(FP_TARGET, int32_t print, int32_t display, double percent) FP_NOEXCEPT;
FP_API int32_t RegisterAndDisplay(FP_TARGET, const char* name, unsigned char group, double price,
                                  double discount) FP_NOEXCEPT;
FP_API int32_t Total(FP_TARGET, const char* text, unsigned char payMode, double amount) FP_NOEXCEPT;
FP_API int32_t PrintFiscalText(FP_TARGET, const char* text) FP_NOEXCEPT;
FP_API int32_t CloseFiscalReceipt(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t SetDateTime(FP_TARGET, const char* date, const char* time) FP_NOEXCEPT;
FP_API int32_t GetDateTime(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t DisplayDateTime(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t LastFiscalClosure(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t GetCurrentTaxes(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t FiscalMemoryLookup(FP_TARGET, int32_t number) FP_NOEXCEPT;
FP_API int32_t GetCurrentSums(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t GetFreeClosures(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t FiscalClosure(FP_TARGET, unsigned char option) FP_NOEXCEPT;
FP_API int32_t ServiceInputOutput(FP_TARGET, double amount) FP_NOEXCEPT;
FP_API int32_t PrintDiagnosticInfo(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t Fiscalise(FP_TARGET, const char* first, const char* second) FP_NOEXCEPT;
FP_API int32_t PrintFiscalMemoryByNum(FP_TARGET, int32_t from, int32_t to, int32_t flag) FP_NOEXCEPT;
FP_API int32_t GetStatus(FP_TARGET, int32_t flag) FP_NOEXCEPT;
FP_API int32_t GetFiscalClosureStatus(FP_TARGET, int32_t flag) FP_NOEXCEPT;
FP_API int32_t PrintReportByDate(FP_TARGET, const char* from, const char* to) FP_NOEXCEPT;
FP_API int32_t SetMulDecCurRF(FP_TARGET, int32_t multiplier, int32_t decimals, const char* currency,
                              int32_t groups) FP_NOEXCEPT;
FP_API int32_t GetMulDecCurRF(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t PrintRepFreeText(FP_TARGET, const char* text) FP_NOEXCEPT;
FP_API int32_t SetFMNumber(FP_TARGET, const char* text) FP_NOEXCEPT;
FP_API int32_t ProgramTestArea(FP_TARGET, int32_t flag) FP_NOEXCEPT;
FP_API int32_t GetDiagnosticInfo(FP_TARGET, int32_t flag) FP_NOEXCEPT;
FP_API int32_t SetCountrySerial(FP_TARGET, int32_t country, const char* serial) FP_NOEXCEPT;
FP_API int32_t OperatorsReport(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t PrintFiscalMemoryByDate(FP_TARGET, const char* from, const char* to, int32_t flag) FP_NOEXCEPT;
FP_API int32_t PrintReportByNum(FP_TARGET, int32_t from, int32_t to) FP_NOEXCEPT;
FP_API int32_t SetTaxRates(FP_TARGET, int32_t rate1, int32_t rate2, int32_t rate3, int32_t rate4) FP_NOEXCEPT;
FP_API int32_t GetCurrentTaxRates(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t GetTaxNumber(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t DisplayFreeText(FP_TARGET, const char* text) FP_NOEXCEPT;
FP_API int32_t SetOperatorPassword(FP_TARGET, int32_t operatorNumber, const char* oldPassword,
                                   const char* newPassword) FP_NOEXCEPT;
FP_API int32_t SetOperatorName(FP_TARGET, int32_t operatorNumber, const char* password, const char* name) FP_NOEXCEPT;
FP_API int32_t GetReceiptInfo(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t VoidSell(FP_TARGET, const char* name, unsigned char group, double price) FP_NOEXCEPT;
FP_API int32_t OpenDrawer(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t MakeReceiptCopy(FP_TARGET, unsigned char copies) FP_NOEXCEPT;
FP_API int32_t DayInfo(FP_TARGET) FP_NOEXCEPT;
FP_API int32_t GetOperatorInfo(FP_TARGET, unsigned char operatorNumber) FP_NOEXCEPT;
FP_API int32_t GetLastReceipt(FP_TARGET) FP_NOEXCEPT;

#undef FP_TARGET

#ifdef __cplusplus
}
#endif

#endif /* FPRINTERLIB_H */
