#pragma once
// One scripter per project item: the script text in its language, the module form whose
// components and properties the script reaches unqualified, the named items of its name
// space, the running module, event bindings by procedure name, and the host callbacks.
//
// Name resolution, after the script's own locals, procedures and variables: used units,
// the module form (components, then its members), members of global named items (Self),
// named items, the parent scripter chain, registered globals and the language library.

#include "platform/script/module.h"

#include <QPointer>

#include <functional>

namespace vmo::script {

class Frontend;

class Scripter : public NameResolver {
public:
    Scripter();
    ~Scripter() override;
    Scripter(const Scripter&) = delete;
    Scripter& operator=(const Scripter&) = delete;

    // Language by exact name ("DelphiScript"); false when unknown (the language stays).
    bool SetLanguage(const QString& name);
    QString language() const;
    const Frontend* frontend() const { return m_frontend; }

    // Script text.
    void clearScript() { setScriptText(QString()); }
    void setScriptText(const QString& text);
    QString scriptText() const { return m_text; }
    bool loadScript(const QString& path);
    bool saveScript(const QString& path) const;

    // The document name the debugger and error messages show (the item's path).
    void setName(const QString& name) { m_name = name; }
    QString documentName() const;

    void SetModule(QObject* form);
    QObject* module() const { return m_form.data(); }
    // A named object; global: its members are reachable unqualified. Replaces an item of
    // the same name.
    void AddItem(const QString& name, bool global, const Variant& object);
    void AddObjectToScript(QObject* object, const QString& name, bool global = false);
    void clearItems();

    // Compiles and runs the main block. Raises ScriptError with document, line, column and
    // message on a syntax or run-time error.
    void Run();
    bool isRunning() const { return m_running; }
    // The running script as an object (empty when not running).
    Variant GetScriptRun() const;
    ScriptModulePtr runningModule() const { return m_running ? m_module : nullptr; }
    // Ends the running script: loops end, try/except does not catch it.
    void Stop();
    // An expression in the running script's context.
    Variant Evaluate(const QString& expression);
    // First error (1-based line and column, message); true when the text has none.
    bool CheckSyntaxEx2(int& line, int& column, QString& message, bool flag = false);
    // Calls a procedure of the running script; by-reference arguments are written back.
    Variant callProcedure(const QString& name, std::vector<Variant>& args);

    // Event binding by procedure name.
    struct EventBinding {
        QPointer<QObject> component;
        QString eventName;
        QString procName;
        bool hook = true;
        bool installed = false;
    };
    void bindEvent(QObject* component, const QString& eventName, const QString& procName, bool hook);
    // Removes the first binding of that component and event (event name ignoring case).
    bool unbindEvent(QObject* component, const QString& eventName);
    const std::vector<EventBinding>& boundEvents() const { return m_bindings; }
    void HookAllEvents();
    void UnhookAllEvents();
    void setLinkEvents(bool on);
    bool linkEvents() const { return m_linkEvents; }

    // Host callbacks.
    std::function<void(QString& displayName, QString& path)> scriptPathCallback;
    std::function<Scripter*()> parentScripterCallback;
    std::function<QObject*()> ancestorFormCallback;
    // A unit named in "uses": the running script (or item) of that name; empty: the named
    // item of that name.
    std::function<Variant(const QString& name)> unitResolver;
    // Errors of event handlers (they never propagate into the component that fired).
    std::function<void(const ScriptError&)> onEventError;

    // NameResolver
    uint64_t resolverVersion() const override { return m_version; }
    bool resolveName(const QString& name, Binding& out) override;
    bool stopRequested() const override { return m_stopRequested; }

private:
    struct Item {
        QString name;
        bool global = false;
        Variant object;
    };
    void compile();
    bool resolveHere(const QString& name, Binding& out, bool includeModule);
    void install(EventBinding& b, bool on);
    void fireEvent(const QString& procName, rtti::CallArgs& args);
    Scripter* parent() const { return parentScripterCallback ? parentScripterCallback() : nullptr; }
    template <class F>
    auto entry(F&& body) -> decltype(body());

    const Frontend* m_frontend = nullptr;
    QString m_text;
    QString m_name;
    ProgramPtr m_program;
    bool m_compiled = false;
    ScriptModulePtr m_module;
    bool m_running = false;
    bool m_stopRequested = false;
    QPointer<QObject> m_form;
    Variant m_formObject; // keeps the form's wrapper for cached names
    std::vector<Item> m_items;
    std::vector<EventBinding> m_bindings;
    bool m_linkEvents = true;
    uint64_t m_version = 1;
    std::shared_ptr<Scripter*> m_self;
};

} // namespace vmo::script
