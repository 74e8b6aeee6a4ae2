#include "Foundation/Core/IO/ByteViewStream.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace foundation::xml
{

using core::ErrorCode;
using core::i16;
using core::i32;
using core::i64;
using core::i8;
using core::ScalarKind;
using core::SerializeMode;
using core::u16;
using core::u64;

namespace
{

StringView KeyView(char const* key)
{
    return StringView(reinterpret_cast<char8_t const*>(key), std::strlen(key));
}

StringView const kNameAttribute(u8"name", 4);

XmlElement* AsElement(XmlNode* node)
{
    return node != nullptr && node->NodeType() == XmlNodeType::Element ? static_cast<XmlElement*>(node) : nullptr;
}

// Whether `text` is the key, byte for byte and as long. Keys are a few bytes:
// a loop that meets the key's terminator on its way beats a strlen and a
// compare. `text` is a node's, which ends in a NUL too, so the loop needs
// no count: it stops at the first byte that differs or at the key's end,
// which must then be the text's (a text may hold a NUL of its own).
bool IsKey(StringView text, char const* key)
{
    char8_t const* const bytes = text.Data();
    for (usize i = 0;; ++i)
    {
        char8_t const unit = static_cast<char8_t>(key[i]);
        if (unit != bytes[i])
            return false;
        if (unit == 0)
            return i == text.Size();
    }
}

// The attribute name "name", compared as one word.
bool IsNameAttribute(StringView name)
{
    return name.Size() == 4 && std::memcmp(name.Data(), u8"name", 4) == 0;
}

// GetAttribute(kNameAttribute) == key, read in place: the first attribute
// of that name decides, and an element without one has an empty name.
bool IsNamed(XmlElement const& element, char const* key)
{
    for (XmlAttribute* attribute : element.Attributes())
        if (IsNameAttribute(attribute->Name()))
            return IsKey(attribute->Value(), key);
    return key[0] == 0;
}

XmlElement* FindNamed(XmlNode* from, char const* key)
{
    for (XmlNode* node = from; node != nullptr; node = node->NextSibling())
    {
        XmlElement* element = AsElement(node);
        if (element != nullptr && IsNamed(*element, key))
            return element;
    }
    return nullptr;
}

// A parsed tree lies in its blocks in document order, and reading walks it
// in that order, a few lines per value: the lines some values ahead are
// asked for while this one is read. Prefetching never faults, so a tree laid
// out otherwise costs only the instructions.
constexpr usize kPrefetchAhead = 2048;
constexpr usize kPrefetchSpan = 512;

[[gnu::always_inline]] inline void PrefetchAhead(XmlNode const* at, std::uintptr_t& done)
{
    // Addresses, not pointers: the lines ahead may lie past the node's block.
    std::uintptr_t const from = reinterpret_cast<std::uintptr_t>(at) + kPrefetchAhead;
    std::uintptr_t const to = from + kPrefetchSpan;
    std::uintptr_t line = done > from && done < to ? done : from;
    for (; line < to; line += 64)
        __builtin_prefetch(reinterpret_cast<void const*>(line));
    done = line;
}

XmlElement* FirstElementFrom(XmlNode* from)
{
    for (XmlNode* node = from; node != nullptr; node = node->NextSibling())
        if (XmlElement* element = AsElement(node))
            return element;
    return nullptr;
}

// Blank text is read as it stands, so that a text value made only of blanks
// survives; the blanks the writer puts between elements for indentation are
// layout, not values, and go here. Without this a document read and written
// again would gain one more layer of them each time.
void DropLayoutWhitespace(XmlNode& top)
{
    XmlNode* node = &top;
    while (node != nullptr)
    {
        if (FirstElementFrom(node->FirstChild()) != nullptr)
        {
            XmlNode* child = node->FirstChild();
            while (child != nullptr)
            {
                XmlNode* next = child->NextSibling();
                if (child->NodeType() == XmlNodeType::Text && static_cast<XmlText*>(child)->IsWhitespace())
                {
                    node->RemoveChild(child);
                    XmlNode::Destroy(child);
                }
                child = next;
            }
        }
        if (node->FirstChild() != nullptr)
        {
            node = node->FirstChild();
            continue;
        }
        while (node != &top && node->NextSibling() == nullptr)
            node = node->Parent();
        node = node == &top ? nullptr : node->NextSibling();
    }
}

// A value written by hand in pieces (text around a comment, text and
// character data) is one text to the reader, but the writer puts each piece
// of a value of several on its own indented line, and the blanks it adds
// would read back as part of the value. Such a value is joined into one text.
void JoinPiecedValues(XmlElement& top)
{
    for (XmlNode* node = top.FirstChild(); node != nullptr; node = node->NextSibling())
    {
        XmlElement* element = AsElement(node);
        if (element == nullptr)
            continue;
        if (FirstElementFrom(element->FirstChild()) != nullptr)
        {
            JoinPiecedValues(*element);
            continue;
        }
        XmlNode const* first = element->FirstChild();
        bool const single = first == nullptr || (first == element->LastChild() &&
                                                 (first->NodeType() == XmlNodeType::Text ||
                                                  first->NodeType() == XmlNodeType::CData));
        if (single)
            continue;
        String text;
        element->GetTextContent(text);
        element->SetTextContent(text);
    }
}

// Text that a hand edit put between the values of an object is no value
// (readers skip it), but the writer sets it on lines of its own, indented,
// and the blanks it adds would read back as part of that text: one more
// layer on every save. Its blanks at both ends are layout and go here.
void TrimTextsBetweenElements(XmlElement& top)
{
    XmlNode* node = top.FirstChild();
    while (node != nullptr)
    {
        XmlNode* const next = node->NextSibling();
        if (XmlElement* element = AsElement(node))
        {
            if (FirstElementFrom(element->FirstChild()) != nullptr)
                TrimTextsBetweenElements(*element);
        }
        else if (node->NodeType() == XmlNodeType::Text)
        {
            XmlText& text = *static_cast<XmlText*>(node);
            StringView const whole = text.Text();
            usize first = 0;
            usize last = whole.Size();
            while (first < last && XmlLexer::IsWhitespace(whole[first]))
                ++first;
            while (last > first && XmlLexer::IsWhitespace(whole[last - 1]))
                --last;
            if (first == last)
            {
                top.RemoveChild(node);
                XmlNode::Destroy(node);
            }
            else if (first != 0 || last != whole.Size())
            {
                // A copy: the view lies in the text that SetText replaces.
                String const kept(whole.SubStr(first, last - first));
                text.SetText(kept);
            }
        }
        node = next;
    }
}

XmlParseSettings ValueParseSettings()
{
    XmlParseSettings settings = XmlParseSettings::Default();
    settings.preserveWhitespace = true;
    settings.skipLayoutWhitespace = true;
    return settings;
}

// Powers of ten that the type holds exactly.
template <typename Float>
constexpr Float kExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A whole text of the form [-]digits[.digits] whose digits, taken as one
// integer, and whose power of ten the type both holds exactly: their
// quotient is then one correctly rounded division, the value from_chars
// gives. False, with nothing stored, for anything else.
template <typename Float>
bool ExactShortDecimal(char const* chars, usize size, Float& value)
{
    constexpr u64 kExactMantissa = u64(1) << std::numeric_limits<Float>::digits;
    constexpr usize kExactPowers = sizeof(Float) == 4 ? 10 : 22;
    bool const negative = chars[0] == '-';
    u64 mantissa = 0;
    usize digits = 0;
    usize decimals = 0;
    bool point = false;
    for (usize i = negative ? 1 : 0; i < size; ++i)
    {
        unsigned const digit = static_cast<unsigned char>(chars[i]) - unsigned('0');
        if (digit <= 9)
        {
            // Past 18 digits the integer may not fit; from_chars decides.
            if (digits == 18)
                return false;
            mantissa = mantissa * 10 + digit;
            ++digits;
            decimals += point ? 1 : 0;
        }
        else if (chars[i] == '.' && !point)
        {
            point = true;
        }
        else
        {
            return false;
        }
    }
    if (digits == 0 || mantissa > kExactMantissa || decimals > kExactPowers)
        return false;
    Float const magnitude = static_cast<Float>(mantissa) / kExactPowersOfTen<Float>[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

// The decimal forms the writer produces ([-]digits[.digits][e[-]digits])
// parse the same with from_chars as with strtof or strtod, which pay for
// their locale and their other forms on every call; anything else (blanks,
// a plus sign, hexadecimal, inf, nan, a value out of range) is left to them.
template <typename Float>
bool ParseDecimalFloat(char const* chars, usize size, Float& value)
{
    usize i = chars[0] == '-' ? 1 : 0;
    if (i >= size)
        return false;
    char const first = chars[i];
    bool const digit = first >= '0' && first <= '9';
    if (!digit && !(first == '.' && i + 1 < size && chars[i + 1] >= '0' && chars[i + 1] <= '9'))
        return false;
    if (first == '0' && i + 1 < size && (chars[i + 1] == 'x' || chars[i + 1] == 'X'))
        return false;
    Float parsed;
    if (ExactShortDecimal(chars, size, parsed))
    {
        value = parsed;
        return true;
    }
    std::from_chars_result const result = std::from_chars(chars, chars + size, parsed);
    if (result.ec != std::errc() || result.ptr == chars)
        return false;
    value = parsed;
    return true;
}

template <typename T>
bool StoreInRange(void* value, i64 parsed)
{
    if (parsed < static_cast<i64>(std::numeric_limits<T>::min()) ||
        parsed > static_cast<i64>(std::numeric_limits<T>::max()))
        return false;
    T const narrowed = static_cast<T>(parsed);
    std::memcpy(value, &narrowed, sizeof(T));
    return true;
}

template <typename T>
bool StoreInRange(void* value, u64 parsed)
{
    if (parsed > static_cast<u64>(std::numeric_limits<T>::max()))
        return false;
    T const narrowed = static_cast<T>(parsed);
    std::memcpy(value, &narrowed, sizeof(T));
    return true;
}

template <typename T>
T Load(void const* value)
{
    T result;
    std::memcpy(&result, value, sizeof(T));
    return result;
}

template <typename T>
void AppendShortestFloat(T value, String& out)
{
    char scratch[48];
    usize const length = core::detail::FloatToChars(scratch, sizeof(scratch), value);
    out.Append(reinterpret_cast<char8_t const*>(scratch), length);
}

// The text of an element whose only child is one text node, where it lies.
bool SoleText(XmlElement const& element, StringView& text)
{
    XmlNode const* const child = element.FirstChild();
    if (child == nullptr || child->NextSibling() != nullptr || child->NodeType() != XmlNodeType::Text)
        return false;
    text = static_cast<XmlText const*>(child)->Text();
    return !text.IsEmpty();
}

// Decimal digits and nothing else, up to a value that fits 64 bits:
// strtoull and strtoll read such a text whole, to this value.
bool PlainDigits(char8_t const* chars, usize size, u64& value)
{
    if (size == 0 || size > 20)
        return false;
    u64 parsed = 0;
    // Up to 19 digits no value overflows 64 bits; only a twentieth can.
    usize const unchecked = size < 20 ? size : 19;
    for (usize i = 0; i < unchecked; ++i)
    {
        unsigned const digit = static_cast<unsigned>(chars[i]) - '0';
        if (digit > 9)
            return false;
        parsed = parsed * 10 + digit;
    }
    if (size == 20)
    {
        unsigned const digit = static_cast<unsigned>(chars[19]) - '0';
        if (digit > 9 || __builtin_mul_overflow(parsed, 10u, &parsed) || __builtin_add_overflow(parsed, digit, &parsed))
            return false;
    }
    value = parsed;
    return true;
}

#if defined(__SSE2__)
// Sixteen hexadecimal digits of either case, the first the most significant,
// in one pass of 16-byte operations; false when any of them is not one.
// (Signed compares: a byte from 0x80 up is below '0' and no letter.)
inline bool HexDigits(__m128i bytes, u64& value)
{
    __m128i const lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    __m128i const digit =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    __m128i const letter =
        _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
    if (_mm_movemask_epi8(_mm_or_si128(digit, letter)) != 0xFFFF)
        return false;
    __m128i const nibbles =
        _mm_add_epi8(_mm_and_si128(bytes, _mm_set1_epi8(0x0F)), _mm_and_si128(letter, _mm_set1_epi8(9)));
    // Each 16-bit lane holds a digit pair, the first in its low byte.
    __m128i const pairs =
        _mm_and_si128(_mm_or_si128(_mm_slli_epi16(nibbles, 4), _mm_srli_epi16(nibbles, 8)), _mm_set1_epi16(0x00FF));
    u64 packed = 0;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&packed), _mm_packus_epi16(pairs, pairs));
    value = __builtin_bswap64(packed);
    return true;
}
#else
// Eight hexadecimal digits of either case, the first the most significant,
// eight bytes at a time; false when any of them is not one.
bool HexWord(char8_t const* text, u32& value)
{
    constexpr u64 kOnes = 0x0101010101010101ull;
    constexpr u64 kHigh = 0x8080808080808080ull;
    u64 bytes = 0;
    std::memcpy(&bytes, text, sizeof(bytes));
    if ((bytes & kHigh) != 0)
        return false;
    // Per byte below 0x80, whether it lies in [low, high]: no sum carries
    // into the next byte.
    auto const within = [](u64 x, u64 low, u64 high)
    { return (x + (0x80 - low) * kOnes) & ~(x + (0x7F - high) * kOnes) & kHigh; };
    u64 const digit = within(bytes, '0', '9');
    // Setting 0x20 makes a letter lower case and maps only 'A'-'F' and
    // 'a'-'f' into 'a'-'f'.
    u64 const letter = within(bytes | 0x20 * kOnes, 'a', 'f');
    if ((digit | letter) != kHigh)
        return false;
    u64 const nibbles = (bytes & 0x0F * kOnes) + (letter >> 7) * 9;
    u64 const pairs = ((nibbles << 4) | (nibbles >> 8)) & 0x00FF00FF00FF00FFull;
    u64 const quads = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFFull;
    value = __builtin_bswap32(static_cast<u32>(quads | (quads >> 16)));
    return true;
}

#endif

// The 8-4-4-4-12 text as Guid::TryParse reads it, its digits sixteen at a
// time (a word at a time without 16-byte vectors); false, with nothing stored, for any other text, which TryParse then
// decides.
bool ParseGuidText(StringView text, core::Guid& out)
{
    char8_t const* const chars = text.Data();
    if (text.Size() != core::Guid::kTextLength || chars[8] != u8'-' || chars[13] != u8'-' || chars[18] != u8'-' ||
        chars[23] != u8'-')
        return false;
#if defined(__SSE2__)
    // The digits go into the vectors from the text itself: gathered in a
    // buffer first, each 16-byte load would wait for the smaller stores.
    auto const bytesAt = [chars](usize at, usize size)
    {
        u64 bytes = 0;
        std::memcpy(&bytes, chars + at, size);
        return bytes;
    };
    __m128i const first = _mm_set_epi64x(static_cast<core::i64>(bytesAt(9, 4) | bytesAt(14, 4) << 32),
                                         static_cast<core::i64>(bytesAt(0, 8)));
    __m128i const second = _mm_set_epi64x(static_cast<core::i64>(bytesAt(28, 8)),
                                          static_cast<core::i64>(bytesAt(19, 4) | bytesAt(24, 4) << 32));
    u64 high = 0;
    u64 low = 0;
    if (!HexDigits(first, high) || !HexDigits(second, low))
        return false;
    out = core::Guid(high, low);
#else
    char8_t digits[32];
    std::memcpy(digits, chars, 8);
    std::memcpy(digits + 8, chars + 9, 4);
    std::memcpy(digits + 12, chars + 14, 4);
    std::memcpy(digits + 16, chars + 19, 4);
    std::memcpy(digits + 20, chars + 24, 12);
    u32 words[4];
    for (usize i = 0; i < 4; ++i)
        if (!HexWord(digits + i * 8, words[i]))
            return false;
    out = core::Guid(u64(words[0]) << 32 | words[1], u64(words[2]) << 32 | words[3]);
#endif
    return true;
}

template <class Float>
bool StorePlainFloat(void* value, char8_t const* chars, usize size)
{
    Float parsed = 0;
    if (!ParseDecimalFloat(reinterpret_cast<char const*>(chars), size, parsed))
        return false;
    std::memcpy(value, &parsed, sizeof(parsed));
    return true;
}

// The common forms of a scalar read from the text where it lies, as
// ReadScalar reads them; false, with nothing stored, for any other text,
// which ReadScalar then decides.
bool ReadPlainScalar(void* value, ScalarKind kind, StringView text)
{
    char8_t const* const chars = text.Data();
    usize const size = text.Size();
    u64 digits = 0;
    switch (kind)
    {
    case ScalarKind::U8:
        return PlainDigits(chars, size, digits) && StoreInRange<core::u8>(value, digits);
    case ScalarKind::U16:
        return PlainDigits(chars, size, digits) && StoreInRange<u16>(value, digits);
    case ScalarKind::U32:
        return PlainDigits(chars, size, digits) && StoreInRange<core::u32>(value, digits);
    case ScalarKind::U64:
        return PlainDigits(chars, size, digits) && StoreInRange<u64>(value, digits);
    case ScalarKind::I8:
    case ScalarKind::I16:
    case ScalarKind::I32:
    case ScalarKind::I64:
    {
        bool const negative = size != 0 && chars[0] == u8'-';
        usize const skip = negative ? 1 : 0;
        // Beyond the range of i64 strtoll clamps: that verdict is ReadScalar's.
        u64 const limit = negative ? u64(1) << 63 : (u64(1) << 63) - 1;
        if (!PlainDigits(chars + skip, size - skip, digits) || digits > limit)
            return false;
        i64 const parsed = negative ? static_cast<i64>(u64(0) - digits) : static_cast<i64>(digits);
        switch (kind)
        {
        case ScalarKind::I8:
            return StoreInRange<i8>(value, parsed);
        case ScalarKind::I16:
            return StoreInRange<i16>(value, parsed);
        case ScalarKind::I32:
            return StoreInRange<i32>(value, parsed);
        default:
            return StoreInRange<i64>(value, parsed);
        }
    }
    case ScalarKind::F32:
        return StorePlainFloat<float>(value, chars, size);
    case ScalarKind::F64:
        return StorePlainFloat<double>(value, chars, size);
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------- construction

XmlSerializer::XmlSerializer(IAllocator& allocator) : core::Serializer(SerializeMode::Write), m_document(allocator)
{
    m_current = m_document.CreateElement(StringView(u8"root", 4));
    if (m_current != nullptr)
        m_document.AppendChild(m_current);
    else
        Fail(ErrorCode::Internal);
}

XmlSerializer::XmlSerializer(XmlDocument& document)
    : core::Serializer(SerializeMode::Read), m_document(document.Allocator())
{
    PushRead(document.RootElement());
}

XmlSerializer::~XmlSerializer() = default;

// ---------------------------------------------------------------- writing

XmlElement* XmlSerializer::AppendValueElement(StringView tag)
{
    char const* const key = m_pendingKey;
    m_pendingKey = nullptr;
    XmlElement* element = m_current != nullptr ? m_document.CreateElement(tag) : nullptr;
    if (element == nullptr)
    {
        Fail(ErrorCode::Internal);
        return nullptr;
    }
    if (key != nullptr)
        element->SetAttribute(kNameAttribute, KeyView(key));
    m_current->AppendChild(element);
    return element;
}

XmlElement* XmlSerializer::BeginWriteScope(StringView tag)
{
    XmlElement* element = AppendValueElement(tag);
    m_openElements.PushBack(m_current);
    // A lost element keeps the values inside it in the parent, and the
    // status already says the document is incomplete.
    if (element != nullptr)
        m_current = element;
    return element;
}

void XmlSerializer::EndWriteScope()
{
    if (m_openElements.IsEmpty())
    {
        Fail(ErrorCode::Internal);
        return;
    }
    m_current = m_openElements.Back();
    m_openElements.PopBack();
}

void XmlSerializer::GetOutput(String& out) const
{
    XmlWriteSettings settings = XmlWriteSettings::Default();
    settings.omitDeclaration = true;
    GetOutput(out, settings);
}

void XmlSerializer::GetOutput(String& out, XmlWriteSettings settings) const
{
    m_document.WriteTo(out, settings);
}

// ---------------------------------------------------------------- reading

void XmlSerializer::ResetCursor(ReadScope& scope)
{
    scope.cursor = scope.element != nullptr ? scope.element->FirstChild() : nullptr;
}

void XmlSerializer::PushRead(XmlElement* element)
{
    ReadScope scope;
    scope.element = element;
    ResetCursor(scope);
    m_readScopes.PushBack(scope);
}

void XmlSerializer::EndReadScope()
{
    if (m_readScopes.Size() > 1)
        m_readScopes.PopBack();
    else
        Fail(ErrorCode::Internal);
}

XmlElement* XmlSerializer::Locate()
{
    char const* const key = m_pendingKey;
    m_pendingKey = nullptr;
    if (m_readScopes.IsEmpty())
        return nullptr;
    ReadScope& scope = m_readScopes.Back();
    if (scope.element == nullptr)
        return nullptr;
    m_lastKey = key;
    if (key != nullptr)
    {
        // Forward only: a miss leaves the cursor, so later keys are still found.
        XmlElement* found = FindNamed(scope.cursor, key);
        if (found != nullptr)
        {
            scope.cursor = found->NextSibling();
            PrefetchAhead(found, m_prefetched);
        }
        return found;
    }
    XmlElement* found = FirstElementFrom(scope.cursor);
    scope.cursor = found != nullptr ? found->NextSibling() : nullptr;
    if (found != nullptr)
        PrefetchAhead(found, m_prefetched);
    return found;
}

void XmlSerializer::FailRead(ErrorCode code, StringView message)
{
    if (!IsOk())
        return;
    Fail(code);
    m_failureText.Clear();
    m_failureText.Append(message);
    if (m_lastKey != nullptr)
    {
        m_failureText.Append(StringView(u8" '", 2));
        m_failureText.Append(KeyView(m_lastKey));
        m_failureText.PushBack(u8'\'');
    }
    m_failureText.Append(StringView(u8" at ", 4));
    bool any = false;
    for (usize index = 1; index < m_readScopes.Size(); ++index)
    {
        XmlElement const* element = m_readScopes[index].element;
        if (element == nullptr)
            continue;
        if (any)
            m_failureText.PushBack(u8'/');
        any = true;
        StringView const name = element->GetAttribute(kNameAttribute);
        if (!name.IsEmpty())
        {
            m_failureText.Append(name);
        }
        else
        {
            m_failureText.PushBack(u8'<');
            m_failureText.Append(element->TagName());
            m_failureText.PushBack(u8'>');
        }
    }
    if (!any)
        m_failureText.Append(StringView(u8"the top", 7));

    XmlElement const* next = nullptr;
    if (!m_readScopes.IsEmpty() && m_readScopes.Back().element != nullptr)
        next = FirstElementFrom(m_readScopes.Back().cursor);
    if (next == nullptr)
    {
        m_failureText.Append(StringView(u8" (nothing left there)", 21));
        return;
    }
    m_failureText.Append(StringView(u8" (next there: <", 15));
    m_failureText.Append(next->TagName());
    if (next->HasAttribute(kNameAttribute))
    {
        m_failureText.Append(StringView(u8" name=\"", 7));
        m_failureText.Append(next->GetAttribute(kNameAttribute));
        m_failureText.PushBack(u8'"');
    }
    m_failureText.Append(StringView(u8">)", 2));
}

void XmlSerializer::FailDocument(StringView text)
{
    FailRead(ErrorCode::InvalidArgument, text);
}

void XmlSerializer::DescribeFailure(String& out) const
{
    out.Append(m_failureText);
}

// ---------------------------------------------------------------- operations

void XmlSerializer::Key(char const* name)
{
    m_pendingKey = name;
}

bool XmlSerializer::HasKey(char const* name) const
{
    if (IsWriting())
        return true;
    if (m_readScopes.IsEmpty())
        return false;
    ReadScope const& scope = m_readScopes.Back();
    return scope.element != nullptr && FindNamed(scope.cursor, name) != nullptr;
}

void XmlSerializer::BeginObject()
{
    if (IsWriting())
    {
        BeginWriteScope(StringView(u8"object", 6));
        return;
    }
    XmlElement* element = Locate();
    if (element == nullptr)
        FailRead(ErrorCode::NotFound, StringView(u8"no object", 9));
    // A missing object still opens a scope, so that its EndObject does not
    // close the enclosing one and the reads after it stay where they belong.
    PushRead(element);
}

void XmlSerializer::EndObject()
{
    if (IsWriting())
        EndWriteScope();
    else
        EndReadScope();
}

void XmlSerializer::BeginArray(u32& count)
{
    if (IsWriting())
    {
        if (XmlElement* element = BeginWriteScope(StringView(u8"array", 5)))
        {
            String text;
            core::AppendValue(text, count);
            element->SetAttribute(StringView(u8"count", 5), text);
        }
        return;
    }
    XmlElement* element = Locate();
    if (element == nullptr)
    {
        count = 0;
        FailRead(ErrorCode::NotFound, StringView(u8"no array", 8));
        PushRead(nullptr);
        return;
    }
    u64 parsed = 0;
    StringView const stored = element->GetAttribute(StringView(u8"count", 5));
    // Plain digits are the written form; anything else takes the C road.
    if (!PlainDigits(stored.Data(), stored.Size(), parsed) && !ParseU64(stored, parsed))
        parsed = ~0ull;
    if (parsed > 0xFFFFFFFFull)
    {
        parsed = 0;
        FailRead(ErrorCode::Internal, StringView(u8"no count on the array", 21));
    }
    // Every element of an array writes at least one element child, so a count
    // beyond them is damage; bounding it keeps a damaged count from making
    // callers loop or allocate for elements that are not there.
    u64 const held = element->ChildElementCount();
    if (parsed > held)
    {
        String message;
        core::FormatToV(message, u8"a count above the elements held ({} counted, {} held) by the array", parsed, held);
        FailRead(ErrorCode::Internal, message);
        parsed = held;
    }
    count = static_cast<u32>(parsed);
    PushRead(element);
}

void XmlSerializer::EndArray()
{
    EndObject();
}

void XmlSerializer::Scalar(void* value, ScalarKind kind)
{
    if (IsWriting())
    {
        XmlElement* element = AppendValueElement(ScalarTag(kind));
        if (element != nullptr)
        {
            String text;
            WriteScalar(value, kind, text);
            element->SetTextContent(text);
        }
        return;
    }
    XmlElement* element = Locate();
    if (element == nullptr)
    {
        String message(StringView(u8"no ", 3));
        message.Append(ScalarTag(kind));
        FailRead(ErrorCode::NotFound, message);
        return;
    }
    StringView sole;
    if (SoleText(*element, sole) && ReadPlainScalar(value, kind, sole))
        return;
    String text;
    element->GetTextContent(text);
    if (!ReadScalar(value, kind, text))
    {
        String message;
        core::FormatToV(message, u8"not a {}: <{}>", ScalarTag(kind), element->TagName());
        FailRead(ErrorCode::Internal, message);
    }
}

void XmlSerializer::Text(String& text)
{
    if (IsWriting())
    {
        XmlElement* element = AppendValueElement(StringView(u8"string", 6));
        if (element != nullptr)
            element->SetTextContent(text);
        return;
    }
    XmlElement* element = Locate();
    if (element == nullptr)
    {
        FailRead(ErrorCode::NotFound, StringView(u8"no string", 9));
        return;
    }
    text.Clear();
    element->GetTextContent(text);
}

void XmlSerializer::GuidValue(core::Guid& value)
{
    if (IsWriting())
    {
        core::Serializer::GuidValue(value);
        return;
    }
    // The base form reads Text and parses it.
    XmlElement* element = Locate();
    if (element == nullptr)
    {
        FailRead(ErrorCode::NotFound, StringView(u8"no string", 9));
        return;
    }
    // The common form goes straight into the value (it stores nothing when
    // it fails): through a local that TryParse also takes, the two halves'
    // stores would make the copy's one load wait.
    core::Guid parsed;
    StringView sole;
    if (SoleText(*element, sole))
    {
        if (!ParseGuidText(sole, value) && core::Guid::TryParse(sole, parsed))
            value = parsed;
        return;
    }
    String text;
    element->GetTextContent(text);
    if (core::Guid::TryParse(text, parsed))
        value = parsed;
}

void XmlSerializer::Blob(void* data, usize size)
{
    if (IsWriting())
    {
        XmlElement* element = AppendValueElement(StringView(u8"blob", 4));
        if (element != nullptr)
        {
            String text;
            EncodeHex(static_cast<u8 const*>(data), size, text);
            element->SetTextContent(text);
        }
        return;
    }
    XmlElement* element = Locate();
    if (element == nullptr)
    {
        FailRead(ErrorCode::NotFound, StringView(u8"no blob", 7));
        return;
    }
    String text;
    element->GetTextContent(text);
    if (!DecodeHex(text, static_cast<u8*>(data), size))
        Fail(ErrorCode::Internal);
}

bool XmlSerializer::RawRemainder(core::Array<u8>& bytes)
{
    if (IsReading())
    {
        if (m_readScopes.IsEmpty())
            return false;
        ReadScope& scope = m_readScopes.Back();
        String text;
        for (XmlNode* node = scope.cursor; node != nullptr; node = node->NextSibling())
            if (XmlElement* element = AsElement(node))
                element->GetOuterXml(text);
        scope.cursor = nullptr;
        bytes.Clear();
        bytes.Resize(text.Size());
        if (!text.IsEmpty())
            std::memcpy(bytes.Data(), text.Data(), text.Size());
        return true;
    }

    if (bytes.IsEmpty())
        return true;
    String framed(StringView(u8"<__frame__>", 11));
    framed.Append(reinterpret_cast<char8_t const*>(bytes.Data()), bytes.Size());
    framed.Append(StringView(u8"</__frame__>", 12));
    XmlDocument frame(m_document.Allocator());
    if (m_current == nullptr || frame.Parse(framed, ValueParseSettings()) != XmlResult::Ok ||
        frame.RootElement() == nullptr)
    {
        Fail(ErrorCode::Internal);
        return false;
    }
    XmlElement* root = frame.RootElement();
    DropLayoutWhitespace(*root);
    TrimTextsBetweenElements(*root);
    JoinPiecedValues(*root);
    XmlNode* child = root->FirstChild();
    while (child != nullptr)
    {
        XmlNode* next = child->NextSibling();
        if (child->NodeType() == XmlNodeType::Element)
        {
            root->RemoveChild(child);
            m_current->AppendChild(child);
        }
        child = next;
    }
    return true;
}

// ---------------------------------------------------------------- value text

bool XmlSerializer::ParseU64(StringView text, u64& value)
{
    // strtoull needs a terminator; the view may be a slice of a longer text.
    String terminated(text);
    return ParseU64C(reinterpret_cast<char const*>(terminated.CStr()), value);
}

bool XmlSerializer::ParseI64(char const* text, i64& value)
{
    char* end = nullptr;
    errno = 0;
    long long const parsed = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

bool XmlSerializer::ParseU64C(char const* text, u64& value)
{
    // strtoull would wrap "-1" to the largest value.
    char const* first = text;
    while (*first == ' ' || (*first >= '\t' && *first <= '\r'))
        ++first;
    if (*first == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long const parsed = std::strtoull(text, &end, 10);
    if (end == text || errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

StringView XmlSerializer::ScalarTag(ScalarKind kind)
{
    switch (kind)
    {
    case ScalarKind::Bool:
        return StringView(u8"bool", 4);
    case ScalarKind::I8:
        return StringView(u8"i8", 2);
    case ScalarKind::U8:
        return StringView(u8"u8", 2);
    case ScalarKind::I16:
        return StringView(u8"i16", 3);
    case ScalarKind::U16:
        return StringView(u8"u16", 3);
    case ScalarKind::I32:
        return StringView(u8"i32", 3);
    case ScalarKind::U32:
        return StringView(u8"u32", 3);
    case ScalarKind::I64:
        return StringView(u8"i64", 3);
    case ScalarKind::U64:
        return StringView(u8"u64", 3);
    case ScalarKind::F32:
        return StringView(u8"f32", 3);
    case ScalarKind::F64:
        return StringView(u8"f64", 3);
    }
    return StringView(u8"scalar", 6);
}

void XmlSerializer::EncodeHex(u8 const* data, usize size, String& out)
{
    static constexpr char8_t kDigits[] = u8"0123456789abcdef";
    out.Reserve(out.Size() + size * 2);
    for (usize index = 0; index < size; ++index)
    {
        out.PushBack(kDigits[data[index] >> 4]);
        out.PushBack(kDigits[data[index] & 0x0F]);
    }
}

bool XmlSerializer::DecodeHex(String const& text, u8* data, usize size)
{
    if (text.Size() != size * 2)
        return false;
    for (usize index = 0; index < size; ++index)
    {
        int const high = XmlLexer::HexDigitValue(text[index * 2]);
        int const low = XmlLexer::HexDigitValue(text[index * 2 + 1]);
        if (high < 0 || low < 0)
            return false;
        data[index] = static_cast<u8>((high << 4) | low);
    }
    return true;
}

void XmlSerializer::WriteScalar(void const* value, ScalarKind kind, String& out)
{
    switch (kind)
    {
    case ScalarKind::Bool:
        if (Load<u8>(value) != 0)
            out.Append(StringView(u8"true", 4));
        else
            out.Append(StringView(u8"false", 5));
        return;
    case ScalarKind::I8:
        core::AppendValue(out, Load<i8>(value));
        return;
    case ScalarKind::U8:
        core::AppendValue(out, Load<u8>(value));
        return;
    case ScalarKind::I16:
        core::AppendValue(out, Load<i16>(value));
        return;
    case ScalarKind::U16:
        core::AppendValue(out, Load<u16>(value));
        return;
    case ScalarKind::I32:
        core::AppendValue(out, Load<i32>(value));
        return;
    case ScalarKind::U32:
        core::AppendValue(out, Load<u32>(value));
        return;
    case ScalarKind::I64:
        core::AppendValue(out, Load<i64>(value));
        return;
    case ScalarKind::U64:
        core::AppendValue(out, Load<u64>(value));
        return;
    case ScalarKind::F32:
        AppendShortestFloat(Load<float>(value), out);
        return;
    case ScalarKind::F64:
        AppendShortestFloat(Load<double>(value), out);
        return;
    }
}

bool XmlSerializer::ReadScalar(void* value, ScalarKind kind, String const& text)
{
    char const* const chars = reinterpret_cast<char const*>(text.CStr());
    i64 signedValue = 0;
    u64 unsignedValue = 0;
    switch (kind)
    {
    case ScalarKind::Bool:
    {
        bool parsed = false;
        if (text == StringView(u8"1", 1) || text == StringView(u8"true", 4))
            parsed = true;
        else if (!(text == StringView(u8"0", 1) || text == StringView(u8"false", 5)))
            return false;
        std::memcpy(value, &parsed, 1);
        return true;
    }
    case ScalarKind::I8:
        return ParseI64(chars, signedValue) && StoreInRange<i8>(value, signedValue);
    case ScalarKind::I16:
        return ParseI64(chars, signedValue) && StoreInRange<i16>(value, signedValue);
    case ScalarKind::I32:
        return ParseI64(chars, signedValue) && StoreInRange<i32>(value, signedValue);
    case ScalarKind::I64:
        return ParseI64(chars, signedValue) && StoreInRange<i64>(value, signedValue);
    case ScalarKind::U8:
        return ParseU64C(chars, unsignedValue) && StoreInRange<u8>(value, unsignedValue);
    case ScalarKind::U16:
        return ParseU64C(chars, unsignedValue) && StoreInRange<u16>(value, unsignedValue);
    case ScalarKind::U32:
        return ParseU64C(chars, unsignedValue) && StoreInRange<u32>(value, unsignedValue);
    case ScalarKind::U64:
        return ParseU64C(chars, unsignedValue) && StoreInRange<u64>(value, unsignedValue);
    case ScalarKind::F32:
    {
        float fast = 0.0f;
        if (ParseDecimalFloat(chars, text.Size(), fast))
        {
            std::memcpy(value, &fast, sizeof(fast));
            return true;
        }
        char* end = nullptr;
        float const parsed = std::strtof(chars, &end);
        std::memcpy(value, &parsed, sizeof(parsed));
        return end != chars;
    }
    case ScalarKind::F64:
    {
        double fast = 0.0;
        if (ParseDecimalFloat(chars, text.Size(), fast))
        {
            std::memcpy(value, &fast, sizeof(fast));
            return true;
        }
        char* end = nullptr;
        double const parsed = std::strtod(chars, &end);
        std::memcpy(value, &parsed, sizeof(parsed));
        return end != chars;
    }
    }
    return false;
}

// ---------------------------------------------------------------- contexts

namespace detail
{

XmlWriteSerializerContext::XmlWriteSerializerContext()
    : m_serializer(core::MakeUnique<XmlSerializer>(core::DefaultAllocator(), core::DefaultAllocator()))
{
    serializer = m_serializer.Get();
}

XmlWriteSerializerContext::~XmlWriteSerializerContext() = default;

void XmlWriteSerializerContext::Flush(core::IStream& stream)
{
    if (!m_serializer)
        return;
    String text;
    m_serializer->GetOutput(text);
    // Short writes are continued; a stream that stops taking bytes before the
    // end leaves a cut document, which must not pass for a saved one.
    usize written = 0;
    while (written < text.Size())
    {
        usize const accepted = stream.Write(text.Data() + written, text.Size() - written);
        if (accepted == 0)
            break;
        written += accepted;
    }
    if (written != text.Size())
        m_serializer->Fail(ErrorCode::Internal);
}

XmlReadSerializerContext::XmlReadSerializerContext(core::IStream& stream)
{
    IAllocator& allocator = core::DefaultAllocator();
    m_document = core::MakeUnique<XmlDocument>(allocator, allocator);
    if (!m_document)
        return;
    // Only the serializer below reads this document; none of its nodes
    // leaves it.
    m_document->CarveNodesFromBlocks();

    i64 const size = stream.Size();
    bool readWhole = size >= 0;
    XmlResult result = XmlResult::Ok;
    if (size < 1)
    {
        result = m_document->Parse(StringView(), ValueParseSettings());
    }
    else if (auto* const view = dynamic_cast<core::ByteViewStream*>(&stream);
             view != nullptr && view->Peek(static_cast<usize>(size)) != nullptr)
    {
        // Bytes already in memory are parsed where they lie (the document
        // keeps none of them) and passed as reading them would.
        usize const length = static_cast<usize>(size);
        auto const* const bytes = reinterpret_cast<char8_t const*>(view->Peek(length));
        view->Skip(length);
        result = m_document->Parse(StringView(bytes, length), ValueParseSettings());
    }
    else
    {
        usize const length = static_cast<usize>(size);
        // Allocate, not a container: a size that cannot be met is bad input,
        // not a reason to stop the process.
        void* buffer = allocator.Allocate(length, 1);
        usize got = 0;
        // Not cleared first: the text is parsed only when every byte of it
        // was read.
        if (buffer != nullptr)
        {
            while (got < length)
            {
                usize const step = stream.Read(static_cast<char*>(buffer) + got, length - got);
                if (step == 0)
                    break;
                got += step;
            }
        }
        readWhole = got == length;
        if (readWhole)
            result = m_document->Parse(StringView(static_cast<char8_t const*>(buffer), length), ValueParseSettings());
        if (buffer != nullptr)
            allocator.Free(buffer);
    }

    bool const parsed = readWhole && result == XmlResult::Ok;
    // What a failed parse built is not the document: reading finds nothing.
    if (!parsed)
        m_document->ClearChildren();
    else if (m_document->BlankTextsParsed() != 0)
        DropLayoutWhitespace(*m_document);

    m_serializer = core::MakeUnique<XmlSerializer>(allocator, *m_document);
    serializer = m_serializer.Get();
    if (!m_serializer)
        return;
    if (!readWhole)
    {
        m_serializer->FailDocument(StringView(u8"the file could not be read whole", 32));
    }
    else if (result != XmlResult::Ok)
    {
        String text;
        core::FormatToV(text, u8"the file is not well-formed XML ({})", Describe(result));
        m_serializer->FailDocument(text);
    }
}

XmlReadSerializerContext::~XmlReadSerializerContext() = default;

} // namespace detail

core::SerializerFactory XmlSerializerFactory()
{
    return core::SerializerFactory(
        [](core::IStream& stream, SerializeMode mode) -> core::UniquePtr<core::SerializerContext>
        {
            IAllocator& allocator = core::DefaultAllocator();
            core::SerializerContext* context = nullptr;
            if (mode == SerializeMode::Read)
                context = allocator.New<detail::XmlReadSerializerContext>(stream);
            else
                context = allocator.New<detail::XmlWriteSerializerContext>();
            return core::UniquePtr<core::SerializerContext>(context, context != nullptr ? &allocator : nullptr);
        });
}

} // namespace foundation::xml
