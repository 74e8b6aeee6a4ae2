// Reactive bindings owned by a node, and property bindings through its
// reflected type.
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Reflection/TypedCall.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Nodes/Node.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace foundation::gui
{

namespace
{
// A reflected name, a C string, equal to a view: no length is measured for
// the names that differ in their first byte, most of them.
bool NameIs(char const* reflected, core::StringView name)
{
    if (reflected == nullptr)
        return false;
    for (usize i = 0; i < name.Size(); ++i)
    {
        // The terminator of a shorter reflected name ends the match, even
        // against a zero byte in the view.
        if (reflected[i] != static_cast<char>(name[i]) || reflected[i] == 0)
            return false;
    }
    return reflected[name.Size()] == 0;
}

bool NamedAttribute(core::Attribute const& attribute, char8_t const* name)
{
    return attribute.name != nullptr &&
           core::StringView(reinterpret_cast<char8_t const*>(attribute.name)) == core::StringView(name);
}

bool HasAttribute(core::PropertyInfo const& property, char8_t const* name)
{
    for (u32 a = 0; a < property.attributeCount; ++a)
        if (NamedAttribute(property.attributes[a], name))
            return true;
    return false;
}

bool IsWritable(core::PropertyInfo const& property)
{
    return property.set != nullptr && (static_cast<u32>(property.flags) & static_cast<u32>(core::PropertyFlags::ReadOnly)) == 0;
}

// Only a readable two-way property is written back to its model.
bool TakesWritesBack(core::PropertyInfo const& property)
{
    return property.get != nullptr && HasAttribute(property, u8"twoWay");
}

// Which keyed binding an effect of the node is, kept in the effect's block
// right behind the effect: the node needs no list of keys beside its list of
// effects, and a binding no second allocation for one. Every effect in the
// node's list is made below, so every one has its key.
struct BindingKey
{
    void const* key = nullptr;
    // True for the property-to-model direction.
    bool back = false;
    bool keyed = false;
};

constexpr usize kBindingKeyOffset = core::AlignUp(sizeof(Effect), alignof(BindingKey));
constexpr usize kBindingBlockSize = kBindingKeyOffset + sizeof(BindingKey);

BindingKey& KeyOf(Effect* effect)
{
    return *std::launder(reinterpret_cast<BindingKey*>(reinterpret_cast<std::byte*>(effect) + kBindingKeyOffset));
}

// A binding's body kept in its effect's block, behind the effect and its
// key: one allocation per binding. The effect's Function holds this pointer
// alone and ends the body in place; the block goes back with the effect.
template <class Body>
class TrailingBody
{
public:
    explicit TrailingBody(Body* body) : m_body(body) {}
    TrailingBody(TrailingBody&& other) noexcept : m_body(std::exchange(other.m_body, nullptr)) {}
    TrailingBody(TrailingBody const&) = delete;
    TrailingBody& operator=(TrailingBody const&) = delete;
    ~TrailingBody()
    {
        if (m_body != nullptr)
            m_body->~Body();
    }
    void operator()() { (*m_body)(); }

private:
    Body* m_body;
};

// A binding's block: the node's room when it is free and the block fits it,
// else one of the allocator's. `owner` frees it.
void* BindingBlock(Node::BindingRoom& room, core::IAllocator& allocator, usize size, usize alignment,
                   core::IAllocator*& owner)
{
    if (!room.taken && size <= Node::BindingRoom::kBytes && alignment <= 16)
    {
        room.taken = true;
        owner = &room;
        return room.bytes;
    }
    owner = &allocator;
    return allocator.Allocate(size, alignment);
}

template <class Body>
Effect* MakeTrailingEffect(Node::BindingRoom& room, core::IAllocator& allocator, core::IAllocator*& owner,
                           BindingKey const& key, Body&& body, core::Function<EffectScheduler*()> scheduler)
{
    using Stored = std::decay_t<Body>;
    constexpr usize alignment = alignof(Stored) > 16 ? alignof(Stored) : 16;
    constexpr usize offset = core::AlignUp(kBindingBlockSize, alignof(Stored));
    void* memory = BindingBlock(room, allocator, offset + sizeof(Stored), alignment, owner);
    FOUNDATION_ASSERT(memory != nullptr);
    core::Construct<BindingKey>(static_cast<std::byte*>(memory) + kBindingKeyOffset, key);
    // The body is in place before the effect, whose constructor runs it.
    Stored* stored = core::Construct<Stored>(static_cast<std::byte*>(memory) + offset, std::forward<Body>(body));
    return core::Construct<Effect>(memory, core::Function<void()>(TrailingBody<Stored>(stored)), std::move(scheduler));
}

// At most one effect holds a key and direction: a new binding of them ends
// the old one first.
void ForgetKeyedBinding(Node::BindingList& bindings, void const* key, bool back)
{
    for (usize j = 0; j < bindings.Size(); ++j)
    {
        BindingKey const& held = KeyOf(bindings.At(j));
        if (held.keyed && held.key == key && held.back == back)
        {
            bindings.RemoveAt(j);
            break;
        }
    }
}

// What BindFor does, with the body in its effect's block.
template <class Body>
Effect* BindKeyedInPlace(Node& node, Node::BindingList& bindings, Node::BindingRoom& room, core::IAllocator& allocator,
                         void const* key, bool back, Body&& body)
{
    ForgetKeyedBinding(bindings, key, back);
    core::IAllocator* owner = nullptr;
    Effect* effect =
        MakeTrailingEffect(room, allocator, owner, BindingKey{key, back, true}, std::forward<Body>(body),
                           core::Function<EffectScheduler*()>([&node] { return node.GetEffectScheduler(); }));
    bindings.PushBack(core::UniquePtr<Effect>(effect, owner));
    return effect;
}
} // namespace

core::PropertyInfo const* Node::FindReflectedProperty(core::TypeInfo const& type, core::StringView name)
{
    for (core::TypeInfo const* t = &type; t != nullptr; t = t->base)
    {
        for (u32 i = 0; i < t->propertyCount; ++i)
        {
            core::PropertyInfo const& property = t->properties[i];
            if (NameIs(property.name, name))
                return &property;
            for (u32 a = 0; a < property.attributeCount; ++a)
            {
                core::Attribute const& attribute = property.attributes[a];
                if (NameIs(attribute.name, core::StringView(u8"css", 3)) && attribute.value.Is<core::String>() &&
                    *static_cast<core::String const*>(attribute.value.Data()) == name)
                    return &property;
            }
        }
    }
    return nullptr;
}

Effect* Node::Bind(core::Function<void()> body)
{
    core::IAllocator& allocator = IsCounted() ? MemoryAllocator() : core::DefaultAllocator();
    core::IAllocator* owner = nullptr;
    void* memory = BindingBlock(m_bindingRoom, allocator, kBindingBlockSize, 16, owner);
    FOUNDATION_ASSERT(memory != nullptr);
    core::Construct<BindingKey>(static_cast<std::byte*>(memory) + kBindingKeyOffset);
    // The scheduler is asked at invalidation time, so joining or leaving a
    // tree changes where the effect queues.
    Effect* effect = core::Construct<Effect>(memory, std::move(body), core::Function<EffectScheduler*()>([this] {
                                                 return GetEffectScheduler();
                                             }));
    m_bindings.PushBack(core::UniquePtr<Effect>(effect, owner));
    return effect;
}

Effect* Node::BindFor(void const* key, bool back, core::Function<void()> body)
{
    ForgetKeyedBinding(m_bindings, key, back);
    Effect* effect = Bind(std::move(body));
    KeyOf(effect) = BindingKey{key, back, true};
    return effect;
}

void Node::ForgetTranslatedProperty(core::PropertyInfo const* info)
{
    // Entries exist only in an allocated block.
    for (usize i = 0; i < ReadRare().translatedProperties.Size(); ++i)
    {
        if (FindReflectedProperty(GetType(), m_rare->translatedProperties[i].property) == info)
        {
            m_rare->translatedProperties.RemoveAt(i);
            break;
        }
    }
}

bool Node::BindProperty(core::StringView property, core::Function<core::Variant()> getter)
{
    return BindFoundProperty(FindReflectedProperty(GetType(), property), std::move(getter));
}

bool Node::BindFoundProperty(core::PropertyInfo const* info, core::Function<core::Variant()> getter)
{
    if (info == nullptr || info->type == nullptr || !IsWritable(*info))
        return false;
    ForgetTranslatedProperty(info);
    core::IAllocator& allocator = IsCounted() ? MemoryAllocator() : core::DefaultAllocator();
    BindKeyedInPlace(*this, m_bindings, m_bindingRoom, allocator, info, false,
                     [this, info, getter = std::move(getter)]() mutable
                     {
                         core::Variant fetched = getter();
                         // A value of the property's own type is written as fetched, not copied.
                         core::TypeInfo const* const held = fetched.Type();
                         core::Variant const value = held != nullptr && held->id == info->type->id
                                                         ? std::move(fetched)
                                                         : ConvertVariant(fetched, *info->type);
                         if (value.IsEmpty() || !IsWritable(*info))
                             return;
                         // The write itself adds no dependency.
                         Observer::Scope untracked(nullptr);
                         info->set(core::Instance(static_cast<void*>(this), &GetType()), value);
                     });
    return true;
}

core::PropertyWriteFunction Node::TextWriteOf(core::PropertyInfo const& info)
{
    return info.type != nullptr && info.type->id == core::TypeOf<core::String>().id ? core::TypedWriteOf(info)
                                                                                    : nullptr;
}

bool Node::BindFoundText(core::PropertyInfo const* info, core::PropertyWriteFunction write,
                         core::Function<core::String()> getter)
{
    if (info == nullptr || info->type == nullptr || !IsWritable(*info))
        return false;
    // Any other property takes the text as BindFoundProperty's fetched value.
    if (write == nullptr)
        return BindFoundProperty(info, [getter = std::move(getter)]() { return core::Variant::From(getter()); });
    ForgetTranslatedProperty(info);
    core::IAllocator& allocator = IsCounted() ? MemoryAllocator() : core::DefaultAllocator();
    // What BindFoundProperty's body does with a fetched text, which is of the
    // property's own type and never empty.
    BindKeyedInPlace(*this, m_bindings, m_bindingRoom, allocator, info, false,
                     [this, info, write, getter = std::move(getter)]() mutable
                     {
                         core::String const value = getter();
                         if (!IsWritable(*info))
                             return;
                         Observer::Scope untracked(nullptr);
                         write(core::Instance(static_cast<void*>(this), &GetType()), &value);
                     });
    return true;
}

bool Node::BindPropertyBack(core::StringView property, core::Function<void(core::Variant const&)> setter)
{
    return BindFoundPropertyBack(FindReflectedProperty(GetType(), property), std::move(setter));
}

bool Node::BindFoundPropertyBack(core::PropertyInfo const* info, core::Function<void(core::Variant const&)> setter)
{
    if (info == nullptr || !TakesWritesBack(*info))
        return false;
    core::IAllocator& allocator = IsCounted() ? MemoryAllocator() : core::DefaultAllocator();
    BindKeyedInPlace(*this, m_bindings, m_bindingRoom, allocator, info, true,
                     [this, info, setter = std::move(setter)]() mutable
                     {
                         core::Variant const value = info->get(core::Instance(static_cast<void*>(this), &GetType()));
                         // The binding depends on the property alone.
                         Observer::Scope untracked(nullptr);
                         setter(value);
                     });
    return true;
}

bool Node::BindData(core::StringView property, core::RefPtr<DataModel> model, core::StringView key)
{
    if (!model)
        return false;
    return BindFoundData(FindReflectedProperty(GetType(), property), std::move(model), key);
}

bool Node::BindFoundData(core::PropertyInfo const* info, core::RefPtr<DataModel> model, core::StringView key)
{
    if (!model)
        return false;
    core::String const name(key);
    if (!BindFoundProperty(info, [model, name]() { return model->Get(name); }))
        return false;
    // The setter is not made only to be refused.
    if (TakesWritesBack(*info))
        BindFoundPropertyBack(info,
                              [model, name](core::Variant const& value) { model->Set(name, core::Variant(value)); });
    return true;
}

void Node::ClearBindings()
{
    // Moved out first: a body destroyed here must not find itself half-removed.
    BindingList bindings = std::move(m_bindings);
    m_bindings = BindingList();
    // In list order, as the whole list's clearing did.
    bindings.first.Reset();
    bindings.rest.Clear();
}

void Node::BindingList::PushBack(core::UniquePtr<Effect> effect)
{
    if (!first)
        first = std::move(effect);
    else
        rest.PushBack(std::move(effect));
}

void Node::BindingList::RemoveAt(usize i)
{
    if (i != 0)
    {
        rest.RemoveAt(i - 1);
        return;
    }
    // The next one moves up over the removed one, as a shift would.
    if (rest.IsEmpty())
    {
        first.Reset();
        return;
    }
    first = std::move(rest[0]);
    rest.RemoveAt(0);
}

} // namespace foundation::gui
