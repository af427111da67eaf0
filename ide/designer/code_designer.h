#pragma once
// The link between a designed form and its item's script: which procedures can handle an
// event, a new handler with the event's signature in the script's language, and the removal
// of handlers nobody filled. The language's front-end writes the procedure text. The text is
// the item's script by default; the script editor links its own text while it has the item
// open, so the designer edits what the user sees.

#include <QObject>
#include <QStringList>

#include <functional>

namespace vmo::script {
class Frontend;
class Scripter;
}
namespace vmo::vcl {
class Component;
}

namespace vmo::ide {

class DesignModel;

class CodeDesigner : public QObject {
    Q_OBJECT
public:
    explicit CodeDesigner(QObject* parent = nullptr);

    // The scripter's language and text.
    void attach(script::Scripter* scripter);
    // Another text (the editor's), in the given language.
    void setTextSource(const QString& language, std::function<QString()> get, std::function<void(const QString&)> set);
    const script::Frontend* language() const;
    QString text() const { return m_get ? m_get() : QString(); }

    // Procedures of the script that fit the event type, in text order.
    QStringList proceduresFor(const QString& eventTypeName) const;
    bool procedureExists(const QString& name) const;
    // The 1-based line of the procedure's heading; 0 when absent.
    int lineOf(const QString& name) const;
    // Appends an empty handler with the event type's parameters unless a procedure of that
    // name exists; returns the line the caret goes to (0 without a language).
    int ensureHandler(const QString& name, const QString& eventTypeName);
    // Unbinds the events of root and its components bound to procedures with an empty body
    // and removes those procedures from the text; returns their names.
    QStringList removeEmptyHandlers(vcl::Component* root);
    // Unbinds the events of root and its components whose procedure the text no longer has
    // (renamed or deleted there; the loader would skip them without a word); returns
    // "Button1.OnClick = Gone" for each.
    QStringList dropStaleBindings(vcl::Component* root);

    // "Button1Click" for Button1.OnClick; "FormCreate" for the root's OnCreate.
    static QString handlerName(vcl::Component* root, vcl::Component* c, const QString& eventPath);
    // "(Sender: TObject; var Key: Char)" for an event type.
    static QString signatureText(const QString& eventTypeName);

    // Binds the event (to its handler name when unbound), makes the handler when missing and
    // asks to show it. False when the model refused or there is no script language.
    bool editHandler(DesignModel* model, vcl::Component* c, const QString& eventPath);

signals:
    // The script editor shows the procedure (line of its body).
    void handlerRequested(const QString& procedure, const QString& signature, int line);
    void textChanged();

private:
    const script::Frontend* m_language = nullptr;
    std::function<QString()> m_get;
    std::function<void(const QString&)> m_set;
};

} // namespace vmo::ide
