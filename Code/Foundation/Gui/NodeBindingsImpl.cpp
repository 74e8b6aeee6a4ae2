// Reactive bindings owned by a node, and property bindings through its
// reflected type.
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Gui/DataModel.h"
#include "Foundation/Gui/Node.h"

namespace foundation::gui
{

namespace
{
// Looks from the most derived type down to its bases and, within a type, in table order. The first
// property whose own name or "css" attribute equals `name` decides.
core::PropertyInfo const* WritablePropertyOf(core::TypeInfo const& type, core::StringView name)
{
    for (core::TypeInfo const* t = &type; t != nullptr; t = t->base)
    {
        for (u32 i = 0; i < t->propertyCount; ++i)
        {
            core::PropertyInfo const& property = t->properties[i];
            if (property.name == nullptr || property.type == nullptr)
                continue;
            bool matches = core::StringView(reinterpret_cast<char8_t const*>(property.name)) == name;
            for (u32 a = 0; !matches && a < property.attributeCount; ++a)
            {
                core::Attribute const& attribute = property.attributes[a];
                // The type test must come before the cast, as an attribute may hold a value of
                // another type.
                matches = attribute.name != nullptr && core::StringView(u8"css") ==
                                                           core::StringView(reinterpret_cast<char8_t const*>(attribute.name)) &&
                          attribute.value.Is<core::String>() &&
                          *static_cast<core::String const*>(attribute.value.Data()) == name;
            }
            // A match without a setter ends the search with null, so a read-only property hides a
            // writable one of the same name in a base.
            if (matches)
                return property.set != nullptr ? &property : nullptr;
        }
    }
    return nullptr;
}
} // namespace

Effect* Node::Bind(core::Function<void()> body)
{
    // The same allocator goes into the UniquePtr below, which gives the memory back to it.
    core::IAllocator& allocator = IsCounted() ? MemoryAllocator() : core::DefaultAllocator();
    void* memory = allocator.Allocate(sizeof(Effect), 16);
    FOUNDATION_ASSERT(memory != nullptr);
    // The scheduler is asked at invalidation time, so joining or leaving a
    // tree changes where the effect queues.
    Effect* effect = core::Construct<Effect>(memory, std::move(body), core::Function<EffectScheduler*()>([this] {
                                                 return GetEffectScheduler();
                                             }));
    m_bindings.PushBack(core::UniquePtr<Effect>(effect, &allocator));
    // The node keeps ownership. The pointer is good until the binding is replaced, by BindFor with
    // the same key and direction, or cleared.
    return effect;
}

Effect* Node::BindFor(void const* key, bool back, core::Function<void()> body)
{
    for (usize i = 0; i < m_keyedBindings.Size(); ++i)
    {
        // A copy, because RemoveAt takes the entry out of the array and record.effect is still
        // needed for the search below.
        PropertyBinding const record = m_keyedBindings[i];
        if (record.key != key || record.back != back)
            continue;
        m_keyedBindings.RemoveAt(i);
        for (usize j = 0; j < m_bindings.Size(); ++j)
        {
            if (m_bindings[j].Get() == record.effect)
            {
                // The old effect goes before the new one is made, so one key has at most one
                // binding per direction.
                m_bindings.RemoveAt(j);
                break;
            }
        }
        break;
    }
    Effect* effect = Bind(std::move(body));
    m_keyedBindings.PushBack({key, back, effect});
    return effect;
}

bool Node::BindProperty(core::StringView property, core::Function<core::Variant()> getter)
{
    core::PropertyInfo const* info = WritablePropertyOf(GetType(), property);
    if (info == nullptr)
        return false;
    // The property record is the key, so binding a property by its name and later by its css name
    // replaces the first binding. The record must outlive the binding.
    BindFor(info, false, [this, info, getter = std::move(getter)]() mutable {
        core::Variant value = getter();
        // An empty value leaves the property as it was.
        if (value.IsEmpty())
            return;
        // The write itself adds no dependency.
        Observer::Scope untracked(nullptr);
        info->set(core::Instance(static_cast<void*>(this), &GetType()), value);
    });
    return true;
}

void Node::BindPropertyBack(core::StringView property, core::Function<void(core::Variant const&)> setter)
{
    core::PropertyInfo const* info = WritablePropertyOf(GetType(), property);
    // Both accessors are required: WritablePropertyOf has already turned away properties without a
    // setter.
    if (info == nullptr || info->get == nullptr)
        return;
    BindFor(info, true, [this, info, setter = std::move(setter)]() mutable {
        // Read inside the effect with no untracked scope, so that what the getter depends on can
        // run it again.
        core::Variant const value = info->get(core::Instance(static_cast<void*>(this), &GetType()));
        setter(value);
    });
}

bool Node::BindData(core::StringView property, core::RefPtr<DataModel> model, core::StringView key)
{
    if (!model)
        return false;
    // The bindings run after this call, when the caller's view may be gone, so each lambda holds
    // its own copy of the key.
    core::String const name(key);
    if (!BindProperty(property, [model, name]() { return model->Get(name); }))
        return false;
    // A property without a getter stays bound one way, from model to property, and the result is
    // still true.
    BindPropertyBack(property, [model, name](core::Variant const& value) { model->Set(name, core::Variant(value)); });
    return true;
}

void Node::ClearBindings()
{
    // Moved out first: a body destroyed here must not find itself half-removed.
    core::Array<core::UniquePtr<Effect>> bindings = std::move(m_bindings);
    m_bindings = core::Array<core::UniquePtr<Effect>>();
    // The keyed records point at the effects, so they are emptied before the effects are
    // destroyed.
    m_keyedBindings.Clear();
    bindings.Clear();
}

} // namespace foundation::gui
