#pragma once
// Application files from a short description, written straight through the storage layer
// (not through the project model), for tests, benchmarks and the example applications.
//
// In code:
//
//   AppFileBuilder app(ITEMID_MAINFORM, "Shop");
//   app.root().title("Shop").language("DelphiScript").script("begin end.");
//   app.root().add(ITEMID_FORM, "Orders").name("frmOrders").autoLoad().script("...");
//   app.root().add(ITEMID_FOLDER, "Reports").add(ITEMID_UNIT, "Totals");
//   app.write("/tmp/shop.vlap");
//
// As text (AppFileBuilder::fromDescription); nesting by indentation, "#" starts a comment:
//
//   PROJECT "Shop"
//     title "Shop"
//     language DelphiScript
//     script main.pas                    # a file beside the description
//     meta Version "Версия" = "2.0"
//     FORM "Orders"
//       name frmOrders
//       autoload
//       script-text "begin\n  ShowMessage('hi');\nend."
//       form orders.dfm
//     FOLDER "Reports"
//       UNIT "Totals"
//     storage {01234567-89AB-CDEF-0123-456789ABCDEF} "Foreign"
//
// Item lines name a kind by its key (PROJECT, LIBRARY, FORM, DM, UNIT, FOLDER, ...);
// "storage" makes a bare sub-storage of any class id. Property lines: name, autoload,
// index N, script FILE, script-text "TEXT", form FILE, form-text "TEXT", no-script,
// no-form, meta NAME "DESCRIPTION" = VALUE, attr NAME = VALUE, title, caption, language,
// stream NAME "TEXT". Values are "text", integers, decimals, true or false.
//
// Defaults: the Name is the caption; kinds with a script get an empty "SCRIPT", kinds with
// a form a minimal form of their class named like the item.

#include "platform/base/hresult.h"
#include "platform/base/variant.h"
#include "platform/storage/guid.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vmo::kx::testing {

class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ItemBuilder {
public:
    ItemBuilder(const Guid& kind, const QString& caption, bool bareStorage = false);

    ItemBuilder& name(const QString& n);
    ItemBuilder& autoLoad(bool on = true);
    ItemBuilder& index(int i);
    ItemBuilder& script(const QString& text);
    ItemBuilder& form(const QByteArray& componentText);
    ItemBuilder& noScript();
    ItemBuilder& noForm();
    ItemBuilder& meta(const QString& name, const QString& description, const Variant& value);
    // Any attribute stream (the root's "Title", "Language", ... or others).
    ItemBuilder& attribute(const QString& name, const Variant& value);
    ItemBuilder& title(const QString& t) { return attribute(QStringLiteral("Title"), Variant(t)); }
    ItemBuilder& caption(const QString& c) { return attribute(QStringLiteral("Caption"), Variant(c)); }
    ItemBuilder& language(const QString& l) { return attribute(QStringLiteral("Language"), Variant(l)); }
    // A raw stream.
    ItemBuilder& stream(const QString& name, const QByteArray& bytes);

    // A child item of a kind; the reference stays valid while the builder lives.
    ItemBuilder& add(const Guid& kind, const QString& caption);
    // A bare sub-storage of any class id (foreign or unregistered kinds).
    ItemBuilder& storage(const Guid& clsid, const QString& caption);

    const QString& itemCaption() const { return m_caption; }
    const Guid& kind() const { return m_kind; }
    const std::deque<ItemBuilder>& children() const { return m_children; }
    bool bareStorage() const { return m_bare; }
    QString itemName() const { return m_name.value_or(m_caption); }
    // The stored form and script as written (the kind's defaults when none was given), and
    // where they came from ("orders.dfm", or "shop.desc:12" for text in the description).
    QByteArray formText() const;
    QString scriptText() const { return m_script.value_or(QString()); }
    bool writesForm() const;
    bool writesScript() const;
    QString formSource() const { return m_formSource; }
    QString scriptSource() const { return m_scriptSource; }
    void setSources(const QString& form, const QString& script);
    // The value of an attribute set with attribute(), language() and the like.
    std::optional<Variant> attributeValue(const QString& name) const;

private:
    friend class AppFileBuilder;
    friend class ItemWriter;
    Guid m_kind;
    QString m_caption;
    bool m_bare;
    std::optional<QString> m_name;
    bool m_autoLoad = false;
    std::optional<int> m_index;
    std::optional<QString> m_script;
    std::optional<QByteArray> m_form;
    bool m_noScript = false;
    bool m_noForm = false;
    struct Meta {
        QString name;
        QString description;
        Variant value;
    };
    std::vector<Meta> m_meta;
    std::vector<std::pair<QString, Variant>> m_attributes;
    std::vector<std::pair<QString, QByteArray>> m_streams;
    std::deque<ItemBuilder> m_children;
    QString m_formSource;
    QString m_scriptSource;
};

class AppFileBuilder {
public:
    explicit AppFileBuilder(const Guid& rootKind, const QString& caption = QStringLiteral("Application"));
    ItemBuilder& root() { return m_root; }
    const ItemBuilder& root() const { return m_root; }

    // Files named in the description are read relative to baseDir. Raises DescriptionError
    // with the line number.
    // descName names the description in the sources of inline texts.
    static AppFileBuilder fromDescription(const QString& text, const QString& baseDir = QString(),
        const QString& descName = QStringLiteral("description"));
    static AppFileBuilder fromDescriptionFile(const QString& fileName);

    // Writes the file, replacing an existing one.
    HRESULT write(const QString& fileName) const;

private:
    ItemBuilder m_root;
};

// A minimal form stream of a class.
QByteArray minimalForm(const QString& name, const QString& className);

} // namespace vmo::kx::testing
