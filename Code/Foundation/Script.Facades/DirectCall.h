#pragma once
// Direct invokers for the facade methods scripts call every frame. The usual
// call (the owner itself, every argument made by From in this image) goes
// straight to the function; every other call takes the general checks and
// conversions, which answer it exactly as before.
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Core/Reflection/TypeData.h"

#include <type_traits>
#include <utility>

namespace foundation::script
{

namespace detail
{

// How the direct invoker reads an argument of the called function's type P
// from a Variant made by From: a value is read as it is, a view of text from
// the String the Variant holds (no copy of the text).
template <class P>
struct DirectArgument
{
    using Held = std::remove_cvref_t<P>;
    // A value From keeps inline is read there, without Data()'s test.
    static Held const& Read(core::Variant const& value)
    {
        if constexpr (core::Variant::kHoldsInline<Held>)
            return value.InlineValue<Held>();
        else
            return *static_cast<Held const*>(value.Data());
    }
};
template <>
struct DirectArgument<core::BasicStringView<char8_t>>
{
    using Held = core::String;
    static core::BasicStringView<char8_t> Read(core::Variant const& value)
    {
        return static_cast<Held const*>(value.Data())->View();
    }
};

template <class... P>
using HeldTypes = core::detail::TypeList<std::remove_cvref_t<P>...>;

// F is the registered method (its general invoker answers every other call);
// G, called instead on the usual call, takes the same arguments, text as a view.
template <auto F, auto G, class Owner, class List>
struct DirectCall;
template <auto F, auto G, class Owner, class... A>
struct DirectCall<F, G, Owner, core::detail::TypeList<A...>>
{
    // Arguments are read in place: values the function takes as they are.
    static_assert(((std::is_trivially_copyable_v<std::remove_cvref_t<A>> ||
                    std::is_same_v<std::remove_cvref_t<A>, core::String>)&&...));
    using Traits = core::detail::FunctionTraits<decltype(G)>;
    using R = typename Traits::Return;
    using General = core::detail::MethodReflect<F, Owner>;
    // G answers what F answers, from the same arguments.
    static_assert(std::is_same_v<typename core::detail::FunctionTraits<decltype(F)>::template Apply<HeldTypes>,
                                 core::detail::TypeList<typename DirectArgument<A>::Held...>> &&
                  std::is_same_v<typename core::detail::FunctionTraits<decltype(F)>::Return, R>);

    // Flattened: the scene look-ups and conversions of the usual call are
    // inlined whatever the inliner's budget says; the fallback is not.
    [[gnu::flatten]] static core::Result<core::Variant, core::ErrorCode> Invoke(core::Instance const& self,
                                                                                core::Span<core::Variant> args)
    {
        return Call(self, args, std::index_sequence_for<A...>());
    }

    template <usize... I>
    static core::Result<core::Variant, core::ErrorCode> Call(core::Instance const& self, core::Span<core::Variant> args,
                                                             std::index_sequence<I...>)
    {
        if (args.Size() != sizeof...(A) || !(Made<typename DirectArgument<A>::Held>(args[I]) && ...))
            return Fallback(self, args);
        if constexpr (Traits::kIsMember)
        {
            if (self.Type() != s_ownerType || self.Pointer() == nullptr)
                return Fallback(self, args);
            using Self = std::conditional_t<Traits::kIsConst, Owner const, Owner>;
            Self* object = static_cast<Owner*>(self.Pointer());
            return Finish([&] { return (object->*G)(DirectArgument<A>::Read(args[I])...); });
        }
        else
        {
            return Finish([&] { return G(DirectArgument<A>::Read(args[I])...); });
        }
    }

    // Out of line, so the usual call stays small enough to take its callees inline.
    [[gnu::noinline]] static core::Result<core::Variant, core::ErrorCode> Fallback(core::Instance const& self,
                                                                                 core::Span<core::Variant> args)
    {
        return General::Invoke(self, args);
    }

    template <class Run>
    static core::Result<core::Variant, core::ErrorCode> Finish(Run const& run)
    {
        if constexpr (std::is_void_v<R>)
        {
            run();
            return core::Result<core::Variant, core::ErrorCode>(core::kMadeInPlace, [] { return core::Variant(); });
        }
        else
        {
            return core::Result<core::Variant, core::ErrorCode>(
                core::kMadeInPlace, [&] { return core::Variant::From<std::remove_cvref_t<R>>(run()); });
        }
    }

    // Made by From: an inline value is always there, a heap one unless its
    // allocation failed.
    template <class V>
    static bool Made(core::Variant const& value)
    {
        if constexpr (core::Variant::kHoldsInline<V>)
            return value.HasOpsOf<V>();
        else
            return value.HasOpsOf<V>() && value.Data() != nullptr;
    }

    // Set when the invoker is installed, so the usual call reads it without
    // the guard of a function-local static.
    static inline core::TypeInfo const* s_ownerType = nullptr;
};

} // namespace detail

// After Build: the method registered for F on Owner takes the direct invoker,
// which calls G (F itself by default) on the usual call. A G other than F
// does what F does, with a view for each String F takes.
template <auto F, class Owner, auto G = F>
void CallDirectly(core::TypeData& data)
{
    using Direct =
        detail::DirectCall<F, G, Owner,
                           typename core::detail::FunctionTraits<decltype(G)>::template Apply<core::detail::TypeList>>;
    if constexpr (core::detail::FunctionTraits<decltype(G)>::kIsMember)
        Direct::s_ownerType = &core::TypeOf<Owner>();
    for (core::MethodInfo& method : data.methods)
        if (method.invoke == &core::detail::MethodReflect<F, Owner>::Invoke)
            method.invoke = &Direct::Invoke;
}

} // namespace foundation::script
