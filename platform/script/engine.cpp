#include "platform/script/engine.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/script/debugger.h"
#include "platform/script/module.h"

namespace vmo::script {

namespace {

// The main thread's stack without pthread_getattr_np, which reads all of /proc/self/maps for
// it (most of a millisecond of every start): the kernel puts the program's name at the top of
// that stack, and the stack may grow to its limit below the top.
bool mainThreadStack(uintptr_t& low, size_t& size)
{
    if (gettid() != getpid())
        return false;
    rlimit limit {};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (rlim_t(1) << 30))
        return false;
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    const long page = sysconf(_SC_PAGESIZE);
    if (!name || page <= 0)
        return false;
    const uintptr_t end = reinterpret_cast<uintptr_t>(name) + std::strlen(name) + 1 + sizeof(void*);
    const uintptr_t top = (end + uintptr_t(page) - 1) & ~(uintptr_t(page) - 1);
    size = size_t(limit.rlim_cur) & ~size_t(page - 1);
    if (size == 0 || size >= top)
        return false;
    low = top - size;
    return true;
}

bool threadStack(uintptr_t& low, size_t& size)
{
    if (mainThreadStack(low, size))
        return true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void* address = nullptr;
    const bool ok = pthread_attr_getstack(&attr, &address, &size) == 0 && address && size > 0;
    pthread_attr_destroy(&attr);
    low = reinterpret_cast<uintptr_t>(address);
    return ok;
}

} // namespace

Engine::Engine()
{
    // The stack of this thread, less a margin for unwinding and for the natives the last
    // script frame calls.
    uintptr_t low = 0;
    size_t size = 0;
    if (threadStack(low, size)) {
        const size_t margin = std::min<size_t>(size / 4, 1024 * 1024);
        stackLimit = low + margin;
    }
}

Engine& Engine::current()
{
    thread_local Engine engine;
    return engine;
}

void Engine::FrameScope::overflow()
{
    ScriptError e(QStringLiteral("Stack overflow"), QStringLiteral("EStackOverflow"));
    e.setNumber(errnum::OutOfStackSpace);
    throw e;
}

void Engine::refreshAttention()
{
    // Atomic on the one bit: an agent thread may switch its debugger on or off meanwhile.
    if (debugger && debugger->active())
        attention.fetch_or(Debug);
    else
        attention.fetch_and(~uint32_t(Debug));
}

void Engine::interrupt()
{
    interrupted.store(true);
    attention.fetch_or(Abort);
}

void Engine::clearInterrupt()
{
    if (!interrupted.exchange(false))
        return;
    // The abort bit stays while an evaluation that may be aborted runs.
    if (!abortFlag)
        attention.fetch_and(~uint32_t(Abort));
}

void Engine::statementSlow(Frame& f)
{
    const uint32_t a = attention.load(std::memory_order_relaxed);
    if (a & Abort) {
        if ((abortFlag && abortFlag->load()) || interrupted.load())
            throw AbortSignal();
    }
    if (a & Stop) {
        for (Frame* fr = &f; fr; fr = fr->caller)
            if (fr->module && fr->module->resolver() && fr->module->resolver()->stopRequested())
                throw StopSignal();
    }
    if ((a & Debug) && debugger)
        debugger->statement(f);
}

} // namespace vmo::script
