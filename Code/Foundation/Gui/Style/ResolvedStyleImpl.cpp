/*
 * Stores a style's declarations and turns their raw text into resolved, parsed values. Text stored
 * by Set leaves the style unfinished; Finalize then takes the regular entries out and puts them
 * back in stages, the current colour ahead of the longhands, because later texts read what earlier
 * stages stored. Regular entries sit in one array with packed keys, a filter word and position
 * tables beside it, and these must change together. Custom properties live in a counted set that
 * styles share until one writes through OwnCustoms. Their texts stay unresolved there and are
 * expanded where a var() uses them.
 */
#include "Foundation/Gui/Style/ResolvedStyle.h"
#include "Foundation/Gui/Style/StyleSelector.h"

#include <cstring>

namespace foundation::gui
{

namespace
{
// The size leaves out the array's terminating zero, which would otherwise make each comparison
// with a real name fail.
StringView const kCurrentColor(ResolvedStyle::kCurrentColorName, sizeof(ResolvedStyle::kCurrentColorName) - 1);

// Tells a real "var(" from the tail of a longer function name such as "myvar(".
bool IsNameByte(char8_t c)
{
    return (c >= u8'a' && c <= u8'z') || (c >= u8'A' && c <= u8'Z') || (c >= u8'0' && c <= u8'9') || c == u8'_' ||
           c == u8'-';
}

bool StartsWithVar(StringView text, usize at)
{
    return at + 4 <= text.Size() && text[at] == u8'v' && text[at + 1] == u8'a' && text[at + 2] == u8'r' &&
           text[at + 3] == u8'(';
}

// A quick screen only: it also accepts "myvar(", which the full substitution then copies through
// unchanged.
bool ContainsVar(StringView text)
{
    for (usize i = 0; i + 4 <= text.Size(); ++i)
    {
        if (StartsWithVar(text, i))
            return true;
    }
    return false;
}

char8_t LowerAscii(char8_t c)
{
    return c >= u8'A' && c <= u8'Z' ? static_cast<char8_t>(c + 32) : c;
}

// The word is 12 bytes long; the range test comes first so that no byte past the end is read.
bool IsCurrentColorAt(StringView text, usize at)
{
    static constexpr char8_t kWord[] = u8"currentcolor";
    if (at + 12 > text.Size())
        return false;
    for (usize k = 0; k < 12; ++k)
    {
        if (LowerAscii(text[at + k]) != kWord[k])
            return false;
    }
    return true;
}

bool StartsWithDashes(StringView name)
{
    return name.Size() >= 2 && name[0] == u8'-' && name[1] == u8'-';
}
} // namespace

// ---- CustomProperties ----

CustomProperties::CustomProperties(core::IAllocator& allocator, CustomProperties const& source) : m_entries(allocator)
{
    // Entries are copied in their existing order, so the new set is already sorted by hash.
    m_entries.Reserve(source.m_entries.Size());
    for (Entry const& entry : source.m_entries)
        m_entries.PushBack(entry);
}

CustomProperties::~CustomProperties() = default;

// Gives the first position whose hash is not below the one asked for, or the size when there is
// none. With hashes 3, 7, 7, 9 and a search for 7, high drops to 2 and then 1, low rises to 1, and
// 1 is returned: the start of the run of equal hashes.
usize CustomProperties::LowerBound(u64 hash) const
{
    usize low = 0;
    usize high = m_entries.Size();
    while (low < high)
    {
        usize const mid = low + (high - low) / 2;
        if (m_entries[mid].hash < hash)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

usize CustomProperties::IndexOf(StringView name, u64 hash) const
{
    // Different names can share a hash, so the whole run of equal hashes is compared by name;
    // usize(-1) means absent.
    for (usize i = LowerBound(hash); i < m_entries.Size() && m_entries[i].hash == hash; ++i)
    {
        if (StringView(m_entries[i].property.name) == name)
            return i;
    }
    return usize(-1);
}

ResolvedProperty const* CustomProperties::Find(StringView name) const
{
    usize const i = IndexOf(name, detail::StyleNameHash(name));
    return i == usize(-1) ? nullptr : &m_entries[i].property;
}

// An existing entry is updated where it stands, which keeps the order. A new one is filled field
// by field, so its nameKey stays 0 and its value stays empty; lookups in this set go by the hash
// alone.
void CustomProperties::Put(StringView name, StringView text, bool important)
{
    u64 const hash = detail::StyleNameHash(name);
    usize const i = IndexOf(name, hash);
    if (i != usize(-1))
    {
        ResolvedProperty& property = m_entries[i].property;
        if (property.important && !important)
            return;
        property.text = String(text);
        property.important = important;
        return;
    }
    Entry entry;
    entry.hash = hash;
    entry.property.name = String(name);
    entry.property.text = String(text);
    entry.property.important = important;
    // Inserting at the lower bound keeps the array sorted, which the binary search depends on.
    m_entries.Insert(LowerBound(hash), std::move(entry));
}

void CustomProperties::Remove(StringView name)
{
    usize const i = IndexOf(name, detail::StyleNameHash(name));
    if (i != usize(-1))
        m_entries.RemoveAt(i);
}

namespace detail
{

// Finds a name's position in kInternedLonghands through a hash table that is built once, on the
// first call. The table is at most half full, so each probe is sure to meet an empty slot and end.
u8 InternedLonghandId(StringView name, u64 key)
{
    // Open addressing over the name keys, twice as many slots as names.
    constexpr usize kSlots = 256;
    static_assert(kSlots >= 2 * kInternedLonghandCount);
    struct Table
    {
        u64 keys[kSlots] = {};
        u8 ids[kSlots] = {};
    };
    // The shift by 56 keeps the top 8 bits of the product, a slot from 0 to 255, which matches
    // kSlots; changing one means changing the other.
    auto const slotOf = [](u64 k) { return static_cast<usize>((k * 0x9E3779B97F4A7C15ull) >> 56); };
    static Table const kTable = [&] {
        Table table;
        // Empty slots are marked by kNoLonghandId and not by 0, because 0 is the valid id of
        // "opacity".
        std::memset(table.ids, kNoLonghandId, sizeof(table.ids));
        for (usize i = 0; i < kInternedLonghandCount; ++i)
        {
            StringView const named(kInternedLonghands[i]);
            u64 const k = PropertyNameKey(named);
            usize slot = slotOf(k);
            while (table.ids[slot] != kNoLonghandId)
                slot = (slot + 1) % kSlots;
            table.keys[slot] = k;
            table.ids[slot] = static_cast<u8>(i);
        }
        return table;
    }();
    for (usize slot = slotOf(key); kTable.ids[slot] != kNoLonghandId; slot = (slot + 1) % kSlots)
    {
        // The key covers only some bytes of a long name, so two names can share one and the bytes
        // must be compared as well.
        if (kTable.keys[slot] == key && StringView(kInternedLonghands[kTable.ids[slot]]) == name)
            return kTable.ids[slot];
    }
    return kNoLonghandId;
}

} // namespace detail

// ---- ResolvedStyle: storage ----

ResolvedStyle::ResolvedStyle(core::IAllocator& allocator) : m_properties(allocator), m_keys(allocator) {}

// The tables hold positions, not pointers, so a plain byte copy is right for the copied arrays.
// The custom set is shared here and copied only on a later write.
ResolvedStyle::ResolvedStyle(ResolvedStyle const& other)
    : m_properties(other.m_properties), m_keys(other.m_keys), m_bloom(other.m_bloom), m_customs(other.m_customs),
      m_currentColor(other.m_currentColor),
      m_hasCurrentColor(other.m_hasCurrentColor), m_finalized(other.m_finalized)
{
    std::memcpy(m_slots, other.m_slots, sizeof(m_slots));
    std::memcpy(m_byId, other.m_byId, sizeof(m_byId));
    std::memcpy(m_present, other.m_present, sizeof(m_present));
    m_uninterned = other.m_uninterned;
}

ResolvedStyle::ResolvedStyle(ResolvedStyle&& other) noexcept
    : m_properties(std::move(other.m_properties)), m_keys(std::move(other.m_keys)), m_bloom(other.m_bloom),
      m_customs(std::move(other.m_customs)), m_currentColor(std::move(other.m_currentColor)),
      m_hasCurrentColor(other.m_hasCurrentColor), m_finalized(other.m_finalized)
{
    std::memcpy(m_slots, other.m_slots, sizeof(m_slots));
    std::memcpy(m_byId, other.m_byId, sizeof(m_byId));
    std::memcpy(m_present, other.m_present, sizeof(m_present));
    m_uninterned = other.m_uninterned;
    // The entries and their tables are cleared together. A position left in m_byId would make
    // FindLonghand index into an empty array.
    other.m_keys.Clear();
    other.m_properties.Clear();
    other.m_bloom = 0;
    std::memset(other.m_slots, 0, sizeof(other.m_slots));
    std::memset(other.m_byId, 0, sizeof(other.m_byId));
    std::memset(other.m_present, 0, sizeof(other.m_present));
    other.m_uninterned = 0;
}

ResolvedStyle& ResolvedStyle::operator=(ResolvedStyle&& other) noexcept
{
    // Without this test, assigning a style to itself would run the clearing below on its own
    // entries.
    if (this != &other)
    {
        m_properties = std::move(other.m_properties);
        m_keys = std::move(other.m_keys);
        m_bloom = other.m_bloom;
        m_customs = std::move(other.m_customs);
        m_currentColor = std::move(other.m_currentColor);
        m_hasCurrentColor = other.m_hasCurrentColor;
        m_finalized = other.m_finalized;
        std::memcpy(m_slots, other.m_slots, sizeof(m_slots));
        std::memcpy(m_byId, other.m_byId, sizeof(m_byId));
    std::memcpy(m_present, other.m_present, sizeof(m_present));
        m_uninterned = other.m_uninterned;
        other.m_keys.Clear();
        other.m_properties.Clear();
        other.m_bloom = 0;
        std::memset(other.m_slots, 0, sizeof(other.m_slots));
        std::memset(other.m_byId, 0, sizeof(other.m_byId));
    std::memset(other.m_present, 0, sizeof(other.m_present));
        other.m_uninterned = 0;
    }
    return *this;
}

ResolvedStyle& ResolvedStyle::operator=(ResolvedStyle const& other)
{
    if (this != &other)
    {
        m_properties = other.m_properties;
        m_keys = other.m_keys;
        m_bloom = other.m_bloom;
        std::memcpy(m_slots, other.m_slots, sizeof(m_slots));
        std::memcpy(m_byId, other.m_byId, sizeof(m_byId));
    std::memcpy(m_present, other.m_present, sizeof(m_present));
        m_uninterned = other.m_uninterned;
        m_customs = other.m_customs;
        m_currentColor = other.m_currentColor;
        m_hasCurrentColor = other.m_hasCurrentColor;
        m_finalized = other.m_finalized;
    }
    return *this;
}

ResolvedStyle::~ResolvedStyle() = default;

bool ResolvedStyle::IsCustomProperty(StringView name)
{
    return StartsWithDashes(name);
}

// Looks in three ways: the filter word turns away most absent names, the slot table serves styles
// of up to kMaxIndexed entries, and larger styles are scanned key by key.
ResolvedProperty* ResolvedStyle::FindKeyed(StringView name, u64 key)
{
    // A clear bit proves the name absent; a set bit proves nothing, as several keys share each of
    // the 64 bits.
    if ((m_bloom & BloomBit(key)) == 0)
        return nullptr;
    u64 const* const keys = m_keys.Data();
    usize const count = m_keys.Size();
    if (count <= kMaxIndexed)
    {
        // At most 96 of the 128 slots are taken, so the probe always reaches an empty one.
        for (usize slot = SlotOf(key); m_slots[slot] != 0; slot = (slot + 1) % kIndexSlots)
        {
            // Slots store position + 1 so that 0 can mean empty.
            usize const i = m_slots[slot] - 1u;
            if (i < count && keys[i] == key && StringView(m_properties[i].name) == name)
                return &m_properties[i];
        }
        return nullptr;
    }
    for (usize i = 0; i < count; ++i)
    {
        if (keys[i] == key && StringView(m_properties[i].name) == name)
            return &m_properties[i];
    }
    return nullptr;
}

// Enters one position in both tables. It is called only while there are at most 96 entries, so
// position + 1 fits in a byte and a free slot exists.
void ResolvedStyle::IndexEntry(usize position, u8 id)
{
    usize slot = SlotOf(m_keys[position]);
    while (m_slots[slot] != 0)
        slot = (slot + 1) % kIndexSlots;
    m_slots[slot] = static_cast<u8>(position + 1);
    if (id == detail::kNoLonghandId)
        return;
    // The upper bits of the id pick the word and the low six the bit: id 70 sets bit 6 of word 1.
    m_present[id >> 6] |= u64(1) << (id & 63);
    // Only the first entry of a name is recorded, the same one that a scan from the front would
    // find.
    if (m_byId[id] == 0)
        m_byId[id] = static_cast<u8>(position + 1);
}

// Rebuilds the tables from the arrays, since a removal shifts all later positions and emptying a
// single slot could cut a probe chain. Above kMaxIndexed entries the tables stay zeroed and only
// the uninterned count is kept; a style that shrinks back to 96 gets its index again here.
void ResolvedStyle::Reindex()
{
    std::memset(m_slots, 0, sizeof(m_slots));
    std::memset(m_byId, 0, sizeof(m_byId));
    std::memset(m_present, 0, sizeof(m_present));
    m_uninterned = 0;
    for (usize i = 0; i < m_keys.Size(); ++i)
    {
        u8 const id = detail::InternedLonghandId(m_properties[i].name.View(), m_keys[i]);
        m_uninterned += id == detail::kNoLonghandId ? 1u : 0u;
        if (m_keys.Size() <= kMaxIndexed)
            IndexEntry(i, id);
    }
}

void ResolvedStyle::Append(ResolvedProperty property)
{
    // Key and id are read before the property is moved away below.
    u64 const key = property.nameKey;
    u8 const id = detail::InternedLonghandId(property.name.View(), key);
    m_uninterned += id == detail::kNoLonghandId ? 1u : 0u;
    m_properties.PushBack(std::move(property));
    m_keys.PushBack(key);
    m_bloom |= BloomBit(key);
    // From the 97th entry on, the tables are left as they were; readers check the size of m_keys
    // first and do not use them.
    if (m_keys.Size() <= kMaxIndexed)
        IndexEntry(m_keys.Size() - 1, id);
}

void ResolvedStyle::RemoveEntry(usize index)
{
    // The filter keeps the bit: it may only turn away names that are absent.
    m_properties.RemoveAt(index);
    // Keys and properties are parallel arrays, so the same index must leave both before Reindex
    // reads them.
    m_keys.RemoveAt(index);
    Reindex();
}

ResolvedProperty const* ResolvedStyle::FindRegular(StringView name) const
{
    // The cast only reuses the non-const lookup, which changes nothing in the style.
    return const_cast<ResolvedStyle*>(this)->FindRegular(name);
}

ResolvedProperty const* ResolvedStyle::FindLonghand(detail::LonghandName const& longhand) const
{
    // For a known id in an indexed style, m_byId is complete, so a 0 there is a final answer.
    // Otherwise the precomputed key at least saves hashing the name.
    if (longhand.id != detail::kNoLonghandId && m_keys.Size() <= kMaxIndexed)
    {
        u8 const at = m_byId[longhand.id];
        return at != 0 ? &m_properties[at - 1u] : nullptr;
    }
    return const_cast<ResolvedStyle*>(this)->FindKeyed(longhand.name, longhand.key);
}

// With a count of one, this style is the sole holder and writes in place. From two on, another
// holder would see the write, so a copy is made first and the old set stays as it was.
CustomProperties& ResolvedStyle::OwnCustoms()
{
    if (!m_customs)
        m_customs = core::MakeRef<CustomProperties>(m_properties.GetAllocator(), m_properties.GetAllocator());
    else if (m_customs->RefCount() >= 2)
        m_customs = core::MakeRef<CustomProperties>(m_properties.GetAllocator(), m_properties.GetAllocator(),
                                                    *m_customs);
    return *m_customs;
}

void ResolvedStyle::Put(StringView name, StringView text, StyleValue const& value, bool important)
{
    // Tested before IsCustomProperty because this name also begins with two dashes and would
    // otherwise land in the custom set.
    if (name == kCurrentColor)
    {
        m_currentColor.name = String(name);
        m_currentColor.text = String(text);
        m_currentColor.value = value;
        m_currentColor.important = important;
        m_hasCurrentColor = true;
        return;
    }
    if (IsCustomProperty(name))
    {
        // The parsed value is dropped: custom properties are kept as text only.
        OwnCustoms().Put(name, text, important);
        return;
    }
    if (ResolvedProperty* existing = FindRegular(name))
    {
        // An important entry yields only to another important one. Any other write replaces text
        // and value together and leaves the entry at its position.
        if (existing->important && !important)
            return;
        existing->text = String(text);
        existing->value = value;
        existing->important = important;
        return;
    }
    Append(ResolvedProperty(name, text, value, important));
}

// The value stays empty because the text may still hold var() or currentcolor; Finalize resolves
// and parses it.
void ResolvedStyle::Set(StringView name, StringView text, bool important)
{
    Put(name, text, StyleValue(), important);
    m_finalized = false;
}

void ResolvedStyle::SetDeclaration(StringView name, StringView text, bool important)
{
    Array<StyleLonghand> longhands;
    if (!ExpandStyleShorthand(name, text, longhands))
        return;
    // Each longhand passes Put's importance rule on its own, so one shorthand can change some
    // sides and leave an important one alone. A longhand that does not parse is still stored, with
    // its text and an empty value.
    for (StyleLonghand const& longhand : longhands)
        Put(longhand.name, longhand.value, ParseLonghand(longhand.name, longhand.value), important);
}

// Importance is not consulted, so the value also covers an important entry. When the name is
// absent, the new entry has empty text and is not important, so a later Put replaces it.
void ResolvedStyle::Override(StringView name, StyleValue const& value)
{
    if (ResolvedProperty* existing = FindRegular(name))
    {
        existing->value = value;
        return;
    }
    Append(ResolvedProperty(name, StringView(), value, false));
}

void ResolvedStyle::Remove(StringView name)
{
    if (name == kCurrentColor)
    {
        // Clearing the flag is enough, as readers test it before they look at the slot.
        m_hasCurrentColor = false;
        return;
    }
    if (IsCustomProperty(name))
    {
        // The lookup comes first so that removing an absent name neither creates a set nor copies
        // a shared one.
        if (m_customs && m_customs->Find(name) != nullptr)
            OwnCustoms().Remove(name);
        return;
    }
    for (usize i = 0; i < m_properties.Size(); ++i)
    {
        if (StringView(m_properties[i].name) == name)
        {
            RemoveEntry(i);
            return;
        }
    }
}

// Resolves the text as the property "color", so a currentcolor inside it means the parent's
// colour. If that fails, the slot keeps what it held.
void ResolvedStyle::SetCurrentColor(StringView text, ResolvedStyle const* parent)
{
    String resolved;
    if (!ResolveText(u8"color", text, parent, resolved))
        return;
    m_currentColor.name = String(kCurrentColor);
    m_currentColor.text = std::move(resolved);
    m_currentColor.value = StyleValue();
    m_currentColor.important = false;
    m_hasCurrentColor = true;
}

// Fills in what this style lacks: its own current colour and its own custom entries win over the
// parent's.
void ResolvedStyle::InheritCustomProperties(ResolvedStyle const& parent)
{
    if (!m_hasCurrentColor && parent.m_hasCurrentColor)
    {
        m_currentColor = parent.m_currentColor;
        m_hasCurrentColor = true;
    }
    if (!parent.m_customs || parent.m_customs->Size() == 0)
        return;
    if (!m_customs || m_customs->Size() == 0)
    {
        // With nothing of its own, the style takes the parent's set by reference, which costs no
        // copying until one of them writes.
        if (&parent != this)
            m_customs = parent.m_customs;
        return;
    }
    // Both styles already hold the same set, so merging would only force a needless copy.
    if (m_customs == parent.m_customs)
        return;
    // Held apart: OwnCustoms may replace the set the loop would read.
    core::RefPtr<CustomProperties> const inherited = parent.m_customs;
    CustomProperties& own = OwnCustoms();
    for (CustomProperties::Entry const& entry : inherited->Entries())
    {
        if (own.Find(entry.property.name) == nullptr)
            own.Put(entry.property.name, entry.property.text, entry.property.important);
    }
}

// Replaces the three keywords by what they stand for. For a property marked inherited, "initial"
// takes the initial value, while "inherit" and "unset" remove the entry. For one not inherited,
// "inherit" copies the parent's entry, while "initial" and "unset" take the initial value. A name
// without a table row knows only "inherit"; the other two remove it.
void ResolvedStyle::SettleKeywords(ResolvedStyle const* parent)
{
    usize i = 0;
    while (i < m_properties.Size())
    {
        ResolvedProperty& entry = m_properties[i];
        StringView const text = core::Trim(StringView(entry.text));
        // All three tests are made before the entry is changed, because the trimmed view points
        // into the entry's own text.
        bool const inherit = text == StringView(u8"inherit");
        bool const initial = text == StringView(u8"initial");
        bool const unset = text == StringView(u8"unset");
        if (!inherit && !initial && !unset)
        {
            ++i;
            continue;
        }
        StylePropertySpec const* const row = detail::FindStyleProperty(entry.name);
        bool copyParent = false;
        bool useInitial = false;
        if (row == nullptr)
            copyParent = inherit;
        else if (row->inherited)
            useInitial = initial;
        else
        {
            copyParent = inherit;
            useInitial = !inherit;
        }
        bool remove = !copyParent && !useInitial;
        if (useInitial)
        {
            if (row->initialValue != nullptr)
            {
                StringView const initialText(row->initialValue);
                entry.text = String(initialText);
                entry.value = ParseLonghand(entry.name, initialText);
            }
            else if (row->inherited)
            {
                // With no initial value in the table, the word itself is kept. Removing the entry
                // would make "initial" the same as "inherit" for this property.
                entry.text = String(u8"initial");
                entry.value = StyleValue();
            }
            else
                remove = true;
        }
        else if (copyParent)
        {
            // Text and value come from the parent, while importance stays this entry's own. With
            // no parent, or none that has the property, the entry is removed.
            ResolvedProperty const* const source = parent != nullptr ? parent->Find(entry.name) : nullptr;
            if (source != nullptr)
            {
                entry.text = source->text;
                entry.value = source->value;
            }
            else
                remove = true;
        }
        // After a removal the next entry moves into position i, so i must not advance or that
        // entry would be skipped.
        if (remove)
            RemoveEntry(i);
        else
            ++i;
    }
}

// Resolves the stored texts in an order that matters: dashed names, then the current colour, then
// the rest in their stored order, so that a later longhand can override part of an earlier
// shorthand.
void ResolvedStyle::Finalize(ResolvedStyle const* parent)
{
    Array<ResolvedProperty> taken = std::move(m_properties);
    m_properties = Array<ResolvedProperty>(taken.GetAllocator());
    m_keys.Clear();
    // The filter can be reset here because no entries remain; Reindex then clears the tables
    // against the empty key array.
    m_bloom = 0;
    Reindex();
    for (ResolvedProperty const& entry : taken)
    {
        if (StartsWithDashes(entry.name))
            Put(entry.name, entry.text, StyleValue(), entry.important);
    }
    for (ResolvedProperty const& entry : taken)
    {
        // Set before the other entries are resolved, since currentcolor in a border or shadow
        // reads this style's slot. The "color" entry is stored again as an ordinary longhand in
        // the last loop.
        if (StringView(entry.name) == StringView(u8"color"))
            SetCurrentColor(entry.text, parent);
    }
    for (ResolvedProperty const& entry : taken)
    {
        if (StartsWithDashes(entry.name))
            continue;
        String resolved;
        // A declaration whose references cannot be resolved is dropped. Shorthands are expanded
        // only now because a var() may supply several of their parts at once.
        if (ResolveText(entry.name, entry.text, parent, resolved))
            SetDeclaration(entry.name, resolved, entry.important);
    }
    m_finalized = true;
}

// ---- Reading ----

ResolvedProperty const* ResolvedStyle::Find(StringView name) const
{
    if (name == kCurrentColor)
        return m_hasCurrentColor ? &m_currentColor : nullptr;
    if (IsCustomProperty(name))
        return m_customs ? m_customs->Find(name) : nullptr;
    return FindRegular(name);
}

StringView ResolvedStyle::Get(StringView name, StringView fallback) const
{
    ResolvedProperty const* const property = Find(name);
    return property != nullptr ? StringView(property->text) : fallback;
}

StyleValue const* ResolvedStyle::Value(StringView name) const
{
    ResolvedProperty const* const property = Find(name);
    return property != nullptr && property->value.kind != StyleValueKind::None ? &property->value : nullptr;
}

usize ResolvedStyle::Count() const
{
    return m_properties.Size() + (m_customs ? m_customs->Size() : 0) + (m_hasCurrentColor ? 1 : 0);
}

bool ResolvedStyle::SameCascadeParent(ResolvedStyle const& a, ResolvedStyle const& b)
{
    if (a.m_finalized != b.m_finalized || a.m_properties.Size() != b.m_properties.Size() ||
        !SameCustomProperties(a, b))
        return false;
    // SameCustomProperties has already found both flags equal, so testing one of them is enough.
    if (a.m_hasCurrentColor && a.m_currentColor.important != b.m_currentColor.important)
        return false;
    // Entries are compared by position, so the same declarations in another order count as
    // different.
    for (usize i = 0; i < a.m_properties.Size(); ++i)
    {
        ResolvedProperty const& x = a.m_properties[i];
        ResolvedProperty const& y = b.m_properties[i];
        // The cheap fields come first and the string comparisons last; names are still compared
        // because different names can share a key.
        if (x.nameKey != y.nameKey || x.important != y.important || x.value.kind != y.value.kind ||
            StringView(x.text) != StringView(y.text) || StringView(x.name) != StringView(y.name))
            return false;
    }
    return true;
}

bool ResolvedStyle::SameCustomProperties(ResolvedStyle const& a, ResolvedStyle const& b)
{
    if (a.m_hasCurrentColor != b.m_hasCurrentColor)
        return false;
    if (a.m_hasCurrentColor && a.m_currentColor.text != b.m_currentColor.text)
        return false;
    // Covers a shared set, the usual result of inheriting, and two styles without one.
    if (a.m_customs == b.m_customs)
        return true;
    // A missing set and an empty one count as equal. With both sizes 0 the loop does not run, so a
    // null set is never read.
    usize const sizeA = a.m_customs ? a.m_customs->Size() : 0;
    usize const sizeB = b.m_customs ? b.m_customs->Size() : 0;
    if (sizeA != sizeB)
        return false;
    for (usize i = 0; i < sizeA; ++i)
    {
        CustomProperties::Entry const& x = a.m_customs->Entries()[i];
        CustomProperties::Entry const& y = b.m_customs->Entries()[i];
        if (x.hash != y.hash || x.property.name != y.property.name || x.property.text != y.property.text)
            return false;
    }
    return true;
}

// ---- Text resolution ----

Optional<StringView> ResolvedStyle::LookupOwn(StringView name) const
{
    if (name == kCurrentColor)
        return m_hasCurrentColor ? Optional<StringView>(StringView(m_currentColor.text)) : Optional<StringView>();
    // The view returned points into the stored text and lasts only until that entry is changed or
    // removed.
    if (IsCustomProperty(name))
    {
        ResolvedProperty const* const property = m_customs ? m_customs->Find(name) : nullptr;
        return property != nullptr ? Optional<StringView>(StringView(property->text)) : Optional<StringView>();
    }
    // A var() may also name an ordinary longhand, in which case its stored text is used.
    ResolvedProperty const* const property = FindRegular(name);
    return property != nullptr ? Optional<StringView>(StringView(property->text)) : Optional<StringView>();
}

bool ResolvedStyle::Substitute(StringView text, ResolvedStyle const* parent, String& out) const
{
    // Most texts hold no reference and are copied without building a lookup.
    if (!ContainsVar(text))
    {
        out = String(text);
        return true;
    }
    // This style is asked first and then the parent, but not the parent's own ancestors; their
    // variables arrive only through what the parent inherited.
    VariableLookup const lookup([this, parent](StringView name) -> Optional<StringView> {
        Optional<StringView> found = LookupOwn(name);
        if (!found && parent != nullptr)
            found = parent->LookupOwn(name);
        return found;
    });
    return SubstituteVariables(text, lookup, out, 0);
}

bool ResolvedStyle::SubstituteVariables(StringView text, VariableLookup const& lookup, String& out, int depth) const
{
    // One counter serves the whole substitution and is passed by reference through all nested
    // levels, so the limit holds for their sum.
    u32 references = 0;
    return SubstituteCounted(text, lookup, out, depth, references);
}

// Copies text to out and expands each var() by calling itself on the replacement. In "var(--a,
// 2px)" the name starts at 4, the comma is at 7 and the close at 12, giving the name "--a" and the
// fallback "2px"; reading goes on at 13. When it returns false, out may hold a partial result.
bool ResolvedStyle::SubstituteCounted(StringView text, VariableLookup const& lookup, String& out, int depth,
                                      u32& references)
{
    // The outermost text has depth 0 and depth 16 is still expanded. A variable that refers to
    // itself goes one deeper with each call and so fails here.
    if (depth > kMaxVariableDepth)
        return false;
    out.Clear();
    usize i = 0;
    while (i < text.Size())
    {
        if (StartsWithVar(text, i) && !(i > 0 && IsNameByte(text[i - 1])))
        {
            // Every reference costs, so empty values repeated many times over
            // nested levels cannot run unbounded work below the size limit.
            if (++references > kMaxVariableReferences)
                return false;
            usize const open = i + 4;
            // Counts open parentheses so that one closing inside a fallback does not end the
            // reference. Only the first comma at level 1 divides name from fallback: "var(--f, a,
            // b)" has the fallback "a, b".
            usize level = 1;
            usize comma = usize(-1);
            usize close = open;
            for (; close < text.Size(); ++close)
            {
                char8_t const c = text[close];
                if (c == u8'(')
                    ++level;
                else if (c == u8')')
                {
                    if (--level == 0)
                        break;
                }
                else if (c == u8',' && level == 1 && comma == usize(-1))
                    comma = close;
            }
            // A reference that is never closed fails the whole text.
            if (close >= text.Size())
                return false;
            usize const nameEnd = comma != usize(-1) ? comma : close;
            StringView const name = core::Trim(text.SubStr(open, nameEnd - open));
            // An entry with empty text counts as found, so the fallback is used only when the name
            // is absent.
            Optional<StringView> replacement = lookup(name);
            if (!replacement)
            {
                if (comma == usize(-1))
                    return false;
                replacement = core::Trim(text.SubStr(comma + 1, close - comma - 1));
            }
            // Needs its own string because the nested call clears its output, which would lose the
            // bytes gathered so far.
            String nested;
            if (!SubstituteCounted(*replacement, lookup, nested, depth + 1, references))
                return false;
            // Checked before appending, so out never grows beyond the limit at any level.
            if (out.Size() + nested.Size() > kMaxSubstitutedBytes)
                return false;
            out.Append(nested.Data(), nested.Size());
            i = close + 1;
            continue;
        }
        if (out.Size() >= kMaxSubstitutedBytes)
            return false;
        out.PushBack(text[i]);
        ++i;
    }
    return true;
}

bool ResolvedStyle::HasCurrentColor(StringView text)
{
    for (usize i = 0; i + 12 <= text.Size(); ++i)
    {
        if (IsCurrentColorAt(text, i))
            return true;
    }
    return false;
}

bool ResolvedStyle::ReplaceCurrentColor(StringView text, ResolvedStyle const* source, String& out)
{
    out.Clear();
    usize i = 0;
    while (i < text.Size())
    {
        if (IsCurrentColorAt(text, i))
        {
            // Without a colour to insert the whole text fails, and the caller then stores nothing
            // for it.
            if (source == nullptr || !source->m_hasCurrentColor)
                return false;
            out.Append(source->m_currentColor.text.Data(), source->m_currentColor.text.Size());
            // Skips the 12 bytes of the word; the inserted text is not scanned again.
            i += 12;
            continue;
        }
        out.PushBack(text[i]);
        ++i;
    }
    return true;
}

bool ResolvedStyle::ResolveText(StringView name, StringView text, ResolvedStyle const* parent, String& out) const
{
    String substituted;
    // Variables go first because a variable's text may itself bring in currentcolor.
    if (!Substitute(text, parent, substituted))
        return false;
    if (!HasCurrentColor(substituted))
    {
        out = std::move(substituted);
        return true;
    }
    // In "color" itself the word means the parent's colour, as its own is what is being worked
    // out; in other properties it means this style's. With no parent, "color: currentcolor"
    // therefore fails.
    ResolvedStyle const* const source = name == StringView(u8"color") ? parent : this;
    return ReplaceCurrentColor(substituted, source, out);
}

StyleValue ResolvedStyle::ParseLonghand(StringView name, StringView text)
{
    StylePropertySpec const* const row = detail::FindStyleProperty(name);
    StyleValue value;
    // A fresh value is returned on failure, so nothing that a failed parse left in the local one
    // gets out.
    if (row == nullptr || !ParseStyleValue(row->grammar, text, value))
        return StyleValue();
    return value;
}

} // namespace foundation::gui
