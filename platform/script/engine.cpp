#include "platform/script/engine.h"

#include "platform/script/debugger.h"
#include "platform/script/module.h"

namespace vmo::script {

Engine& Engine::current()
{
    thread_local Engine engine;
    return engine;
}

void Engine::refreshAttention()
{
    uint32_t a = attention.load() & ~uint32_t(Debug);
    if (debugger)
        a |= Debug;
    attention.store(a);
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
