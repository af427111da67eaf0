/*
 * Turns the C++ signature of a getter, setter, method or free function into a registry entry plus
 * a closure callable with Variants. At bind time the detail templates take the signature apart and
 * Arg<T>::type() supplies the declared types. At call time the closure casts the receiver with
 * self(), converts the arguments with Arg<T>::from, runs the callable and converts its result with
 * Arg<T>::to. The class has to be registered before members are added to it. A modifier such as
 * defaultValue() or optional() acts on the entry of its kind added last, so it must come before
 * the next one.
 */
#pragma once
// Binding a native class for scripts, form streams and the object inspector in a short
// table:
//
//   rtti::ClassBinding<TLabel>("TLabel", "TControl")
//       .factory()                                    // TLabel(QObject* owner)
//       .property("Caption", &TLabel::caption, &TLabel::setCaption).defaultValue("")
//       .property("Count", &TLabel::count)            // read-only
//       .property("Tag", [](TLabel* l) { return l->tag(); }, [](TLabel* l, int v) { l->setTag(v); })
//       .indexed("Lines", &TLabel::line, &TLabel::setLine).isDefault()
//       .method("Add", &TLabel::add)                  // int add(const QString&, bool&): by-ref written back
//       .event("OnClick", "TNotifyEvent", [](TLabel* l, rtti::EventHandler h) { l->onClick.bindScript(h); });
//
// Parameter and result types come from the C++ signature: int, int64_t, double,
// vmo::Currency, bool, QString, QChar (Char), QDateTime (date-time), Variant, pointers to
// QObject classes (objects). A non-const lvalue reference parameter is by reference: the
// script variable receives the value the method leaves in it.
// Entries are tagged with the registry's current module (see ModuleScope).

#include "platform/rtti/native_object.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vmo::rtti {

// Conversion between a C++ parameter type and a Variant.
template <class T, class Enable = void>
struct Arg;

// The int, double, bool and QString versions read the raw field when the kind already matches and
// use the converting call otherwise. A String "12" therefore still reaches an int parameter, while
// a value that cannot convert throws before the bound function runs.
template <>
struct Arg<int> {
    static TypeRef type() { return TypeKind::Integer; }
    static int from(const Variant& v) { return v.kind() == Variant::Kind::Integer ? v.rawInt() : v.toInt(); }
    static Variant to(int x) { return Variant(x); }
};
template <>
struct Arg<int64_t> {
    static TypeRef type() { return TypeKind::Int64; }
    static int64_t from(const Variant& v) { return v.toInt64(); }
    static Variant to(int64_t x) { return Variant(x); }
};
template <>
struct Arg<double> {
    static TypeRef type() { return TypeKind::Double; }
    static double from(const Variant& v) { return v.kind() == Variant::Kind::Double ? v.rawDouble() : v.toDouble(); }
    static Variant to(double x) { return Variant(x); }
};
template <>
struct Arg<Currency> {
    static TypeRef type() { return TypeKind::Currency; }
    static Currency from(const Variant& v) { return v.toCurrency(); }
    static Variant to(Currency x) { return Variant(x); }
};
template <>
struct Arg<bool> {
    static TypeRef type() { return TypeKind::Boolean; }
    static bool from(const Variant& v) { return v.kind() == Variant::Kind::Boolean ? v.rawBool() : v.toBool(); }
    static Variant to(bool x) { return Variant(x); }
};
template <>
struct Arg<QString> {
    static TypeRef type() { return TypeKind::String; }
    static QString from(const Variant& v) { return v.isString() ? v.rawString() : v.toString(); }
    static Variant to(QString x) { return Variant(std::move(x)); }
};
template <>
struct Arg<QChar> {
    static TypeRef type() { return TypeKind::Char; }
    // A number is taken as a character code and text gives its first character, so Integer 65
    // yields 'A' but String "65" yields '6'. Empty text gives the null character.
    static QChar from(const Variant& v)
    {
        if (v.isNumeric())
            return QChar(v.toInt());
        const QString s = v.toString();
        return s.isEmpty() ? QChar() : s.at(0);
    }
    static Variant to(QChar x) { return Variant(x); }
};
template <>
struct Arg<QDateTime> {
    static TypeRef type() { return TypeKind::DateTime; }
    static QDateTime from(const Variant& v) { return v.isEmpty() ? QDateTime() : v.toDateTime(); }
    // An invalid QDateTime has no day number, so it goes out as day 0 and the result is still a
    // Date.
    static Variant to(const QDateTime& x) { return x.isValid() ? Variant::fromDateTime(x) : Variant::fromDate(0); }
};
template <>
struct Arg<Variant> {
    static TypeRef type() { return TypeKind::Variant; }
    static Variant from(const Variant& v) { return v; }
    static Variant to(Variant x) { return x; }
};
// Object parameters. An empty object value arrives as nullptr, so a bound function with a pointer
// parameter has to expect null.
template <class T>
struct Arg<T*, std::enable_if_t<std::is_base_of_v<QObject, T>>> {
    // The declared type is the C++ class name known to moc, which need not be the name the class
    // was registered under; for a property, ClassBinding::type() can replace it.
    static TypeRef type() { return TypeRef::object(QString::fromLatin1(T::staticMetaObject.className())); }
    static T* from(const Variant& v)
    {
        const ObjectPtr o = v.toObject();
        if (!o)
            return nullptr;
        // Holding the wrapper does not keep the component alive, so this test has to come before
        // qobject() is used for the cast.
        if (!o->isAlive())
            throw Error(objectDestroyedText());
        T* t = qobject_cast<T*>(o->qobject());
        if (!t)
            throw Error(QStringLiteral("Invalid class typecast"));
        return t;
    }
    static Variant to(T* x) { return Variant(ObjectPtr(NativeObject::of(x))); }
};

namespace detail {

// Reduces const QString& to QString, which selects the right Arg specialisation and gives a type
// that can be stored by value in a tuple.
template <class T>
using Plain = std::remove_cv_t<std::remove_reference_t<T>>;

// True for bool&, false for const bool&, bool&& and bool*. Only parameters for which this holds
// are written back after a call.
template <class T>
constexpr bool isOutParam = std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;

// Signature of a callable with its receiver first: R(Self*, A...).
template <class F>
struct Callable : Callable<decltype(&F::operator())> { };
// Matches the operator() of a mutable lambda; the const form below matches an ordinary one. The
// closure class is dropped from the result. A generic lambda or an overloaded operator() has no
// single address to take, so it cannot be bound.
template <class R, class C, class... A>
struct Callable<R (C::*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct Callable<R (C::*)(A...) const> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Callable<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
};

template <class R, class C, class... A>
struct Member {
    using Ret = R;
    using Self = C;
    using Args = std::tuple<A...>;
};
template <class F>
struct MemberOf;
// A noexcept member function has a type of its own that neither specialisation matches; wrap such
// a function in a lambda to bind it.
template <class R, class C, class... A>
struct MemberOf<R (C::*)(A...)> : Member<R, C, A...> { };
template <class R, class C, class... A>
struct MemberOf<R (C::*)(A...) const> : Member<R, C, A...> { };

template <class Tuple>
struct Params;
template <class... A>
struct Params<std::tuple<A...>> {
    // Expands to one ParamInfo per parameter. For add(const QString&, bool&) the first is a const
    // String and the second a by-reference Boolean. A signature carries no names, so they stay
    // empty until paramNames() fills them in.
    static ParamList list()
    {
        return ParamList { ParamInfo { QString(), Arg<Plain<A>>::type(), isOutParam<A>, std::is_const_v<std::remove_reference_t<A>>,
                                       false }... };
    }
};

template <class R>
TypeRef resultType()
{
    // There is no Arg<void>, so a void result has to be handled before Arg is looked up.
    if constexpr (std::is_void_v<R>)
        return TypeKind::Void;
    else
        return Arg<Plain<R>>::type();
}

// Calls f(prefix..., converted args...) and writes by-reference parameters back.
template <class R, class... A, size_t... I, class F, class... Prefix>
Variant invokeUnpacked(F& f, CallArgs& args, std::tuple<A...>*, std::index_sequence<I...>, Prefix... prefix)
{
    // Braced initialisation converts from left to right and finishes before the call, so a failing
    // conversion means the function never starts. An argument beyond args.count is converted from
    // an empty Variant, giving 0, false or empty text for the simple types. The tuple owns the
    // values, so reference parameters have something to bind to that outlives the call.
    std::tuple<Plain<A>...> vals { Arg<Plain<A>>::from(int(I) < args.count ? args[int(I)] : Variant())... };
    Variant result;
    if constexpr (std::is_void_v<R>)
        std::invoke(f, prefix..., std::get<I>(vals)...);
    else
        result = Arg<Plain<R>>::to(std::invoke(f, prefix..., std::get<I>(vals)...));
    (
        [&] {
            // Runs after the call has returned, so a function that throws leaves the caller's
            // arguments as they were. For add(const QString&, bool&) only index 1 is stored, and
            // writeBack() sets bit 1 of args.written.
            if constexpr (isOutParam<A>)
                args.writeBack(int(I), Arg<Plain<A>>::to(std::get<I>(vals)));
        }(),
        ...);
    return result;
}

template <class R, class Tuple, class F, class... Prefix>
Variant invoke(F& f, CallArgs& args, Prefix... prefix)
{
    // The null Tuple pointer is only a tag from which A... is deduced; it is never dereferenced.
    return invokeUnpacked<R>(f, args, static_cast<Tuple*>(nullptr), std::make_index_sequence<std::tuple_size_v<Tuple>>(),
                             prefix...);
}

// Receiver and argument list of a member function pointer or of a callable taking the
// receiver pointer first.
template <class C, class F, class = void>
struct MethodShape {
    using Sig = Callable<F>;
    using Ret = typename Sig::Ret;
    // A callable lists its receiver as first parameter, which scripts do not pass. For [](TLabel*
    // l, int v) this leaves just int.
    template <class T>
    struct Drop;
    template <class S, class... A>
    struct Drop<std::tuple<S, A...>> {
        using type = std::tuple<A...>;
    };
    using Args = typename Drop<typename Sig::Args>::type;
};
// A member function pointer has no receiver among its parameters, so nothing is dropped.
// std::invoke takes the receiver first for both shapes, which lets the binding code treat them
// alike.
template <class C, class F>
struct MethodShape<C, F, std::enable_if_t<std::is_member_function_pointer_v<F>>> {
    using Ret = typename MemberOf<F>::Ret;
    using Args = typename MemberOf<F>::Args;
};

// Casts the receiver of each class member access. The object must not be null, and C needs its own
// Q_OBJECT: without it staticMetaObject is the base's, and a plain base object would pass the
// quick test.
template <class C>
C* self(QObject* o)
{
    if (o->metaObject() == &C::staticMetaObject) // the usual case, without walking the class chain
        return static_cast<C*>(o);
    // Instances of classes derived from C have another meta-object and are accepted here; an
    // unrelated class ends in the error.
    C* c = qobject_cast<C*>(o);
    if (!c)
        throw Error(QStringLiteral("Invalid class typecast"));
    return c;
}

} // namespace detail

template <class C>
class ClassBinding {
public:
    // Registers the class (base: the nearest registered Qt superclass unless named).
    explicit ClassBinding(const QString& name, const QString& base = QString()) : m_name(name)
    {
        Registry::instance().registerClass(name, base, &C::staticMetaObject, nullptr);
    }
    // A binding that only adds members to a class registered elsewhere.
    static ClassBinding extend(const QString& name) { return ClassBinding(name, Extend {}); }

    // Scripts create instances with C(QObject* owner).
    ClassBinding& factory()
    {
        // The call arguments are ignored. As a template member this is compiled only when used, so
        // a class without a C(QObject*) constructor can still be bound if factory() is not called.
        classInfo().factory = [](QObject* owner, CallArgs&) -> QObject* { return new C(owner); };
        return *this;
    }
    ClassBinding& factory(Factory f)
    {
        classInfo().factory = std::move(f);
        return *this;
    }

    template <class G>
    ClassBinding& property(const QString& name, G getter)
    {
        // Passing nullptr makes S std::nullptr_t, which addProperty() tests at compile time to
        // leave the setter out.
        return addProperty(name, getter, nullptr);
    }
    template <class G, class S>
    ClassBinding& property(const QString& name, G getter, S setter)
    {
        return addProperty(name, getter, setter);
    }
    // Modifiers of the last property.
    ClassBinding& defaultValue(const Variant& v)
    {
        m_lastProp->defaultValue = v;
        // A separate flag, because an empty Variant may itself be the default.
        m_lastProp->hasDefault = true;
        return *this;
    }
    ClassBinding& unpublished()
    {
        m_lastProp->published = false;
        return *this;
    }
    ClassBinding& stored(std::function<bool(C*)> f)
    {
        // Wraps the typed predicate so that the entry can hold it for a plain QObject.
        m_lastProp->stored = [f = std::move(f)](QObject* o) { return f(detail::self<C>(o)); };
        return *this;
    }
    ClassBinding& type(const TypeRef& t) // enumeration, set or class name of the last property
    {
        // Changes only the declared type; reading and writing still convert by the C++ types of
        // the getter and setter.
        m_lastProp->type = t;
        return *this;
    }

    template <class G>
    ClassBinding& indexed(const QString& name, G getter)
    {
        return addIndexed(name, getter, nullptr);
    }
    template <class G, class S>
    ClassBinding& indexed(const QString& name, G getter, S setter)
    {
        return addIndexed(name, getter, setter);
    }
    ClassBinding& isDefault()
    {
        m_lastIndexed->isDefault = true;
        return *this;
    }

    template <class F>
    ClassBinding& method(const QString& name, F fn)
    {
        using Shape = detail::MethodShape<C, F>;
        MethodInfo m;
        m.name = name;
        m.params = detail::Params<typename Shape::Args>::list();
        m.result = detail::resultType<typename Shape::Ret>();
        // Tells that fn converts its arguments through Arg itself. rawMethod() does not set this,
        // as its function receives the arguments as they come.
        m.convertsItself = true;
        // mutable, because invoke() takes the callable by non-const reference and a captured copy
        // would otherwise be const.
        m.fn = [fn](QObject* o, CallArgs& args) mutable {
            return detail::invoke<typename Shape::Ret, typename Shape::Args>(fn, args, detail::self<C>(o));
        };
        m_lastMethod = &Registry::instance().addMethod(m_name, std::move(m));
        return *this;
    }
    // Trailing parameters that may be left out (filled with their type's empty value).
    ClassBinding& optional(int count)
    {
        // With three parameters and optional(1), minArgs becomes 2. The count must lie between 0
        // and the number of parameters.
        m_lastMethod->minArgs = int(m_lastMethod->params.size()) - count;
        return *this;
    }
    // A method that takes its arguments as they come: the parameters of `params` (the
    // compact notation, "const SQL: String") and, when variadic, any number after them.
    ClassBinding& rawMethod(const QString& name, const QString& params, const TypeRef& result,
                            std::function<Variant(C*, CallArgs&)> fn, bool variadic = false)
    {
        MethodInfo m;
        m.name = name;
        m.params = parseParams(params);
        m.result = result;
        m.variadic = variadic;
        // Only the receiver is converted here. The function has to check args.count itself and
        // call writeBack() for its by-reference parameters.
        m.fn = [fn = std::move(fn)](QObject* o, CallArgs& args) { return fn(detail::self<C>(o), args); };
        m_lastMethod = &Registry::instance().addMethod(m_name, std::move(m));
        return *this;
    }
    ClassBinding& paramNames(const QStringList& names)
    {
        // Surplus names are ignored, and parameters beyond the list keep the name they had.
        for (int i = 0; i < names.size() && i < int(m_lastMethod->params.size()); ++i)
            m_lastMethod->params[size_t(i)].name = names[i];
        return *this;
    }

    ClassBinding& event(const QString& name, const QString& eventType, std::function<void(C*, EventHandler)> set)
    {
        EventInfo e;
        e.name = name;
        e.typeName = eventType;
        e.set = [set = std::move(set)](QObject* o, EventHandler h) { set(detail::self<C>(o), std::move(h)); };
        Registry::instance().addEvent(m_name, std::move(e));
        return *this;
    }

private:
    // A tag that keeps the private constructor apart from the public one, so that extend() does
    // not register the class again.
    struct Extend { };
    ClassBinding(const QString& name, Extend) : m_name(name) { }

    ClassInfo& classInfo()
    {
        // The class must already be registered, by the constructor or elsewhere for extend(), as
        // the result is dereferenced at once.
        return const_cast<ClassInfo&>(*Registry::instance().findClass(m_name));
    }

    template <class G, class S>
    ClassBinding& addProperty(const QString& name, G getter, S setter)
    {
        using GShape = detail::MethodShape<C, G>;
        using T = detail::Plain<typename GShape::Ret>;
        PropertyInfo p;
        p.name = name;
        p.type = Arg<T>::type();
        p.get = [getter](QObject* o) mutable -> Variant { return Arg<T>::to(std::invoke(getter, detail::self<C>(o))); };
        // Without a setter p.set stays empty. With one, the value is converted to the setter's own
        // first parameter type, which may differ from the getter's result type that gives the
        // property its declared type.
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            using SShape = detail::MethodShape<C, S>;
            using V = detail::Plain<std::tuple_element_t<0, typename SShape::Args>>;
            p.set = [setter](QObject* o, const Variant& v) mutable { std::invoke(setter, detail::self<C>(o), Arg<V>::from(v)); };
        }
        m_lastProp = &Registry::instance().addProperty(m_name, std::move(p));
        return *this;
    }

    template <class G, class S>
    ClassBinding& addIndexed(const QString& name, G getter, S setter)
    {
        using GShape = detail::MethodShape<C, G>;
        using GArgs = typename GShape::Args;
        using T = detail::Plain<typename GShape::Ret>;
        IndexedPropertyInfo p;
        p.name = name;
        p.type = Arg<T>::type();
        // The getter's parameters define the indices, so the setter must take the same ones in the
        // same order, followed by the value.
        for (const ParamInfo& i : detail::Params<GArgs>::list())
            p.indexTypes.push_back(i.type);
        p.get = [getter](QObject* o, CallArgs& index) mutable -> Variant {
            return detail::invoke<typename GShape::Ret, GArgs>(getter, index, detail::self<C>(o));
        };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            using SShape = detail::MethodShape<C, S>;
            using SArgs = typename SShape::Args;
            p.set = [setter](QObject* o, CallArgs& index, const Variant& v) mutable {
                // The value is the setter's last parameter.
                std::vector<Variant> all(index.v, index.v + index.count);
                // For Lines[3] := "x" the list becomes {3, "x"}, matching setLine(int, const
                // QString&). It is a copy, so the caller's index list is neither grown nor
                // changed.
                all.push_back(v);
                CallArgs a(all.data(), int(all.size()));
                detail::invoke<void, SArgs>(setter, a, detail::self<C>(o));
            };
        }
        m_lastIndexed = &Registry::instance().addIndexedProperty(m_name, std::move(p));
        return *this;
    }

    QString m_name;
    // These point at the entry added last of each kind and are null until there is one, so a
    // modifier needs a preceding property(), indexed() or method() call on the same binding
    // object.
    PropertyInfo* m_lastProp = nullptr;
    IndexedPropertyInfo* m_lastIndexed = nullptr;
    MethodInfo* m_lastMethod = nullptr;
};

// A free routine with its parameter types taken from the C++ signature.
template <class F>
int bindProc(const QString& name, F fn)
{
    using Sig = detail::Callable<F>;
    ProcInfo p;
    p.name = name;
    p.params = detail::Params<typename Sig::Args>::list();
    p.result = detail::resultType<typename Sig::Ret>();
    // No receiver is involved, so the whole parameter list belongs to the script and invoke() gets
    // no prefix.
    p.fn = [fn](CallArgs& args) mutable { return detail::invoke<typename Sig::Ret, typename Sig::Args>(fn, args); };
    return Registry::instance().registerProc(std::move(p));
}

} // namespace vmo::rtti
