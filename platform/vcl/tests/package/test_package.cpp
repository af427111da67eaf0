// A run-time package for the loader tests: a component class with a property, a method
// and an event, and a constant.

#include "platform/vcl/binding_types.h"
#include "platform/vcl/component.h"
#include "platform/vcl/event.h"
#include "platform/vcl/package.h"

#include "platform/rtti/registration.h"

namespace {

class TScaleSim : public vmo::vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TScaleSim(QObject* owner = nullptr) : vmo::vcl::Component(owner) { }
    int weight() const { return m_weight; }
    // The value is stored before the event fires, so a handler that reads weight() gets the new
    // one. Setting the same weight again fires too.
    void setWeight(int w)
    {
        m_weight = w;
        OnWeight(this);
    }
    // With a weight of 1250, a tare of 250 leaves 1000.
    int tare(int grams) { return m_weight - grams; }

    vmo::vcl::Event<QObject*> OnWeight;

private:
    int m_weight = 0;
};

// Filled by registerAll and needed by unregisterAll, so the two have to run in that order.
int g_constHandle = 0;

void registerAll()
{
    vmo::rtti::ClassBinding<TScaleSim>("TScaleSim", "TComponent")
        .factory()
        .property("Weight", &TScaleSim::weight, &TScaleSim::setWeight)
        .method("Tare", &TScaleSim::tare)
        .event("OnWeight", "TNotifyEvent", vmo::vcl::eventSlot(&TScaleSim::OnWeight));
    g_constHandle = vmo::rtti::RegisterConst("ScaleMaxGrams", vmo::Variant(15000));
}

// Takes back the constant alone; the class binding is not undone here.
void unregisterAll() { vmo::rtti::UnregisterConst(g_constHandle); }

} // namespace

// Hands both callbacks to the package descriptor together with the description the loader reports.
VELMORA_PACKAGE("vcl_test_package", "Test scales", registerAll, unregisterAll, nullptr)

#include "test_package.moc"
