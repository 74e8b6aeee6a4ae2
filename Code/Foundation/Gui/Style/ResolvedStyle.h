#pragma once
// The computed declaration set of one widget: the longhands it declares with
// their texts and parsed values, its custom properties (shared with its
// parent's style until one of them writes) and its current colour; var()
// substitution, "currentcolor" and the keywords inherit, initial and unset
// are resolved here, on text.
#include "Foundation/Core/Function.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Gui/Style/CssValues.h"

#include <initializer_list>

namespace foundation::gui
{

namespace detail
{
// The length and the first and last bytes of a property name in one word: a
// lookup compares words and only compares bytes where they agree.
constexpr u64 PropertyNameKey(char8_t const* bytes, usize size)
{
    u64 head = 0;
    u64 tail = 0;
    usize const headSize = size < 7 ? size : 7;
    for (usize i = 0; i < headSize; ++i)
        head |= u64(u8(bytes[i])) << (8 * i);
    if (size > 7)
        tail = u64(u8(bytes[size - 1])) | u64(u8(bytes[size - 2])) << 8 | u64(u8(bytes[size / 2])) << 16;
    return (head ^ (tail << 32)) + (u64(size) << 56);
}

inline u64 PropertyNameKey(StringView name)
{
    return PropertyNameKey(name.Data(), name.Size());
}

// The property table's names, in its order: a style keeps where each of
// them sits by this small id, so a name spelled in code is found by
// indexing, without hashing or comparing bytes.
inline constexpr char8_t const* kInternedLonghands[] = {
    u8"opacity", u8"width", u8"height", u8"min-width", u8"min-height", u8"max-width", u8"max-height", u8"padding-top",
    u8"padding-right", u8"padding-bottom", u8"padding-left", u8"margin-top", u8"margin-right", u8"margin-bottom",
    u8"margin-left", u8"margin-inline-start", u8"margin-inline-end", u8"padding-inline-start", u8"padding-inline-end",
    u8"inset-inline-start", u8"inset-inline-end", u8"enabled", u8"visibility", u8"color", u8"text-align",
    u8"vertical-align", u8"font-family", u8"font-size", u8"font-weight", u8"font-style", u8"overflow-wrap",
    u8"white-space", u8"line-height", u8"letter-spacing", u8"direction", u8"background-color", u8"background-image",
    u8"background-size", u8"background-position", u8"border-image", u8"border-top-width", u8"border-right-width",
    u8"border-bottom-width", u8"border-left-width", u8"border-top-color", u8"border-right-color",
    u8"border-bottom-color", u8"border-left-color", u8"border-top-style", u8"border-right-style",
    u8"border-bottom-style", u8"border-left-style", u8"border-top-left-radius", u8"border-top-right-radius",
    u8"border-bottom-right-radius", u8"border-bottom-left-radius", u8"box-shadow", u8"transform",
    u8"transform-origin", u8"filter", u8"text-shadow", u8"text-outline", u8"text-glow", u8"backdrop-filter",
    u8"mix-blend-mode", u8"overflow-x", u8"overflow-y", u8"scroll-behavior", u8"overscroll-behavior",
    u8"scrollbar-width", u8"scrollbar-visibility", u8"box-sizing", u8"display", u8"position", u8"top", u8"right",
    u8"bottom", u8"left", u8"z-index", u8"flex-direction", u8"flex-wrap", u8"justify-content", u8"align-items",
    u8"align-content", u8"justify-items", u8"row-gap", u8"column-gap", u8"flex-grow", u8"flex-shrink", u8"flex-basis",
    u8"aspect-ratio", u8"align-self", u8"justify-self", u8"order", u8"grid-template-columns", u8"grid-template-rows",
    u8"grid-auto-columns", u8"grid-auto-rows", u8"grid-auto-flow", u8"grid-column", u8"grid-row", u8"dock",
    u8"transition-property", u8"transition-duration", u8"transition-timing-function", u8"transition-delay",
    u8"animation-name", u8"animation-duration", u8"animation-timing-function", u8"animation-delay",
    u8"animation-iteration-count", u8"animation-direction", u8"animation-fill-mode", u8"animation-play-state",
};
inline constexpr usize kInternedLonghandCount = sizeof(kInternedLonghands) / sizeof(kInternedLonghands[0]);
inline constexpr u8 kNoLonghandId = 0xFF;
static_assert(kInternedLonghandCount < kNoLonghandId);

consteval u8 InternedLonghandIdOf(char8_t const* bytes, usize size)
{
    for (usize i = 0; i < kInternedLonghandCount; ++i)
    {
        char8_t const* const named = kInternedLonghands[i];
        usize length = 0;
        while (named[length] != 0)
            ++length;
        if (length != size)
            continue;
        bool same = true;
        for (usize k = 0; k < size && same; ++k)
            same = named[k] == bytes[k];
        if (same)
            return static_cast<u8>(i);
    }
    return kNoLonghandId;
}

// The id of a name read at run time; kNoLonghandId for any other name.
u8 InternedLonghandId(StringView name, u64 key);

// A longhand's name spelled in code, with its key and id worked out by the compiler.
struct LonghandName
{
    template <usize N>
    consteval LonghandName(char8_t const (&text)[N]) // NOLINT(google-explicit-constructor)
        : name(text, N - 1), key(PropertyNameKey(text, N - 1)), id(InternedLonghandIdOf(text, N - 1))
    {
    }

    StringView name;
    u64 key;
    u8 id;
};

// Longhands spelled in code, as a mask over their ids; a name without one
// makes the set match every style.
struct LonghandSet
{
    consteval LonghandSet(std::initializer_list<LonghandName> names)
    {
        for (LonghandName const& name : names)
        {
            if (name.id == kNoLonghandId)
                unknown = true;
            else
                bits[name.id >> 6] |= u64(1) << (name.id & 63);
        }
    }

    u64 bits[2] = {0, 0};
    bool unknown = false;
};
static_assert(kInternedLonghandCount <= 128);
} // namespace detail

struct ResolvedProperty
{
    ResolvedProperty() = default;
    ResolvedProperty(StringView propertyName, StringView propertyText, StyleValue const& propertyValue,
                     bool isImportant)
        : name(propertyName), text(propertyText), value(propertyValue), important(isImportant),
          nameKey(detail::PropertyNameKey(propertyName))
    {
    }

    String name;
    String text;
    // Kind None when the text was not parsed or did not parse.
    StyleValue value;
    bool important = false;
    // PropertyNameKey of the name, as the constructor saw it.
    u64 nameKey = 0;
};

// Sorted by the name's hash, so a lookup is a binary search and a byte
// comparison among equal hashes.
class CustomProperties : public core::RefCounted
{
public:
    struct Entry
    {
        u64 hash = 0;
        ResolvedProperty property;
    };

    explicit CustomProperties(core::IAllocator& allocator) : m_entries(allocator) {}
    CustomProperties(core::IAllocator& allocator, CustomProperties const& source);
    ~CustomProperties() override;

    ResolvedProperty const* Find(StringView name) const;
    usize LowerBound(u64 hash) const;
    // An important entry keeps its text against a later normal one.
    void Put(StringView name, StringView text, bool important);
    void Remove(StringView name);
    usize Size() const { return m_entries.Size(); }
    Array<Entry> const& Entries() const { return m_entries; }

private:
    usize IndexOf(StringView name, u64 hash) const;

    Array<Entry> m_entries;
};

class ResolvedStyle
{
public:
    // The current-colour slot's name; it never goes into the custom set.
    static constexpr char8_t kCurrentColorName[] = u8"--gui-current-color";
    // Nested var() references beyond this fail, which also ends cycles.
    static constexpr int kMaxVariableDepth = 16;
    // The most bytes a substitution may produce, and the most references
    // one substitution may resolve, nested ones included.
    static constexpr usize kMaxSubstitutedBytes = 65536;
    static constexpr u32 kMaxVariableReferences = 65536;

    using VariableLookup = core::Function<Optional<StringView>(StringView)>;

    explicit ResolvedStyle(core::IAllocator& allocator = core::DefaultAllocator());
    ResolvedStyle(ResolvedStyle const& other);
    ResolvedStyle& operator=(ResolvedStyle const& other);
    ResolvedStyle(ResolvedStyle&& other) noexcept;
    ResolvedStyle& operator=(ResolvedStyle&& other) noexcept;
    ~ResolvedStyle();

    // Longer than one byte and starting with "--".
    static bool IsCustomProperty(StringView name);

    // ---- Writing ----
    void Put(StringView name, StringView text, StyleValue const& value, bool important);
    void SetParsed(StringView name, StringView text, StyleValue const& value, bool important)
    {
        Put(name, text, value, important);
    }
    // Stores text still to be resolved; the style is unfinished until
    // Finalize.
    void Set(StringView name, StringView text, bool important);
    // Expands a shorthand and parses each longhand; a failed expansion
    // stores nothing.
    void SetDeclaration(StringView name, StringView text, bool important);
    // Lays a value over an entry, keeping its text and importance.
    void Override(StringView name, StyleValue const& value);
    void Remove(StringView name);
    // This style's own custom set: new, copied when shared, or the current one.
    CustomProperties& OwnCustoms();
    void SetCurrentColor(StringView text, ResolvedStyle const* parent);
    void InheritCustomProperties(ResolvedStyle const& parent);
    void SettleKeywords(ResolvedStyle const* parent);
    void Finalize(ResolvedStyle const* parent);

    // ---- Reading ----
    bool Has(StringView name) const { return Find(name) != nullptr; }
    ResolvedProperty const* Find(StringView name) const;
    // Find for a longhand (neither custom nor the current colour) whose key is known.
    ResolvedProperty const* FindLonghand(detail::LonghandName const& longhand) const;
    StringView Get(StringView name, StringView fallback) const;
    // Get and Value for a longhand whose key is known.
    StringView GetLonghand(detail::LonghandName const& longhand, StringView fallback) const
    {
        ResolvedProperty const* const property = FindLonghand(longhand);
        return property != nullptr ? StringView(property->text) : fallback;
    }
    StyleValue const* LonghandValue(detail::LonghandName const& longhand) const
    {
        ResolvedProperty const* const property = FindLonghand(longhand);
        return property != nullptr && property->value.kind != StyleValueKind::None ? &property->value : nullptr;
    }
    // Null for an absent entry and for one whose value did not parse.
    StyleValue const* Value(StringView name) const;
    usize Count() const;
    // False only when the style holds none of the set's longhands.
    bool MayHoldAny(detail::LonghandSet const& set) const
    {
        return set.unknown || m_keys.Size() > kMaxIndexed || (m_present[0] & set.bits[0]) != 0 ||
               (m_present[1] & set.bits[1]) != 0;
    }
    // Entries whose name is none of the property table's.
    usize UninternedCount() const { return m_uninterned; }
    Array<ResolvedProperty> const& Properties() const { return m_properties; }
    core::RefPtr<CustomProperties> const& Customs() const { return m_customs; }
    // Takes `set` as the custom properties of a style that holds none: what
    // putting its entries one by one would give. Shared, so written on copy.
    void AdoptCustoms(core::RefPtr<CustomProperties> const& set) { m_customs = set; }
    bool IsFinalized() const { return m_finalized; }
    static bool SameCustomProperties(ResolvedStyle const& a, ResolvedStyle const& b);
    // Equal entries in equal order (names, texts, importance, whether the
    // value parsed), custom properties and current colour: all that a
    // cascade reads of a parent, for styles whose values come from their
    // texts, as cascaded ones do.
    static bool SameCascadeParent(ResolvedStyle const& a, ResolvedStyle const& b);

    // ---- Text resolution ----
    bool Substitute(StringView text, ResolvedStyle const* parent, String& out) const;
    bool ResolveText(StringView name, StringView text, ResolvedStyle const* parent, String& out) const;
    static bool ReplaceCurrentColor(StringView text, ResolvedStyle const* source, String& out);
    // "currentcolor" in any ASCII case.
    static bool HasCurrentColor(StringView text);
    bool SubstituteVariables(StringView text, VariableLookup const& lookup, String& out, int depth) const;

    // The value of `text` by the grammar of the property `name`; an empty
    // value (kind None) when the name is not in the table or the text does
    // not parse.
    static StyleValue ParseLonghand(StringView name, StringView text);

private:
    static bool SubstituteCounted(StringView text, VariableLookup const& lookup, String& out, int depth,
                                  u32& references);
    Optional<StringView> LookupOwn(StringView name) const;
    ResolvedProperty* FindRegular(StringView name) { return FindKeyed(name, detail::PropertyNameKey(name)); }
    ResolvedProperty const* FindRegular(StringView name) const;
    ResolvedProperty* FindKeyed(StringView name, u64 key);

    // Adds an entry with its key; every addition goes through here.
    void Append(ResolvedProperty property);
    void RemoveEntry(usize index);
    static u64 BloomBit(u64 key) { return u64(1) << ((key ^ (key >> 29) ^ (key >> 47)) & 63); }
    // An open-addressed table of entry positions over the name keys, kept
    // inside the style so that copying it allocates nothing; past
    // kMaxIndexed entries lookups scan the keys instead.
    static constexpr usize kIndexSlots = 128;
    static constexpr usize kMaxIndexed = 96;
    static usize SlotOf(u64 key) { return static_cast<usize>((key * 0x9E3779B97F4A7C15ull) >> 57); }
    void IndexEntry(usize position, u8 id);
    void Reindex();

    Array<ResolvedProperty> m_properties;
    // m_properties' name keys, packed for the lookup's scan, and a filter of
    // them that turns most absent names away without one.
    Array<u64> m_keys;
    u64 m_bloom = 0;
    // Position + 1 of the entry whose key probes here; 0 is empty.
    u8 m_slots[kIndexSlots] = {};
    // Position + 1 of the first entry of each interned name, kept with the
    // slots (up to kMaxIndexed entries); 0 is absent.
    u8 m_byId[detail::kInternedLonghandCount] = {};
    u32 m_uninterned = 0;
    // The interned names held, kept with m_byId.
    u64 m_present[2] = {0, 0};
    core::RefPtr<CustomProperties> m_customs;
    ResolvedProperty m_currentColor;
    bool m_hasCurrentColor = false;
    bool m_finalized = true;
};

} // namespace foundation::gui
