/*
 * Implements a string value whose text sits inline or in one block from memory::Allocate, and
 * registers it with the script engine together with its number formatting, parsing and literals.
 * The member functions report a refused allocation by returning false; the free functions around
 * them turn that into a script exception and still return a usable value. Growth goes through
 * Reserve, and Append is Insert at the end, so the limits and the overlap handling sit in a few
 * places. Functions registered for the object take it as their last parameter, to match
 * asCALL_CDECL_OBJLAST. RegisterScriptString ties the parts together through tables of
 * declarations and function addresses.
 */
#include "Foundation/Script.AngelScript/AngelScriptMemory.h"
#include "Foundation/Script.AngelScript/AngelScriptString.h"

#include <angelscript.h>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <string_view>

namespace foundation::script::angelscript
{

using namespace AngelScript;

// ---- storage ----

char* ScriptString::Heap() const noexcept
{
    char* block = nullptr;
    // The address is copied as bytes because m_storage is a char array that may lie on a 4-byte
    // boundary, where reading it directly as a pointer could be misaligned. The result has meaning
    // only while IsInline() is false.
    std::memcpy(&block, m_storage, sizeof(block));
    return block;
}

void ScriptString::SetHeap(char* block) noexcept
{
    // Overwrites the first bytes of the inline text, so whatever is still needed from them must
    // have been copied out before. The caller must also set m_capacity, since that field alone
    // decides how m_storage is read.
    std::memcpy(m_storage, &block, sizeof(block));
}

// Precondition: this string owns no heap block, because its fields are overwritten without freeing
// anything. The storage bytes are copied whole, which carries over either the inline text or the
// block's address; the copied capacity says which. Resetting the other to inline and empty leaves
// a single owner, so its destructor frees nothing.
void ScriptString::TakeFrom(ScriptString& other) noexcept
{
    std::memcpy(m_storage, other.m_storage, sizeof(m_storage));
    m_size = other.m_size;
    m_capacity = other.m_capacity;
    other.m_storage[0] = '\0';
    other.m_size = 0;
    other.m_capacity = kInlineCapacity;
}

ScriptString::ScriptString(ScriptString&& other) noexcept
{
    TakeFrom(other);
}

void ScriptString::ReleaseStorage() noexcept
{
    // Heap() has to be read before the terminator is written below, since that write would destroy
    // the first byte of the stored address.
    if (!IsInline())
        memory::Free(Heap());
    m_storage[0] = '\0';
    m_size = 0;
    // Back to the inline state, so that the object can be filled again, as Assign does through
    // TakeFrom.
    m_capacity = kInlineCapacity;
}

// Makes room for `capacity` bytes plus the NUL, and keeps text and size. A block's capacity is
// above 15, because growth starts from at least 15 and must exceed it; that is why a capacity of
// exactly 15 can stand for "inline". For example, an inline string asked for 16 gets 30 (31 bytes
// allocated), while one asked for 40 gets exactly 40.
bool ScriptString::Reserve(u64 capacity)
{
    if (capacity <= m_capacity)
        return true;
    if (capacity > kMaxSize)
        return false;
    // Doubling keeps repeated appends linear; when the cap has no room for
    // the doubled block, the exact size may still fit.
    u64 grown = static_cast<u64>(m_capacity) * 2;
    if (grown < capacity)
        grown = capacity;
    // Keeps the capacity within u32, so the narrowing cast below loses nothing. The requested
    // capacity was checked against the same limit, so this cannot cut below it.
    if (grown > kMaxSize)
        grown = kMaxSize;
    auto* block = static_cast<char*>(memory::Allocate(grown + 1));
    if (block == nullptr && grown > capacity)
    {
        grown = capacity;
        block = static_cast<char*>(memory::Allocate(grown + 1));
    }
    if (block == nullptr)
        return false;
    // The size plus one takes the terminator along. The old text must be copied before its block
    // is freed and before SetHeap overwrites the inline bytes.
    std::memcpy(block, Data(), static_cast<usize>(m_size) + 1);
    if (!IsInline())
        memory::Free(Heap());
    SetHeap(block);
    m_capacity = static_cast<u32>(grown);
    return true;
}

bool ScriptString::Assign(char const* data, u64 size)
{
    if (size > m_capacity)
    {
        // A source inside this string is only shorter, so it never gets here.
        ScriptString fresh;
        // The new block is obtained while the old text is still in place, so a refusal changes
        // nothing. Both blocks count as allocated for that moment.
        if (!fresh.Reserve(size))
            return false;
        std::memcpy(fresh.Data(), data, static_cast<usize>(size));
        fresh.Data()[size] = '\0';
        fresh.m_size = static_cast<u32>(size);
        ReleaseStorage();
        // Leaves `fresh` empty and inline, so its destructor at the end of the scope does not free
        // the block just handed over.
        TakeFrom(fresh);
        return true;
    }
    // memmove, because the source may be a part of this same text; assigning a string to itself
    // copies the bytes onto themselves. With size 0 the source pointer is not touched.
    if (size != 0)
        std::memmove(Data(), data, static_cast<usize>(size));
    Data()[size] = '\0';
    m_size = static_cast<u32>(size);
    return true;
}

bool ScriptString::Append(char const* data, u64 size)
{
    return Insert(m_size, data, size);
}

// Opens a gap at `position` and copies the bytes into it. `position` must be at most the size,
// which is not checked here; the script-facing Insert does so before calling. Inserting "XY" at 1
// in "abcd" moves the four bytes "bcd" and NUL from 1 to 3, then fills 1 and 2, giving "aXYbcd".
bool ScriptString::Insert(u64 position, char const* data, u64 size)
{
    if (size == 0)
        return true;
    // Compares by subtraction so that a huge `size` cannot wrap a sum; m_size is at most kMaxSize,
    // so the right side does not go below zero.
    if (size > kMaxSize - m_size)
        return false;
    char const* text = Data();
    if (data >= text && data < text + m_size)
    {
        // Growing or shifting would move the source under the copy.
        ScriptString source;
        // The copy lies outside this string, so the nested call takes the direct path and the
        // recursion ends after one step. If the copy gets no storage, this text is unchanged.
        return source.Assign(data, size) && Insert(position, source.Data(), size);
    }
    if (!Reserve(static_cast<u64>(m_size) + size))
        return false;
    // Data() is read again because Reserve may have moved the text to a new block, leaving `text`
    // stale.
    char* target = Data();
    std::memmove(target + position + size, target + position, static_cast<usize>(m_size - position) + 1);
    std::memcpy(target + position, data, static_cast<usize>(size));
    m_size += static_cast<u32>(size);
    return true;
}

bool ScriptString::Resize(u64 size)
{
    // Shrinking keeps the capacity, so the cut text does not hand back storage.
    if (size <= m_size)
    {
        m_size = static_cast<u32>(size);
        Data()[size] = '\0';
        return true;
    }
    if (!Reserve(size))
        return false;
    // Starts at the old terminator and covers the new one. From "ab" to size 5 it clears four
    // bytes, indexes 2 to 5, so the three new characters and the ending NUL are written in one go.
    std::memset(Data() + m_size, 0, static_cast<usize>(size - m_size) + 1);
    m_size = static_cast<u32>(size);
    return true;
}

// A position past the end does nothing; a count that reaches too far is cut, by subtraction so
// that position plus count cannot overflow. Erasing 3 at 1 in "hello" moves two bytes, "o" and the
// NUL, from 4 to 1 and leaves "ho".
void ScriptString::Erase(u64 position, u64 count) noexcept
{
    if (position > m_size)
        return;
    if (count > m_size - position)
        count = m_size - position;
    char* text = Data();
    std::memmove(text + position, text + position + count, static_cast<usize>(m_size - position - count) + 1);
    m_size -= static_cast<u32>(count);
}

void ScriptString::Clear() noexcept
{
    m_size = 0;
    Data()[0] = '\0';
}

// Setting the exception does not unwind C++ code: the caller runs on and must still return a valid
// value. With no active context, as when host code calls, nothing is reported here.
void RaiseOutOfMemory()
{
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Out of memory");
}

namespace
{

void RaiseOutOfRange()
{
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Out of range");
}

// The view borrows the text, so it must not outlive the string or a change to it. It carries the
// length, so NUL bytes inside the text take part in comparing and searching.
std::string_view ViewOf(ScriptString const& text)
{
    return std::string_view(text.Data(), text.Size());
}

// ---- numbers as the add-on writes them (a stream's default format) ----

struct NumberText
{
    char bytes[64];
    u64 size;
};

// "%g" keeps six significant digits and drops trailing zeros: 0.5 gives "0.5" and 1234567.0 gives
// "1.23457e+06".
NumberText TextOfDouble(double value)
{
    NumberText text{};
    int const written = std::snprintf(text.bytes, sizeof(text.bytes), "%g", value);
    text.size = written > 0 ? static_cast<u64>(written) : 0;
    return text;
}

// A separate function because the templates below need a converter whose parameter type is exactly
// T. Widening a float to double is exact.
NumberText TextOfFloat(float value)
{
    return TextOfDouble(value);
}

NumberText TextOfInt64(core::i64 value)
{
    NumberText text{};
    int const written = std::snprintf(text.bytes, sizeof(text.bytes), "%" PRId64, value);
    text.size = written > 0 ? static_cast<u64>(written) : 0;
    return text;
}

NumberText TextOfUint64(core::u64 value)
{
    NumberText text{};
    int const written = std::snprintf(text.bytes, sizeof(text.bytes), "%" PRIu64, value);
    text.size = written > 0 ? static_cast<u64>(written) : 0;
    return text;
}

NumberText TextOfBool(bool value)
{
    NumberText text{};
    char const* word = value ? "true" : "false";
    text.size = std::strlen(word);
    std::memcpy(text.bytes, word, text.size);
    return text;
}

// ---- behaviours ----

void Construct(ScriptString* self)
{
    ::new (self) ScriptString();
}

// The object is made a valid empty string first, since `self` is raw memory. If the copy is then
// refused, it stays empty and can still be destroyed.
void CopyConstruct(ScriptString const& other, ScriptString* self)
{
    ::new (self) ScriptString();
    if (!self->Assign(other.Data(), other.Size()))
        RaiseOutOfMemory();
}

// Runs the destructor alone, which frees a heap block if there is one. The memory of the object
// itself is not released here.
void Destruct(ScriptString* self)
{
    self->~ScriptString();
}

// ---- operators ----

ScriptString& AssignString(ScriptString const& other, ScriptString& self)
{
    if (!self.Assign(other.Data(), other.Size()))
        RaiseOutOfMemory();
    return self;
}

// Appending a string to itself works because Insert notices that the source lies inside the target
// and copies it first.
ScriptString& AppendString(ScriptString const& other, ScriptString& self)
{
    if (!self.Append(other.Data(), other.Size()))
        RaiseOutOfMemory();
    return self;
}

bool EqualsString(ScriptString const& other, ScriptString const& self)
{
    return ViewOf(self) == ViewOf(other);
}

// Orders by bytes taken as unsigned, then by length, so "ab" comes before "abc". `self` is the
// left operand although it is the last parameter. The result is reduced to -1, 0 or 1.
int CompareString(ScriptString const& other, ScriptString const& self)
{
    int const order = ViewOf(self).compare(ViewOf(other));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Joins two texts into a new string. Sizes come from strings or number buffers, so their sum
// cannot overflow u64. Reserving the total up front means one allocation at most for the size
// asked, and the two appends cannot fail, which is why their answers are ignored. On refusal the
// result is empty.
ScriptString Concatenate(char const* first, u64 firstSize, char const* second, u64 secondSize)
{
    ScriptString result;
    if (firstSize + secondSize > ScriptString::kMaxSize || !result.Reserve(firstSize + secondSize))
    {
        RaiseOutOfMemory();
        return result;
    }
    result.Append(first, firstSize);
    result.Append(second, secondSize);
    return result;
}

ScriptString AddString(ScriptString const& other, ScriptString const& self)
{
    return Concatenate(self.Data(), self.Size(), other.Data(), other.Size());
}

// The converter is a template argument rather than a runtime one, so that each number type yields
// a plain function whose address can be registered.
template <class T, NumberText (*TextOf)(T)>
ScriptString& AssignNumber(T value, ScriptString& self)
{
    NumberText const text = TextOf(value);
    if (!self.Assign(text.bytes, text.size))
        RaiseOutOfMemory();
    return self;
}

template <class T, NumberText (*TextOf)(T)>
ScriptString& AppendNumber(T value, ScriptString& self)
{
    NumberText const text = TextOf(value);
    if (!self.Append(text.bytes, text.size))
        RaiseOutOfMemory();
    return self;
}

template <class T, NumberText (*TextOf)(T)>
ScriptString AddNumber(T value, ScriptString const& self)
{
    NumberText const text = TextOf(value);
    return Concatenate(self.Data(), self.Size(), text.bytes, text.size);
}

// Serves opAdd_r, where the number stands on the left: 5 + "a" gives "5a".
template <class T, NumberText (*TextOf)(T)>
ScriptString AddNumberBefore(T value, ScriptString const& self)
{
    NumberText const text = TextOf(value);
    return Concatenate(text.bytes, text.size, self.Data(), self.Size());
}

// ---- methods ----

asUINT Length(ScriptString const& self)
{
    return self.Size();
}

void Resize(asUINT size, ScriptString& self)
{
    if (!self.Resize(size))
        RaiseOutOfMemory();
}

bool IsEmpty(ScriptString const& self)
{
    return self.IsEmpty();
}

char* CharAt(asUINT index, ScriptString& self)
{
    // An index equal to the size is refused too, so scripts cannot overwrite the terminator that
    // the rest of the code relies on.
    if (index >= self.Size())
    {
        RaiseOutOfRange();
        return nullptr;
    }
    return self.Data() + index;
}

// A start at or past the end gives an empty string and no exception, unlike CharAt. A negative
// count means up to the end, and a larger one is cut: from "hello", (1, 3) gives "ell", while (3,
// -1) and (3, 10) both give "lo".
ScriptString Substring(asUINT start, int count, ScriptString const& self)
{
    ScriptString result;
    if (start >= self.Size() || count == 0)
        return result;
    u64 available = self.Size() - start;
    if (count > 0 && static_cast<u64>(count) < available)
        available = static_cast<u64>(count);
    if (!result.Assign(self.Data() + start, available))
        RaiseOutOfMemory();
    return result;
}

// Positions past INT_MAX wrap as the add-on's do; "not found" is -1.
int FoundAt(usize position)
{
    return static_cast<int>(position);
}

// A negative start becomes npos, which makes the backward searches begin at the end of the text.
usize SearchStart(int start)
{
    return start < 0 ? std::string_view::npos : static_cast<usize>(start);
}

int FindFirst(ScriptString const& part, asUINT start, ScriptString const& self)
{
    return FoundAt(ViewOf(self).find(ViewOf(part), start));
}

int FindFirstOf(ScriptString const& characters, asUINT start, ScriptString const& self)
{
    return FoundAt(ViewOf(self).find_first_of(ViewOf(characters), start));
}

int FindFirstNotOf(ScriptString const& characters, asUINT start, ScriptString const& self)
{
    return FoundAt(ViewOf(self).find_first_not_of(ViewOf(characters), start));
}

// `start` is the highest position where a match may begin, not where it must end: for "abc" in
// "abcabc", a start of 4 finds 3 and a start of 2 finds 0.
int FindLast(ScriptString const& part, int start, ScriptString const& self)
{
    return FoundAt(ViewOf(self).rfind(ViewOf(part), SearchStart(start)));
}

int FindLastOf(ScriptString const& characters, int start, ScriptString const& self)
{
    return FoundAt(ViewOf(self).find_last_of(ViewOf(characters), SearchStart(start)));
}

int FindLastNotOf(ScriptString const& characters, int start, ScriptString const& self)
{
    return FoundAt(ViewOf(self).find_last_not_of(ViewOf(characters), SearchStart(start)));
}

void Insert(asUINT position, ScriptString const& other, ScriptString& self)
{
    // A position equal to the size is allowed and appends. This check upholds the precondition of
    // the member Insert.
    if (position > self.Size())
    {
        RaiseOutOfRange();
        return;
    }
    if (!self.Insert(position, other.Data(), other.Size()))
        RaiseOutOfMemory();
}

void Erase(asUINT position, int count, ScriptString& self)
{
    if (position > self.Size())
    {
        RaiseOutOfRange();
        return;
    }
    // A negative count asks for everything to the end: the largest size is passed and the member
    // cuts it to what is left.
    self.Erase(position, count < 0 ? ScriptString::kMaxSize : static_cast<u64>(count));
}

// ---- formatting and parsing ----

bool HasOption(ScriptString const& options, char option)
{
    return ViewOf(options).find(option) != std::string_view::npos;
}

// The printf flags the add-on reads from its options text.
void AppendFlags(char*& cursor, ScriptString const& options)
{
    *cursor++ = '%';
    if (HasOption(options, 'l'))
        *cursor++ = '-';
    if (HasOption(options, '+'))
        *cursor++ = '+';
    if (HasOption(options, ' '))
        *cursor++ = ' ';
    if (HasOption(options, '0'))
        *cursor++ = '0';
}

// A width or precision that the cap could never hold is refused before
// printf pads that far; printf takes them as int.
bool FitsFormat(asUINT amount)
{
    return amount <= static_cast<asUINT>(INT_MAX) && amount <= memory::RemainingBytes();
}

template <class... Args>
ScriptString Formatted(char const* format, Args... args)
{
    ScriptString result;
    int const length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0)
        return result;
    if (!result.Resize(static_cast<u64>(length)))
    {
        RaiseOutOfMemory();
        return result;
    }
    std::snprintf(result.Data(), static_cast<usize>(length) + 1, format, args...);
    return result;
}

// Builds a printf format from the options and passes the width through '*'. The value 42 with
// options "0" and width 6 uses "%0*lld" and gives "000042". The value travels as u64 for both
// kinds; `isSigned` picks the type it is turned back into, which must agree with `conversion`.
ScriptString FormatInteger(char conversion, ScriptString const& options, asUINT width, bool isSigned, core::u64 value)
{
    if (!FitsFormat(width))
    {
        RaiseOutOfMemory();
        return ScriptString();
    }
    char format[16];
    char* cursor = format;
    AppendFlags(cursor, options);
    *cursor++ = '*';
    *cursor++ = 'l';
    *cursor++ = 'l';
    if (HasOption(options, 'h'))
        *cursor++ = 'x';
    else if (HasOption(options, 'H'))
        *cursor++ = 'X';
    else
        *cursor++ = conversion;
    *cursor = '\0';
    if (isSigned)
        return Formatted(format, static_cast<int>(width), static_cast<long long>(static_cast<core::i64>(value)));
    return Formatted(format, static_cast<int>(width), static_cast<unsigned long long>(value));
}

ScriptString FormatInt(core::i64 value, ScriptString const& options, asUINT width)
{
    return FormatInteger('d', options, width, true, static_cast<core::u64>(value));
}

ScriptString FormatUInt(core::u64 value, ScriptString const& options, asUINT width)
{
    return FormatInteger('u', options, width, false, value);
}

// Width and precision are both handed over through '*'. The value 3.14159 with no options, width 8
// and precision 2 uses "%*.*f" and gives "3.14" after four spaces. With precision 0 it gives "3".
ScriptString FormatFloat(double value, ScriptString const& options, asUINT width, asUINT precision)
{
    if (!FitsFormat(width) || !FitsFormat(precision))
    {
        RaiseOutOfMemory();
        return ScriptString();
    }
    char format[16];
    char* cursor = format;
    AppendFlags(cursor, options);
    *cursor++ = '*';
    *cursor++ = '.';
    *cursor++ = '*';
    if (HasOption(options, 'e'))
        *cursor++ = 'e';
    else if (HasOption(options, 'E'))
        *cursor++ = 'E';
    else
        *cursor++ = 'f';
    *cursor = '\0';
    return Formatted(format, static_cast<int>(width), static_cast<int>(precision), value);
}

// Answers -1 for a character that is no digit in the base, which ends the scan in ParseDigits.
// Letters count in base 16 alone: 'b' is 11 there and -1 in base 10.
int DigitOf(char character, asUINT base)
{
    int digit = -1;
    if (character >= '0' && character <= '9')
        digit = character - '0';
    else if (base == 16 && character >= 'a' && character <= 'f')
        digit = character - 'a' + 10;
    else if (base == 16 && character >= 'A' && character <= 'F')
        digit = character - 'A' + 10;
    return digit;
}

// Digits in unsigned arithmetic, so that long inputs wrap instead of
// overflowing a signed value.
core::u64 ParseDigits(ScriptString const& text, u64 start, asUINT base, asUINT* byteCount)
{
    // Each digit shifts the result up by one place. "12ab" in base 10 stops at 'a' with 12 and a
    // count of 2; in base 16 it goes 1, 18, 298, 4779 with a count of 4.
    core::u64 result = 0;
    u64 at = start;
    for (; at < text.Size(); ++at)
    {
        int const digit = DigitOf(text.Data()[at], base);
        if (digit < 0)
            break;
        result = result * base + static_cast<core::u64>(digit);
    }
    // `at` is an index into the whole text, so the count includes a sign skipped through `start`:
    // "-12x" reports 3.
    if (byteCount != nullptr)
        *byteCount = static_cast<asUINT>(at);
    return result;
}

core::i64 ParseInt(ScriptString const& text, asUINT base, asUINT* byteCount)
{
    // Other bases give 0 with a count of 0, so a caller can tell this from a parsed "0", whose
    // count is 1.
    if (base != 10 && base != 16)
    {
        if (byteCount != nullptr)
            *byteCount = 0;
        return 0;
    }
    u64 start = 0;
    bool negative = false;
    if (text.Size() != 0 && (text.Data()[0] == '-' || text.Data()[0] == '+'))
    {
        negative = text.Data()[0] == '-';
        start = 1;
    }
    core::u64 const magnitude = ParseDigits(text, start, base, byteCount);
    // Negating in unsigned arithmetic also handles the lowest int64, whose magnitude of 2^63 has
    // no positive int64 counterpart.
    return static_cast<core::i64>(negative ? 0 - magnitude : magnitude);
}

core::u64 ParseUInt(ScriptString const& text, asUINT base, asUINT* byteCount)
{
    if (base != 10 && base != 16)
    {
        if (byteCount != nullptr)
            *byteCount = 0;
        return 0;
    }
    return ParseDigits(text, 0, base, byteCount);
}

// The "C" numeric rules whatever the process's locale, without changing it.
locale_t NumericLocale()
{
    static locale_t const locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

double ParseFloat(ScriptString const& text, asUINT* byteCount)
{
    char* end = nullptr;
    // strtod_l reads up to a NUL and takes no length, so this depends on the text being
    // terminated. It leaves `end` at the first unused character: "3.5abc" gives 3.5 and a count of
    // 3, and text with no number gives 0 and a count of 0.
    double const value = strtod_l(text.Data(), &end, NumericLocale());
    if (byteCount != nullptr)
        *byteCount = static_cast<asUINT>(end - text.Data());
    return value;
}

// ---- literals ----

class StringFactory final : public asIStringFactory
{
public:
    void const* GetStringConstant(char const* data, asUINT length) override
    {
        void* storage = memory::Allocate(sizeof(ScriptString));
        if (storage == nullptr)
            return nullptr;
        auto* text = ::new (storage) ScriptString();
        if (!text->Assign(data, length))
        {
            // The object was built in place, so it is taken apart in two steps: destructor, then
            // the memory. ReleaseStringConstant does the same, and the order matters because the
            // destructor reads the object to find its heap block.
            text->~ScriptString();
            memory::Free(storage);
            return nullptr;
        }
        return text;
    }

    int ReleaseStringConstant(void const* constant) override
    {
        if (constant == nullptr)
            return asERROR;
        auto* text = static_cast<ScriptString*>(const_cast<void*>(constant));
        text->~ScriptString();
        memory::Free(text);
        return asSUCCESS;
    }

    // Either output may be null, so a caller can ask for the length first and for the bytes once
    // it has a buffer. No terminator is written; the buffer must hold the full length.
    int GetRawStringData(void const* constant, char* data, asUINT* length) const override
    {
        if (constant == nullptr)
            return asERROR;
        auto const* text = static_cast<ScriptString const*>(constant);
        if (length != nullptr)
            *length = text->Size();
        if (data != nullptr)
            std::memcpy(data, text->Data(), text->Size());
        return asSUCCESS;
    }
};

// The engine is given this object's address, so it has to outlive the engine. It has no data
// members, so several engines can use it.
StringFactory g_stringFactory;

struct Registration
{
    char const* declaration;
    asSFuncPtr function;
};

} // namespace

// Registers the type first, because the factory and the declarations after it refer to "string" by
// name. The first negative code is returned at once, and what was registered before it stays
// registered.
int RegisterScriptString(asIScriptEngine* engine)
{
    // As a value type, its objects live in memory of exactly this size that the engine provides.
    // The CDAK flags tell the engine that the C++ class has its own constructor, destructor,
    // assignment and copy constructor, which affects how it is passed in native calls.
    int result = engine->RegisterObjectType("string", sizeof(ScriptString), asOBJ_VALUE | asOBJ_APP_CLASS_CDAK);
    if (result < 0)
        return result;
    // Kept apart because `result` is overwritten by each later registration.
    int const typeId = result;
    result = engine->RegisterStringFactory("string", &g_stringFactory);
    if (result < 0)
        return result;

    struct Behaviour
    {
        asEBehaviours behaviour;
        char const* declaration;
        asSFuncPtr function;
    };
    Behaviour const behaviours[] = {
        {asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Construct)},
        {asBEHAVE_CONSTRUCT, "void f(const string &in)", asFUNCTION(CopyConstruct)},
        {asBEHAVE_DESTRUCT, "void f()", asFUNCTION(Destruct)},
    };
    for (Behaviour const& behaviour : behaviours)
    {
        result = engine->RegisterObjectBehaviour("string", behaviour.behaviour, behaviour.declaration,
                                                 behaviour.function, asCALL_CDECL_OBJLAST);
        if (result < 0)
            return result;
    }

    // Each declaration must agree with the C++ signature beside it, as the plain function
    // addresses carry no types for the engine to check. The object is left out of the declaration
    // and arrives last. Template instances need the extra parentheses, or the macro would split
    // them at the comma. CharAt serves both forms of opIndex.
    Registration const methods[] = {
        {"string &opAssign(const string &in)", asFUNCTION(AssignString)},
        {"string &opAddAssign(const string &in)", asFUNCTION(AppendString)},
        {"bool opEquals(const string &in) const", asFUNCTION(EqualsString)},
        {"int opCmp(const string &in) const", asFUNCTION(CompareString)},
        {"string opAdd(const string &in) const", asFUNCTION(AddString)},
        {"uint length() const", asFUNCTION(Length)},
        {"void resize(uint)", asFUNCTION(Resize)},
        {"bool isEmpty() const", asFUNCTION(IsEmpty)},
        {"uint8 &opIndex(uint)", asFUNCTION(CharAt)},
        {"const uint8 &opIndex(uint) const", asFUNCTION(CharAt)},
        {"string &opAssign(double)", asFUNCTION((AssignNumber<double, TextOfDouble>))},
        {"string &opAddAssign(double)", asFUNCTION((AppendNumber<double, TextOfDouble>))},
        {"string opAdd(double) const", asFUNCTION((AddNumber<double, TextOfDouble>))},
        {"string opAdd_r(double) const", asFUNCTION((AddNumberBefore<double, TextOfDouble>))},
        {"string &opAssign(float)", asFUNCTION((AssignNumber<float, TextOfFloat>))},
        {"string &opAddAssign(float)", asFUNCTION((AppendNumber<float, TextOfFloat>))},
        {"string opAdd(float) const", asFUNCTION((AddNumber<float, TextOfFloat>))},
        {"string opAdd_r(float) const", asFUNCTION((AddNumberBefore<float, TextOfFloat>))},
        {"string &opAssign(int64)", asFUNCTION((AssignNumber<core::i64, TextOfInt64>))},
        {"string &opAddAssign(int64)", asFUNCTION((AppendNumber<core::i64, TextOfInt64>))},
        {"string opAdd(int64) const", asFUNCTION((AddNumber<core::i64, TextOfInt64>))},
        {"string opAdd_r(int64) const", asFUNCTION((AddNumberBefore<core::i64, TextOfInt64>))},
        {"string &opAssign(uint64)", asFUNCTION((AssignNumber<core::u64, TextOfUint64>))},
        {"string &opAddAssign(uint64)", asFUNCTION((AppendNumber<core::u64, TextOfUint64>))},
        {"string opAdd(uint64) const", asFUNCTION((AddNumber<core::u64, TextOfUint64>))},
        {"string opAdd_r(uint64) const", asFUNCTION((AddNumberBefore<core::u64, TextOfUint64>))},
        {"string &opAssign(bool)", asFUNCTION((AssignNumber<bool, TextOfBool>))},
        {"string &opAddAssign(bool)", asFUNCTION((AppendNumber<bool, TextOfBool>))},
        {"string opAdd(bool) const", asFUNCTION((AddNumber<bool, TextOfBool>))},
        {"string opAdd_r(bool) const", asFUNCTION((AddNumberBefore<bool, TextOfBool>))},
        {"string substr(uint start = 0, int count = -1) const", asFUNCTION(Substring)},
        {"int findFirst(const string &in, uint start = 0) const", asFUNCTION(FindFirst)},
        {"int findFirstOf(const string &in, uint start = 0) const", asFUNCTION(FindFirstOf)},
        {"int findFirstNotOf(const string &in, uint start = 0) const", asFUNCTION(FindFirstNotOf)},
        {"int findLast(const string &in, int start = -1) const", asFUNCTION(FindLast)},
        {"int findLastOf(const string &in, int start = -1) const", asFUNCTION(FindLastOf)},
        {"int findLastNotOf(const string &in, int start = -1) const", asFUNCTION(FindLastNotOf)},
        {"void insert(uint pos, const string &in other)", asFUNCTION(Insert)},
        {"void erase(uint pos, int count = -1)", asFUNCTION(Erase)},
    };
    for (Registration const& method : methods)
    {
        result = engine->RegisterObjectMethod("string", method.declaration, method.function, asCALL_CDECL_OBJLAST);
        if (result < 0)
            return result;
    }

    // Global functions have no object, so their C++ parameters follow the declared order exactly.
    Registration const functions[] = {
        {"string formatInt(int64 val, const string &in options = \"\", uint width = 0)", asFUNCTION(FormatInt)},
        {"string formatUInt(uint64 val, const string &in options = \"\", uint width = 0)", asFUNCTION(FormatUInt)},
        {"string formatFloat(double val, const string &in options = \"\", uint width = 0, uint precision = 0)",
         asFUNCTION(FormatFloat)},
        {"int64 parseInt(const string &in, uint base = 10, uint &out byteCount = 0)", asFUNCTION(ParseInt)},
        {"uint64 parseUInt(const string &in, uint base = 10, uint &out byteCount = 0)", asFUNCTION(ParseUInt)},
        {"double parseFloat(const string &in, uint &out byteCount = 0)", asFUNCTION(ParseFloat)},
    };
    for (Registration const& function : functions)
    {
        result = engine->RegisterGlobalFunction(function.declaration, function.function, asCALL_CDECL);
        if (result < 0)
            return result;
    }
    return typeId;
}

} // namespace foundation::script::angelscript
