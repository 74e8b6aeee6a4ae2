/*
 * Reads and writes a string table through one routine, StringTable::Serialize, whose field calls
 * run in the same order in both modes, so the stored layout is described once. Locales come first
 * and entries second, because each entry must hold one cell per locale. When reading, an element
 * is built outside the table and added only once it has arrived whole; the lookup structures are
 * rebuilt at the end. The file also supplies the type's runtime description and registers it with
 * a factory that makes an empty table.
 */
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/I18n/StringTable.h"

#include <utility>

namespace foundation::i18n
{

namespace
{

using core::u32;
using core::usize;
using String = core::BasicString<char8_t>;
using StringView = core::BasicStringView<char8_t>;

// Indexed by the numeric value of TextDirection, so the order here must follow the enumerators.
constexpr char8_t const* kDirectionNames[] = {u8"", u8"ltr", u8"rtl"};

// The stored keys of the six forms, in category order.
constexpr char const* kFormKeys[kPluralCategoryCount] = {"zero", "one", "two", "few", "many", "other"};

// Reading builds what arrives element by element, so a damaged count cannot
// make room for more than this before the data runs out.
constexpr u32 kReserveLimit = 4096;

void TextField(core::ISerializer& serializer, char const* key, String& text)
{
    serializer.Key(key);
    serializer.Text(text);
}

void BoolField(core::ISerializer& serializer, char const* key, bool& value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::ScalarKind::Bool);
}

StringView DirectionName(TextDirection direction)
{
    auto const index = static_cast<usize>(direction);
    // A value outside the array gives an empty view instead of reading past its end.
    return index < sizeof(kDirectionNames) / sizeof(kDirectionNames[0]) ? StringView(kDirectionNames[index])
                                                                        : StringView();
}

TextDirection DirectionFromName(StringView name)
{
    if (name == StringView(u8"rtl"))
        return TextDirection::RightToLeft;
    if (name == StringView(u8"ltr"))
        return TextDirection::LeftToRight;
    // Any other text, an unknown name included, reads as unspecified and does not fail the
    // payload.
    return TextDirection::Unspecified;
}

// All six forms are stored whatever the mask says, so every cell has the same fields; the mask is
// taken as it was stored and is not compared with the forms.
void SerializeCell(core::ISerializer& serializer, StringTable::Cell& cell)
{
    serializer.BeginObject();
    BoolField(serializer, "present", cell.present);
    TextField(serializer, "text", cell.text);
    serializer.Key("forms");
    serializer.Scalar(&cell.formMask, core::ScalarKind::U8);
    for (usize form = 0; form < kPluralCategoryCount; ++form)
        TextField(serializer, kFormKeys[form], cell.forms[form]);
    serializer.EndObject();
}

core::RefPtr<core::ISerializable> MakeEmptyTable()
{
    return core::MakeRef<StringTable>(core::DefaultAllocator());
}

} // namespace

core::TypeInfo const& StringTable::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<StringTable>("StringTable", "rtti::foundation::i18n", &core::ISerializable::StaticType(), 1);
    return info;
}

// Reading stops taking elements once the serializer itself has failed (data
// that ran out or is damaged), as the core's arrays do: what follows is not
// the table's data, and stored counts up to 4096 pass unchecked. The table's
// own objections (a rule that does not parse, a wrong number of cells) fail
// the payload only at the end, so that reading goes on past them.
void StringTable::Serialize(core::ISerializer& serializer)
{
    // Paired with PopVersionScope at the end, which is why the loops below leave with break and
    // never with return.
    core::BeginVersionedPayload(serializer, StaticType());
    bool const reading = serializer.Mode() == core::SerializeMode::Read;
    bool invalid = false;
    if (reading)
    {
        m_locales.Clear();
        // TextIndex::IsCurrent compares stamps to notice that a table's contents have changed.
        Restamp();
    }

    // When reading, the count starts at 0 and BeginArray fills it in; when writing, it passes the
    // size along.
    u32 localeCount = reading ? 0 : static_cast<u32>(m_locales.Size());
    serializer.Key("locales");
    serializer.BeginArray(localeCount);
    if (reading)
        m_locales.Reserve(localeCount < kReserveLimit ? localeCount : kReserveLimit);
    for (u32 index = 0; index < localeCount; ++index)
    {
        if (reading && !serializer.IsPayloadOk())
            break;
        // Locals stand between the table and the serializer: the rule and the direction are stored
        // as text, not in the form the table keeps them in.
        String id;
        bool hasRule = false;
        String rule;
        String direction;
        if (!reading)
        {
            LocaleInfo const& locale = m_locales[index];
            id = locale.id;
            hasRule = locale.hasRule;
            rule = String(locale.rule.Source());
            direction = String(DirectionName(locale.direction));
        }
        serializer.BeginObject();
        TextField(serializer, "id", id);
        BoolField(serializer, "hasRule", hasRule);
        TextField(serializer, "rule", rule);
        TextField(serializer, "direction", direction);
        serializer.EndObject();
        if (!reading)
            continue;
        // A failure inside the element leaves these locals half read, so they are dropped and not
        // appended.
        if (!serializer.IsPayloadOk())
            break;
        LocaleInfo& locale = m_locales.EmplaceBack();
        locale.id = std::move(id);
        locale.hasRule = hasRule;
        locale.direction = DirectionFromName(direction);
        // A rule that does not parse leaves the default one: every count
        // shows the other form.
        if (hasRule && !locale.rule.Parse(rule, nullptr))
            invalid = true;
    }
    serializer.EndArray();

    u32 entryCount = reading ? 0 : static_cast<u32>(m_entries.Size());
    serializer.Key("entries");
    serializer.BeginArray(entryCount);
    if (reading)
    {
        m_entries.Clear();
        m_entries.Reserve(entryCount < kReserveLimit ? entryCount : kReserveLimit);
    }
    for (u32 index = 0; index < entryCount; ++index)
    {
        if (reading && !serializer.IsPayloadOk())
            break;
        // Writing passes the table's own entry by reference; reading fills the scratch entry,
        // which joins the table only after the checks below.
        Entry scratch;
        Entry& entry = reading ? scratch : m_entries[index];
        serializer.BeginObject();
        TextField(serializer, "key", entry.key);
        BoolField(serializer, "plural", entry.plural);
        u32 cellCount = reading ? 0 : static_cast<u32>(entry.cells.Size());
        serializer.Key("cells");
        serializer.BeginArray(cellCount);
        if (reading)
            entry.cells.Reserve(cellCount < kReserveLimit ? cellCount : kReserveLimit);
        for (u32 cell = 0; cell < cellCount; ++cell)
        {
            if (!reading)
            {
                SerializeCell(serializer, entry.cells[cell]);
                continue;
            }
            if (!serializer.IsPayloadOk())
                break;
            Cell read;
            SerializeCell(serializer, read);
            // A cell that failed halfway may be added here, but the check after the object then
            // drops the whole entry.
            entry.cells.PushBack(std::move(read));
        }
        serializer.EndArray();
        serializer.EndObject();
        if (!reading)
            continue;
        if (!serializer.IsPayloadOk())
            break;
        // Lookups index the cells by locale without a bounds check, so the sizes must agree. With
        // three locales and two stored cells, the entry is brought to three and the payload fails
        // at the end.
        if (entry.cells.Size() != m_locales.Size())
        {
            invalid = true;
            entry.cells.Resize(m_locales.Size());
        }
        m_entries.PushBack(std::move(scratch));
    }
    serializer.EndArray();

    if (reading)
    {
        // Runs after a failed read too, over whatever entries were kept.
        Reindex();
        if (invalid)
            serializer.FailPayload(core::ErrorCode::InvalidArgument);
    }
    serializer.PopVersionScope();
}

void RegisterStringTableType()
{
    // A local static is initialised once, even when first calls race, so calling this again
    // registers nothing twice.
    static bool const registered = []
    {
        core::GlobalTypeRegistry().Register(StringTable::StaticType(), core::kRuntimeTypeDomain);
        core::GlobalSerializableRegistry().Register(StringTable::StaticType(), &MakeEmptyTable);
        return true;
    }();
    (void)registered;
}

} // namespace foundation::i18n
