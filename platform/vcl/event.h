#pragma once
// Single-cast event slots. A slot holds either a native handler or a script binding (an
// rtti::EventHandler); firing it passes the arguments in the event type's order and copies
// by-reference arguments back to the caller's variables:
//
//   Event<QObject*, bool> OnCloseQuery;          // (Sender; var CanClose: Boolean)
//   bool canClose = true;
//   OnCloseQuery(this, canClose);                // canClose holds what the handler left
//
// Arguments passed as rvalues are copies the handler may change without effect.
// The handler is copied before the call, so it may clear or rebind the slot, or free the
// object that owns it.

#include "platform/rtti/binding.h"

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vmo::vcl {

template <class... A>
class Event {
public:
    using Native = std::function<void(A&...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Event& operator=(Native handler)
    {
        m_native = std::move(handler);
        m_script = nullptr;
        return *this;
    }
    void bindScript(rtti::EventHandler handler)
    {
        m_script = std::move(handler);
        m_native = nullptr;
    }
    // Takes the handler the other slot holds now (later changes of either stay apart).
    void assignFrom(const Event& other)
    {
        m_native = other.m_native;
        m_script = other.m_script;
    }
    void clear()
    {
        m_native = nullptr;
        m_script = nullptr;
    }
    bool assigned() const { return m_native || m_script; }
    explicit operator bool() const { return assigned(); }
    bool isScript() const { return bool(m_script); }

    template <class... X>
    void operator()(X&&... args) const
    {
        static_assert(sizeof...(X) == sizeof...(A), "wrong number of event arguments");
        if (!assigned())
            return;
        std::tuple<A...> vals(std::forward<X>(args)...);
        if (m_native) {
            const Native h = m_native;
            std::apply([&h](A&... a) { h(a...); }, vals);
        } else {
            const rtti::EventHandler h = m_script;
            callScript(h, vals, std::index_sequence_for<A...>());
        }
        writeBack(vals, std::index_sequence_for<A...>(), std::forward<X>(args)...);
    }

private:
    template <size_t... I>
    static void callScript(const rtti::EventHandler& h, std::tuple<A...>& vals, std::index_sequence<I...>)
    {
        Variant v[sizeof...(A) > 0 ? sizeof...(A) : 1] = { rtti::Arg<A>::to(std::get<I>(vals))... };
        rtti::CallArgs ca(v, int(sizeof...(A)));
        h(ca);
        (
            [&] {
                if (ca.written & (uint64_t(1) << I))
                    std::get<I>(vals) = rtti::Arg<A>::from(v[I]);
            }(),
            ...);
    }

    template <class T, class V>
    static void assignBack(T&& target, V& value)
    {
        if constexpr (std::is_lvalue_reference_v<T&&> && !std::is_const_v<std::remove_reference_t<T>>
                      && std::is_same_v<std::remove_cvref_t<T>, V>)
            target = value;
    }

    template <size_t... I, class... X>
    static void writeBack(std::tuple<A...>& vals, std::index_sequence<I...>, X&&... args)
    {
        (assignBack(std::forward<X>(args), std::get<I>(vals)), ...);
    }

    Native m_native;
    rtti::EventHandler m_script;
};

// The event setter of a class binding for an Event member:
//   .event("OnClick", "TNotifyEvent", eventSlot(&Control::OnClick))
template <class C, class E>
auto eventSlot(E C::*member)
{
    return [member](C* self, rtti::EventHandler h) {
        if (h)
            (self->*member).bindScript(std::move(h));
        else
            (self->*member).clear();
    };
}

} // namespace vmo::vcl
