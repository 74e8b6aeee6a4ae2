// Widget properties a style sheet sets through their reflected "css" name,
// with a record per property so code changes win over the style and a
// removed declaration restores what the widget had; and the styles of the
// parts a widget draws itself.
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Gui/Style/StyleManager.h"

#include <cstdint>
#include <cstdio>

namespace foundation::gui
{

namespace detail
{

namespace
{

// The table's sorted index rather than a walk of the whole table: a type's
// css names (cursor, pointer-events) meet it on every restyle.
bool ReflectedIsBuiltIn(StringView name)
{
    return FindStyleProperty(name) != nullptr;
}

bool ReflectedReadOnly(core::PropertyInfo const& info)
{
    return info.set == nullptr || core::HasFlag(info.flags, core::PropertyFlags::ReadOnly);
}

core::Variant ReflectedGet(UINode& node, core::PropertyInfo const& info)
{
    if (info.get == nullptr)
        return core::Variant();
    return info.get(core::Instance(static_cast<void*>(&node), &node.GetType()));
}

void ReflectedSet(UINode& node, core::PropertyInfo const& info, core::Variant const& value)
{
    if (ReflectedReadOnly(info))
        return;
    (void)info.set(core::Instance(static_cast<void*>(&node), &node.GetType()), value);
}

constexpr char8_t const* kPartWidths[4] = {u8"border-top-width", u8"border-right-width", u8"border-bottom-width",
                                           u8"border-left-width"};
constexpr char8_t const* kPartStyles[4] = {u8"border-top-style", u8"border-right-style", u8"border-bottom-style",
                                           u8"border-left-style"};
constexpr char8_t const* kPartColors[4] = {u8"border-top-color", u8"border-right-color", u8"border-bottom-color",
                                           u8"border-left-color"};
constexpr char8_t const* kPartRadii[4] = {u8"border-top-left-radius", u8"border-top-right-radius",
                                          u8"border-bottom-right-radius", u8"border-bottom-left-radius"};

bool PartHasAny(ResolvedStyle const& style, char8_t const* const (&names)[4])
{
    for (char8_t const* name : names)
    {
        if (style.Has(StringView(name)))
            return true;
    }
    return false;
}

} // namespace

namespace
{

struct CssNamed
{
    StringView name;
    core::PropertyInfo const* info;
    // PropertyNameKey of the name: most of a style's names differ in it.
    u64 key;
};

// The node type's properties with a css name, in the order FindCssProperty
// tries them: one walk of the type chain for every name looked up after.
class CssNames
{
public:
    void Build(core::TypeInfo const& leaf)
    {
        m_named.Clear();
        m_chain.Clear();
        for (u64& word : m_filter)
            word = 0;
        for (core::TypeInfo const* type = &leaf; type != nullptr; type = type->base)
        {
            m_chain.PushBack(ChainLink{type, type->properties, type->propertyCount});
            for (u32 p = 0; p < type->propertyCount; ++p)
            {
                core::PropertyInfo const& property = type->properties[p];
                for (u32 a = 0; a < property.attributeCount; ++a)
                {
                    core::Attribute const& attribute = property.attributes[a];
                    if (attribute.name == nullptr ||
                        StringView(reinterpret_cast<char8_t const*>(attribute.name)) != StringView(u8"css"))
                        continue;
                    if (attribute.value.Is<String>())
                    {
                        StringView const name(*static_cast<String const*>(attribute.value.Data()));
                        u64 const key = detail::PropertyNameKey(name);
                        m_named.PushBack(CssNamed{name, &property, key});
                        u32 const bit = FilterBit(key);
                        m_filter[bit >> 6] |= u64(1) << (bit & 63);
                    }
                    break;
                }
            }
        }
    }

    // Whether the list was built from this very chain of types and property tables.
    bool Describes(core::TypeInfo const& leaf) const
    {
        usize i = 0;
        for (core::TypeInfo const* type = &leaf; type != nullptr; type = type->base, ++i)
        {
            if (i >= m_chain.Size() || m_chain[i].type != type || m_chain[i].properties != type->properties ||
                m_chain[i].count != type->propertyCount)
                return false;
        }
        return i == m_chain.Size() && i != 0;
    }

    core::PropertyInfo const* Find(StringView name) const { return Find(name, detail::PropertyNameKey(name)); }
    // With the name's PropertyNameKey, as a style's entries carry it.
    core::PropertyInfo const* Find(StringView name, u64 key) const
    {
        // A style's names are mostly the built-in ones, which the filter turns away.
        u32 const bit = FilterBit(key);
        if ((m_filter[bit >> 6] & (u64(1) << (bit & 63))) == 0)
            return nullptr;
        for (CssNamed const& named : m_named)
            if (named.key == key && named.name == name)
                return named.info;
        return nullptr;
    }

    bool IsEmpty() const { return m_named.IsEmpty(); }

private:
    static u32 FilterBit(u64 key) { return static_cast<u32>((key * 0x9E3779B97F4A7C15ull) >> 56); }

    struct ChainLink
    {
        core::TypeInfo const* type;
        core::PropertyInfo const* properties;
        u32 count;
    };

    Array<CssNamed> m_named;
    Array<ChainLink> m_chain;
    // One bit per name key out of 256.
    u64 m_filter[4] = {};
};

// The lists of the types styled lately on this thread: a type's list is
// walked out once, not on every restyle of every node of the type. An entry
// is rebuilt when its type's chain or property tables are not the ones it
// was built from. Fetched again for every lookup: a setter may style a node
// of another type in between, which can take the slot.
CssNames const& CssNamesOf(UINode const& node)
{
    constexpr usize kSlots = 64;
    thread_local CssNames t_names[kSlots];
    core::TypeInfo const& type = node.GetType();
    usize const slot = (reinterpret_cast<std::uintptr_t>(&type) >> 4) % kSlots;
    CssNames& entry = t_names[slot];
    if (!entry.Describes(type))
        entry.Build(type);
    return entry;
}

} // namespace

core::PropertyInfo const* FindCssProperty(UINode const& node, StringView name)
{
    for (core::TypeInfo const* type = &node.GetType(); type != nullptr; type = type->base)
    {
        for (u32 p = 0; p < type->propertyCount; ++p)
        {
            core::PropertyInfo const& property = type->properties[p];
            for (u32 a = 0; a < property.attributeCount; ++a)
            {
                core::Attribute const& attribute = property.attributes[a];
                if (attribute.name == nullptr ||
                    StringView(reinterpret_cast<char8_t const*>(attribute.name)) != StringView(u8"css"))
                    continue;
                // The first "css" attribute decides.
                if (attribute.value.Is<String>() && StringView(*static_cast<String const*>(attribute.value.Data())) == name)
                    return &property;
                break;
            }
        }
    }
    return nullptr;
}

String ValueText(core::Variant const& value)
{
    // A colour has no text of its own through the conversions; without one
    // a colour property could never be restored or pinned.
    if (value.Is<core::Color>())
    {
        core::Color const& color = *static_cast<core::Color const*>(value.Data());
        char buffer[96];
        int const length = std::snprintf(buffer, sizeof buffer, "rgba(%.9g, %.9g, %.9g, %.9g)", color.r, color.g,
                                         color.b, color.a);
        return String(StringView(reinterpret_cast<char8_t const*>(buffer), static_cast<usize>(length)));
    }
    core::Variant const text = ConvertVariant(value, core::TypeOf<String>());
    if (!text.Is<String>())
        return String();
    return *static_cast<String const*>(text.Data());
}

void ApplyReflected(UINode& node, ResolvedStyle const& style, LengthContext const& lengths)
{
    // Most widget types have no css-named property: nothing in the style can reach one.
    // A table name is built in and never reaches a reflected property: only
    // a style with another name can.
    CssNames const* names = style.UninternedCount() == 0 ? nullptr : &CssNamesOf(node);
    bool const named = names != nullptr && !names->IsEmpty();
    // Only the node's accessors run code that may style a node of another
    // type and take the list's slot: the list is fetched again after them.
    if (!named)
        names = nullptr;
    for (ResolvedProperty const& property : style.Properties())
    {
        if (!named)
            break;
        StringView const name = property.name.View();
        if (ResolvedStyle::IsCustomProperty(name))
            continue;
        if (names == nullptr)
            names = &CssNamesOf(node);
        // The type's few css names first: the built-in table is the long list.
        core::PropertyInfo const* const info = names->Find(name, property.nameKey);
        if (info == nullptr || ReflectedIsBuiltIn(name))
            continue;
        names = nullptr;
        Array<UINode::StyledProperty>& records = node.StyledProperties();
        UINode::StyledProperty* record = nullptr;
        for (UINode::StyledProperty& entry : records)
        {
            if (entry.name.View() == name)
                record = &entry;
        }
        if (record == nullptr)
        {
            records.PushBack(UINode::StyledProperty{String(name), ReflectedGet(node, *info), String(), false});
            record = &records[records.Size() - 1];
        }
        if (record->pinned)
            continue;
        String const current = ValueText(ReflectedGet(node, *info));
        if (!record->appliedText.IsEmpty() && current.View() != record->appliedText.View())
        {
            record->pinned = true;
            continue;
        }
        core::Variant const value = ParseForProperty(*info, property.text.View(), lengths);
        if (value.IsEmpty())
            continue;
        if (!current.IsEmpty() && current.View() == ValueText(value).View())
        {
            record->appliedText = current;
            continue;
        }
        // The setter may run code that touches the records; keep the name.
        String const recordName = record->name;
        ReflectedSet(node, *info, value);
        String const written = ValueText(ReflectedGet(node, *info));
        for (UINode::StyledProperty& entry : node.StyledProperties())
        {
            if (entry.name.View() == recordName.View())
                entry.appliedText = written;
        }
    }

    Array<UINode::StyledProperty>& records = node.StyledProperties();
    for (usize i = 0; i < records.Size(); ++i)
    {
        if (records[i].pinned || records[i].appliedText.IsEmpty() || style.Has(records[i].name.View()))
            continue;
        core::PropertyInfo const* const info = CssNamesOf(node).Find(records[i].name.View());
        if (info == nullptr)
            continue;
        if (ValueText(ReflectedGet(node, *info)).View() == records[i].appliedText.View())
        {
            records[i].appliedText = String();
            core::Variant const unstyled = records[i].unstyledValue;
            ReflectedSet(node, *info, unstyled);
        }
        else
        {
            records[i].pinned = true;
            records[i].appliedText = String();
        }
    }
}

} // namespace detail

void ApplyPartStyle(UINode& node, StringView part, ResolvedStyle const& given, IResourceProvider* resources,
                    LengthContext const& lengths)
{
    ResolvedStyle finalized;
    ResolvedStyle const* source = &given;
    if (!given.IsFinalized())
    {
        finalized = given;
        finalized.Finalize(nullptr);
        source = &finalized;
    }
    ResolvedStyle const& style = *source;
    PartStyle record;
    record.box = detail::BuildBox(node, style, resources, lengths);
    record.backgroundSet = style.Has(u8"background-color") || style.Has(u8"background-image");
    record.borderSet = detail::PartHasAny(style, detail::kPartWidths) || detail::PartHasAny(style, detail::kPartStyles);
    record.borderColorSet = detail::PartHasAny(style, detail::kPartColors);
    record.radiusSet = detail::PartHasAny(style, detail::kPartRadii);
    record.shadowSet = style.Has(u8"box-shadow");
    if (StyleValue const* opacity = style.Value(u8"opacity"))
        record.opacity = opacity->number;
    if (StyleValue const* color = style.Value(u8"color"); color != nullptr && color->kind == StyleValueKind::Color)
    {
        record.color = color->color;
        record.colorSet = true;
    }
    auto const size = [&](char8_t const* name, f32& field, bool& set) {
        StyleValue const* value = style.Value(StringView(name));
        if (value == nullptr || value->kind != StyleValueKind::Length)
            return;
        f32 const pixels = ResolveLengthValue(value->length, lengths, 0.0f);
        field = pixels > 0.0f ? pixels : 0.0f;
        set = true;
    };
    size(u8"width", record.width, record.widthSet);
    size(u8"height", record.height, record.heightSet);
    node.SetPartStyle(part, record);
}

} // namespace foundation::gui
