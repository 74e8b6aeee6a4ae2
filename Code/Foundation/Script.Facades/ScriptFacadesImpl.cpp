// The facade registry: built-in names, the lists game features extend, the
// one-time registration of the built-in facade types and the choice of the
// types a back end binds.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Script.Facades/CoreFacades.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Facades/SceneFacades.h"

namespace foundation::script
{

namespace
{


// Views of string literals, so they stay valid for the whole run. A new built-in facade needs its
// name here and its type in RegisterScriptFacadeReflection; neither list is derived from the
// other.
core::StringView const kBuiltInNames[] = {u8"Entity", u8"Log",         u8"Time",        u8"Random",
                                          u8"Scene",  u8"SceneEvents", u8"ScenePrefabs"};

// Held in a function-local static, so it is constructed on first use and a feature may register
// during start-up without depending on initialisation order.
core::Array<core::TypeInfo const*>& ExtraRootStorage()
{
    static core::Array<core::TypeInfo const*> roots(core::DefaultAllocator());
    return roots;
}

// Owns the text of the names; ExtraFacadeViews only points into these strings.
core::Array<core::String>& ExtraFacadeStorage()
{
    static core::Array<core::String> names(core::DefaultAllocator());
    return names;
}

// Kept beside the strings because callers are given a span of views, which needs contiguous views
// to point at.
core::Array<core::StringView>& ExtraFacadeViews()
{
    static core::Array<core::StringView> views(core::DefaultAllocator());
    return views;
}

bool IsReserved(core::StringView name)
{
    return name == core::StringView(u8"Game") || name == core::StringView(u8"Level");
}

// Types are told apart by the address of their record, not by name.
core::u64 Key(core::TypeInfo const* type)
{
    return reinterpret_cast<core::u64>(type);
}

// The walk of CollectEmittableTypes: what it accepted so far and what is
// still to be followed.
class Emission
{
public:
    Emission(core::Span<core::TypeInfo const* const> candidates, core::Array<core::TypeInfo const*>& out)
        : m_out(out)
    {
        // Both maps serve as sets: the stored value is always true and only presence counts. A
        // null candidate may enter under key 0 without effect, as Acceptable rejects null before
        // any lookup.
        for (core::TypeInfo const* candidate : candidates)
            m_candidates.InsertOrAssign(Key(candidate), true);
        // What the caller already holds counts as emitted, so it is neither appended again nor put
        // on the stack; its signatures are not followed.
        for (core::TypeInfo const* held : out)
            m_emitted.InsertOrAssign(Key(held), true);
    }

    bool Acceptable(core::TypeInfo const* type) const
    {
        // The null test must lead, as the others read the record. Being a candidate is required
        // however the type was reached, so an extra root or a parameter type outside the
        // candidates is turned down.
        return type != nullptr && type->name != nullptr && type->enumValueCount == 0 && type->container == nullptr &&
               HasBindableSurface(*type) && m_candidates.Find(Key(type)) != nullptr &&
               m_emitted.Find(Key(type)) == nullptr;
    }

    void Accept(core::TypeInfo const* type)
    {
        if (!Acceptable(type))
            return;
        m_out.PushBack(type);
        // Marked on acceptance, before its members are followed. That ends cycles: Entity has
        // methods returning Entity and a property of type Scene, whose methods lead back to
        // Entity, yet each is stacked once.
        m_emitted.InsertOrAssign(Key(type), true);
        m_stack.PushBack(type);
    }

    // An array brings its element type and every type derived from it.
    void Offer(core::TypeInfo const* type)
    {
        if (type == nullptr)
            return;
        if (type->container == nullptr)
        {
            Accept(type);
            return;
        }
        // Only one level is unwrapped: for an array of arrays the element is itself a container,
        // and Accept refuses it.
        core::TypeInfo const* element = type->container->elementType;
        if (element == nullptr)
            return;
        Accept(element);
        core::Array<core::TypeInfo const*> derived;
        // Derived types come in only by way of an array; a plain parameter or property of the base
        // type brings the base alone.
        core::EnumerateDerived(*element, derived);
        for (core::TypeInfo const* each : derived)
            Accept(each);
    }

    void FollowAll()
    {
        while (!m_stack.IsEmpty())
        {
            // Copied out before the pop, and the stack is not touched through a reference, because
            // the offers below may push and move its storage.
            core::TypeInfo const* type = m_stack.Back();
            m_stack.PopBack();
            for (core::u32 m = 0; m < type->methodCount; ++m)
            {
                core::MethodInfo const& method = type->methods[m];
                // Method types are given as functions that may be null, so the pointer is tested
                // before the call; a property holds its type directly.
                Offer(method.returnType != nullptr ? method.returnType() : nullptr);
                for (core::u32 p = 0; p < method.paramCount; ++p)
                    Offer(method.params[p].type != nullptr ? method.params[p].type() : nullptr);
            }
            for (core::u32 p = 0; p < type->propertyCount; ++p)
                Offer(type->properties[p].type);
        }
    }

private:
    // The caller's array, appended to in place, so it must outlive this object.
    core::Array<core::TypeInfo const*>& m_out;
    core::HashMap<core::u64, bool> m_candidates;
    core::HashMap<core::u64, bool> m_emitted;
    // Accepted types whose members are still to be visited. The last one in is followed first, but
    // the output order is that of acceptance.
    core::Array<core::TypeInfo const*> m_stack;
};

bool HasStaticMethod(core::TypeInfo const& type)
{
    for (core::u32 m = 0; m < type.methodCount; ++m)
    {
        if (type.methods[m].isStatic)
            return true;
    }
    return false;
}

} // namespace

core::Span<core::StringView const> BehaviorFacadeNames()
{
    return {kBuiltInNames, sizeof(kBuiltInNames) / sizeof(kBuiltInNames[0])};
}

void RegisterExtraScriptRootType(core::TypeInfo const* type)
{
    if (type == nullptr)
        return;
    core::Array<core::TypeInfo const*>& roots = ExtraRootStorage();
    for (core::TypeInfo const* held : roots)
    {
        // A linear search keeps the roots in registration order, which is the order
        // CollectEmittableTypes offers them in.
        if (held == type)
            return;
    }
    roots.PushBack(type);
}

core::Span<core::TypeInfo const* const> ExtraScriptRootTypes()
{
    core::Array<core::TypeInfo const*> const& roots = ExtraRootStorage();
    return {roots.Data(), roots.Size()};
}

void RegisterExtraFacadeName(core::StringView name)
{
    // Checked before anything is stored, so a refused name leaves both lists unchanged.
    if (IsReserved(name))
    {
        core::Logf(core::LogLevel::Error, u8"Script",
                   u8"facade name '{}' is reserved for a user contract class - registration refused", name);
        return;
    }
    core::Array<core::String>& names = ExtraFacadeStorage();
    for (core::String const& held : names)
    {
        if (held == name)
            return;
    }
    // Stores its own copy, so the caller's text may be temporary.
    names.PushBack(core::String(name));
    // The views follow the strings, whose storage may have moved.
    core::Array<core::StringView>& views = ExtraFacadeViews();
    // Rebuilt in full rather than appended to: adding a third name can move the first two strings,
    // leaving their old views dangling. A span obtained earlier from ExtraFacadeNames must
    // therefore be fetched again.
    views.Clear();
    for (core::String const& held : names)
        views.PushBack(held.View());
}

core::Span<core::StringView const> ExtraFacadeNames()
{
    core::Array<core::StringView> const& views = ExtraFacadeViews();
    return {views.Data(), views.Size()};
}

void RegisterScriptFacadeReflection()
{
    static bool const once = []
    {
        core::TypeRegistry& registry = core::GlobalTypeRegistry();
        // For the types described by a RttiRegisterValue function, that function runs before
        // Register, so the registry receives a filled record. ExtendScene calls this whole
        // function first for the same reason: Scene must be described before it is extended.
        RttiRegisterValue_Entity();
        registry.Register(core::TypeOf<Entity>(), core::kRuntimeTypeDomain);
        registry.Register(Log::StaticType(), core::kRuntimeTypeDomain);
        registry.Register(Time::StaticType(), core::kRuntimeTypeDomain);
        registry.Register(Random::StaticType(), core::kRuntimeTypeDomain);
        RttiRegisterValue_Scene();
        registry.Register(core::TypeOf<Scene>(), core::kRuntimeTypeDomain);
        RttiRegisterValue_SceneEvents();
        registry.Register(core::TypeOf<SceneEvents>(), core::kRuntimeTypeDomain);
        RttiRegisterValue_ScenePrefabs();
        registry.Register(core::TypeOf<ScenePrefabs>(), core::kRuntimeTypeDomain);
        return true;
    }();
    (void)once;
}

bool HasBindableSurface(core::TypeInfo const& type)
{
    return type.propertyCount > 0 || type.constructorCount > 0 || type.methodCount > 0;
}

void CollectEmittableTypes(core::Span<core::TypeInfo const* const> candidates, core::Array<core::TypeInfo const*>& out)
{
    // Takes its snapshot of out before anything is appended.
    Emission emission(candidates, out);
    for (core::TypeInfo const* candidate : candidates)
    {
        // These are the types a script can start from: it can construct one or call it statically.
        // A type with only instance methods waits until a signature or property of an accepted
        // type leads to it.
        if (candidate != nullptr && (candidate->constructorCount > 0 || HasStaticMethod(*candidate)))
            emission.Accept(candidate);
    }
    for (core::TypeInfo const* root : ExtraScriptRootTypes())
        emission.Accept(root);
    // Runs after all starting types are accepted, so they stand ahead of the types found only by
    // following members.
    emission.FollowAll();
}

} // namespace foundation::script
