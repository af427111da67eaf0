// Compiles and runs arbitrary text as a script: the first byte picks the language (its value
// modulo 3: DelphiScript, VBScript, JavaScript), the rest is the script. Nothing may crash or
// leave undefined behaviour; a script that fails ends with a ScriptError.
//
// Scripts may loop, allocate and talk without end, so each runs under limits: a watchdog
// thread interrupts it after a time, once the heap grows past a size, or once its dialogs
// (the only output a bare runtime has) have shown too much text; a single allocation past
// a size fails (the runtime's "Out of memory"). Files are closed to it.
#include "platform/base/prompter.h"
#include "platform/rtti/registry.h"
#include "platform/script/engine.h"
#include "platform/script/error.h"
#include "platform/script/frontend.h"
#include "platform/script/scripter.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <malloc.h>
#include <mutex>
#include <thread>

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

// Under the address sanitizer: an allocation past the limit fails instead of ending the run.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

namespace {

using namespace vmo;

constexpr auto TimeLimit = std::chrono::milliseconds(2000);
constexpr size_t HeapLimit = size_t(384) << 20;
constexpr qsizetype OutputLimit = 1 << 20;

size_t heapInUse()
{
    if (__sanitizer_get_current_allocated_bytes)
        return __sanitizer_get_current_allocated_bytes();
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Interrupts the armed engine when its time is up or the heap is too large.
class Watchdog {
public:
    Watchdog()
    {
        std::thread([this] { run(); }).detach();
    }

    void arm(script::Engine& engine)
    {
        std::lock_guard l(m_mu);
        m_engine = &engine;
        m_deadline = std::chrono::steady_clock::now() + TimeLimit;
        m_cv.notify_all();
    }
    void disarm()
    {
        std::lock_guard l(m_mu);
        m_engine = nullptr;
    }
    // From the script's own thread (its dialogs).
    void stopNow()
    {
        std::lock_guard l(m_mu);
        if (m_engine)
            m_engine->interrupt();
    }

private:
    [[noreturn]] void run()
    {
        std::unique_lock l(m_mu);
        for (;;) {
            m_cv.wait_for(l, std::chrono::milliseconds(10));
            if (m_engine && (std::chrono::steady_clock::now() > m_deadline || heapInUse() > HeapLimit))
                m_engine->interrupt();
        }
    }

    std::mutex m_mu;
    std::condition_variable m_cv;
    script::Engine* m_engine = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
};

Watchdog& watchdog()
{
    static Watchdog* w = new Watchdog(); // its thread outlives every input
    return *w;
}

// Answers every dialog at once, counting what it would show.
class CountingPrompter final : public Prompter {
public:
    qsizetype shown = 0;

    int message(const MessageRequest& r) override
    {
        see(r.text.size() + r.caption.size());
        return safeAnswer(r.buttons);
    }
    bool inputQuery(const QString& caption, const QString& prompt, QString& value, bool) override
    {
        see(caption.size() + prompt.size() + value.size());
        value = QStringLiteral("42");
        return (shown & 1) == 0;
    }
    bool openFile(const FileRequest&, QString&) override { return false; }
    bool saveFile(const FileRequest&, QString&) override { return false; }
    bool chooseFolder(const QString&, QString&) override { return false; }

private:
    void see(qsizetype n)
    {
        shown += n + 1;
        if (shown > OutputLimit)
            watchdog().stopNow();
    }
};

CountingPrompter& prompter()
{
    static CountingPrompter p;
    return p;
}

// The string list's file methods fail here: a mutated script must not write where it likes.
void closeFiles()
{
    for (const char* name : { "LoadFromFile", "SaveToFile" }) {
        rtti::MethodInfo m;
        m.name = QString::fromLatin1(name);
        m.variadic = true;
        m.minArgs = 0;
        m.fn = [](QObject*, rtti::CallArgs&) -> Variant {
            throw rtti::Error(QStringLiteral("Files are closed to this script"), QStringLiteral("EFOpenError"));
        };
        rtti::Registry::instance().addMethod(QStringLiteral("TStringList"), std::move(m));
    }
}

void setUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The languages register their libraries first, then the file methods are replaced.
    script::findLanguage(QStringLiteral("DelphiScript"));
    closeFiles();
    Prompter::setCurrent(&prompter());
    watchdog();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 16 * 1024)
        return 0;
    setUp();
    static const char* const languages[] = { "DelphiScript", "VBScript", "JavaScript" };
    const QString language = QString::fromLatin1(languages[data[0] % 3]);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    script::Engine& engine = script::Engine::current();
    prompter().shown = 0;
    {
        script::Scripter s;
        if (!s.SetLanguage(language))
            return 0;
        s.setName(QStringLiteral("fuzz"));
        s.setScriptText(text);
        watchdog().arm(engine);
        try {
            s.Run();
        } catch (const script::ScriptError&) {
        }
        watchdog().disarm();
    }
    // An interrupt that came as the script ended is not the next one's.
    engine.clearInterrupt();
    return 0;
}
