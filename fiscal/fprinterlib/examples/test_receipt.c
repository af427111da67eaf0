/* Prints a test receipt: two articles paid in cash.
 *
 *   fprinter-test-receipt [COM number] [baud]      (defaults: 1 and 9600)
 *
 * Texts go to the library in Windows-1251. */
#include "fiscal/fprinterlib/fprinterlib.h"

#include <stdio.h>
#include <stdlib.h>

/* Set by show and never cleared, so one bad status marks the whole run as failed. */
static int failed = 0;

/* Runs inside each command call, before that call returns, so failed is up to date when main tests
   it. */
static int32_t show(TRetData* r)
{
    int i;
    printf("%-28s status %08x", r->SendStr[0] ? r->SendStr : "(no data)", (unsigned)r->Status);
    for (i = 0; i < r->Count; ++i)
        printf(" [%s]", r->RetItem[i]);
    printf("\n");
    if (r->Status & (FP_TIMEOUT | FP_NACK_RECEIVED | FP_PROTOCOL_ERROR | FP_SYNTAX_ERROR | FP_INVALID_CMD
                     | FP_CMD_NOT_ALLOWED | FP_PRINT_ERROR | FP_PAPER_OUT))
        failed = 1;
    return 0;
}

int main(int argc, char** argv)
{
    const int32_t port = argc > 1 ? atoi(argv[1]) : 1;
    const int32_t baud = argc > 2 ? atoi(argv[2]) : 9600;
    int sent = 1;

    if (InitFPport(port, baud) < 0) {
        fprintf(stderr, "cannot open COM%d\n", (int)port);
        return 2;
    }
    /* The chain stops only at a command that was refused. A command that was sent but reported an
       error also returns 0, so the following ones still go out and failed decides at the end. */
    sent = sent && GetStatus(0, show, 0, 0) == 0;
    sent = sent && OpenFiscalReceipt(0, show, 0, 1, "0000", 1, 0) == 0;
    /* "Хлеб" in Windows-1251, tax group А */
    sent = sent && RegisterItem(0, show, 0, "\xd5\xeb\xe5\xe1", 0xC0, 1.50, 0) == 0;
    sent = sent && RegisterItemExT(0, show, 0, "Milk 1l", 0xC1, 0.89, 2, 0) == 0;
    /* The articles come to 1.50 + 2 * 0.89 = 3.28, paid with 5.00. */
    sent = sent && Total(0, show, 0, "Cash", 'P', 5.00) == 0;
    sent = sent && CloseFiscalReceipt(0, show, 0) == 0;
    CloseFPport();
    if (!sent || failed) {
        fprintf(stderr, "the receipt was not printed\n");
        return 1;
    }
    return 0;
}
