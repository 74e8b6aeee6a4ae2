// libFuzzer target of stored string tables in the binary form. Beyond "no
// crash", it checks what reading promises: whatever arrives, every key keeps
// one cell per locale and is found again; a payload read without failure
// writes and reads back unchanged; and filling and pseudo-localizing every
// stored text is safe.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/I18n/Localization.h"
#include "Foundation/I18n/StringTable.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{

using namespace foundation;
using String = core::BasicString<char8_t>;
using StringView = core::BasicStringView<char8_t>;

// Stops the process on a failed check, so the fuzzer records the input as a crash; unlike assert,
// it stays active when NDEBUG is defined.
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Returns whether the payload read whole. On false the table keeps whatever arrived before the
// failure, and the caller checks that partial table too.
bool Read(StringView bytes, i18n::StringTable& table)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.Data(), bytes.Size());
    // Writing leaves the position at the end, so without this the serializer would find nothing to
    // read.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::BinarySerializer serializer(stream, core::SerializeMode::Read);
    table.Serialize(serializer);
    return serializer.IsPayloadOk();
}

String Write(i18n::StringTable& table)
{
    // The inner scope ends the serializer's life before the stream's bytes are taken out.
    core::MemoryStream stream(core::DefaultAllocator());
    {
        core::BinarySerializer serializer(stream, core::SerializeMode::Write);
        table.Serialize(serializer);
        Require(serializer.IsPayloadOk());
    }
    core::Span<std::byte const> const bytes = stream.Bytes();
    String out;
    out.Append(reinterpret_cast<char8_t const*>(bytes.Data()), bytes.Size());
    return out;
}

// Runs one stored text through both text paths. Pseudo-localizing may add to a text, but the
// result must never have fewer code units than the source.
void Exercise(i18n::Localization& localization, StringView key, String const& text)
{
    // The text is both the pattern and its own second argument, so a value put into a pattern can
    // itself look like a pattern.
    core::Variant const args[] = {core::Variant::From<core::i32>(7), core::Variant::From(text)};
    String const filled = i18n::Localization::Fill(text.View(), core::Span<core::Variant const>(args, 2));
    (void)filled;
    String const pseudo = localization.Pseudolocalize(key, text.View());
    Require(pseudo.Size() >= text.Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    StringView const bytes(reinterpret_cast<char8_t const*>(data), size);
    i18n::StringTable table;
    bool const ok = Read(bytes, table);

    // Runs whether or not the read succeeded, since a table left by a broken payload must hold
    // together as well.
    for (core::u64 index = 0; index < table.KeyCount(); ++index)
    {
        StringView const key = table.KeyAt(index);
        core::u64 const found = table.FindEntry(key);
        // Compares keys, not indices: an entry found at another index passes as long as its key is
        // equal.
        Require(found != i18n::StringTable::kNone && table.KeyAt(found) == key);
        Require(table.EnsureEntry(key, false).cells.Size() == table.LocaleCount());
    }

    i18n::Localization localization;
    i18n::PseudoOptions options;
    options.enabled = true;
    options.rightToLeft = true;
    options.showKey = true;
    options.expansion = 0.5f;
    options.untouched.PushBack(i18n::UntouchedSpan{String(u8"<"), String(u8">")});
    options.untouched.PushBack(i18n::UntouchedSpan{String(u8"%"), String()});
    // The cast moves the options into the call, as std::move would, so they must not be used
    // afterwards.
    localization.SetPseudolocalization(static_cast<i18n::PseudoOptions&&>(options));
    for (core::u64 index = 0; index < table.KeyCount(); ++index)
    {
        StringView const key = table.KeyAt(index);
        i18n::StringTable::Entry const& entry = table.EnsureEntry(key, false);
        for (i18n::StringTable::Cell const& cell : entry.cells)
        {
            Exercise(localization, key, cell.text);
            for (String const& form : cell.forms)
                Exercise(localization, key, form);
        }
    }

    if (ok)
    {
        // What was read whole writes and reads back as the same bytes.
        String const stored = Write(table);
        i18n::StringTable again;
        Require(Read(stored.View(), again));
        // Compares two writes with each other, not with the fuzz input, whose bytes may differ
        // from what the writer produces for the same table.
        Require(Write(again).View() == stored.View());
    }
    return 0;
}
