#include "platform/script/engine.h"

#include <pthread.h>

#include <algorithm>

#include "platform/script/debugger.h"
#include "platform/script/module.h"

namespace vmo::script {

Engine::Engine()
{
    // The stack of this thread, less a margin for unwinding and for the natives the last
    // script frame calls.
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0 && low && size > 0) {
            const size_t margin = std::min<size_t>(size / 4, 1024 * 1024);
            stackLimit = reinterpret_cast<uintptr_t>(low) + margin;
        }
        pthread_attr_destroy(&attr);
    }
}

Engine& Engine::current()
{
    thread_local Engine engine;
    return engine;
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
