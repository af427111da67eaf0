// The engine's exported functions.
#include "fiscal/fprinterlib/descriptions.h"
#include "fiscal/fprinterlib/engine.h"
#include "fiscal/fprinterlib/export_guard.h"

using vmo::fpr::guarded;
using vmo::fpr::libraryEngine;

extern "C" {

FP_API int32_t InitFPport(int32_t port, int32_t baud) noexcept
{
    return guarded([&] { return libraryEngine().initPort(port, baud); });
}

FP_API int32_t CloseFPport(void) noexcept
{
    return guarded([&] { return libraryEngine().closePort(); });
}

// A window other than 0 wins and the callback argument is then ignored. With window 0 the
// callback, even a null one, replaces the stored one.
FP_API int32_t SendCmdAll(intptr_t window, FPCallback callback, int32_t userData, int32_t cmdCode,
                          const char* data) noexcept
{
    return guarded([&] { return libraryEngine().sendCmdAll({ window, callback, userData }, cmdCode, data); });
}

FP_API int32_t SendCmdMsg(intptr_t window, int32_t userData, int32_t cmdCode, const char* data) noexcept
{
    return guarded([&] { return libraryEngine().sendCmdMsg(window, userData, cmdCode, data); });
}

FP_API int32_t SendCmdCbk(FPCallback callback, int32_t userData, int32_t cmdCode, const char* data) noexcept
{
    return guarded([&] { return libraryEngine().sendCmdCbk(callback, userData, cmdCode, data); });
}

FP_API int32_t SendLast(int32_t sameSequence) noexcept
{
    return guarded([&] { return libraryEngine().sendLast(sameSequence); });
}

// Does not claim the engine, so it works while a command is in flight; the number is read when a
// result is posted.
FP_API int32_t SetMessageNum(int32_t number) noexcept
{
    return guarded([&] { return libraryEngine().setMessageNum(number); });
}

FP_API int32_t SetDecimals(int32_t count) noexcept
{
    return guarded([&] { return libraryEngine().setDecimals(count); });
}

// Returns a pointer, so it cannot go through guarded, which yields an int32_t. It needs neither
// the engine nor an open port.
FP_API const char* CmdDescription(int32_t cmdCode) noexcept { return vmo::fpr::commandDescription(cmdCode); }

// Gives 0 before the first InitFPport and -1 after a failed open or a close.
FP_API int32_t GetRSId(void) noexcept
{
    return guarded([&] { return libraryEngine().portHandle(); });
}

// The handler is looked up at delivery, so a change also affects a command already in flight.
FP_API int32_t SetPostHandler(FPPostHandler handler) noexcept
{
    return guarded([&] {
        libraryEngine().setPostHandler(handler);
        return 0;
    });
}

} // extern "C"
