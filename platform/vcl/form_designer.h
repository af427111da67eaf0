#pragma once
// The form designer services an item's script designer offers the project model: a form
// or data module made from its stored stream or saved to one, the used modules that
// Form.Name references resolve against, unique names for new components, and a change
// notification whenever the designed form changes (a component renamed, added or freed,
// or an edit reported through modified()).

#include "platform/vcl/component.h"
#include "platform/vcl/stream/component_text.h"

#include <QPointer>

#include <functional>
#include <vector>

class QIODevice;

namespace vmo::vcl {

class FormDesigner : public QObject, private ComponentNotifier {
    Q_OBJECT
public:
    // designing: the designed form is in the design state (the development environment);
    // false for a form that runs.
    explicit FormDesigner(bool designing = false);
    ~FormDesigner() override;

    // Makes the root from the class (the item kind's, not the stream's), owned by owner,
    // and reads the stream into it; an empty stream gives the bare class. Raises
    // StreamError and frees the half-made root on failure.
    Component* CreateFromStream(QByteArrayView stream, const QString& className, QObject* owner = nullptr);
    void SaveToStream(QIODevice& device) const;
    QByteArray SaveToBytes() const;
    void SaveToFile(const QString& fileName) const;

    void SetDesignedComponent(Component* root);
    Component* designedComponent() const { return m_root.data(); }
    void AddUsedModule(Component* module);
    void RemoveUsedModule(Component* module);
    // "Button1", "Button2", ...: the class name without its leading T and the lowest number
    // free in the designed root.
    QString UniqueName(const QString& className) const;

    // Reports an edit of the designed form.
    void modified();
    std::function<void()> OnChange;

private:
    void componentRenamed(Component* c, const QString& oldName, const QString& newName) override;
    void componentDestroyed(Component* c) override;
    bool inDesignedForm(Component* c) const;
    Component* findModule(const QString& name) const;

    QPointer<Component> m_root;
    std::vector<QPointer<Component>> m_used;
    bool m_designing;
};

} // namespace vmo::vcl
