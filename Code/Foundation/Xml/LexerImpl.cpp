/*
 * Turns raw XML bytes into names, text, attribute values, comments, CDATA and processing
 * instructions, and result codes into English sentences. The content readers share one contract:
 * they clear their outputs and set the consumed count to zero first, then set the count on
 * success, so the caller can advance its view by it. Attribute values and text take the same path
 * for '&': the plain bytes before it are appended, DecodeReference picks the character or entity
 * decoder, and scanning resumes behind the ';'. CDATA, comments and processing instructions are
 * copied undecoded. No state is kept between calls. A reader that fails midway through a value may
 * leave partial text in its output, so the result must be checked before the output is used.
 */
#include "Foundation/Xml/Lexer.h"

#include <cstring>

namespace foundation::xml
{

namespace
{

// The size test comes first so that the loop cannot read past the view. This is a prefix test:
// callers that need equality also compare the size, as "ltx" passes for "lt".
bool StartsWith(StringView view, char const* text, usize length)
{
    if (view.Size() < length)
        return false;
    for (usize i = 0; i < length; ++i)
        if (view.Data()[i] != char8_t(text[i]))
            return false;
    return true;
}

struct Description
{
    XmlResult result;
    char const* text;
};

// Describe searches this table by value, so the order of rows is free. A code added to XmlResult
// needs a row here, or it is reported as "Unknown error".
constexpr Description kDescriptions[] = {
    {XmlResult::Ok, "Operation completed successfully"},
    {XmlResult::DuplicateAttribute, "Duplicate attribute in element"},
    {XmlResult::InvalidAttributeName, "Attribute name is invalid"},
    {XmlResult::MissingEquals, "Missing equals sign in attribute"},
    {XmlResult::MissingQuote, "Missing quote in attribute value"},
    {XmlResult::InvalidAttributeValue, "Attribute value is invalid"},
    {XmlResult::ContentAfterRoot, "Content after root element"},
    {XmlResult::ContentBeforeRoot, "Content before root element"},
    {XmlResult::MalformedCData, "CDATA section is malformed"},
    {XmlResult::UnclosedCData, "CDATA section is not closed"},
    {XmlResult::IllegalCommentSequence, "Comment contains illegal sequence (--)"},
    {XmlResult::MalformedComment, "Comment is malformed"},
    {XmlResult::UnclosedComment, "Comment is not closed"},
    {XmlResult::InvalidCharacterReference, "Character reference is invalid"},
    {XmlResult::CharacterReferenceOutOfRange, "Character reference value is out of range"},
    {XmlResult::InvalidDeclaration, "XML declaration is invalid"},
    {XmlResult::MisplacedDeclaration, "XML declaration in wrong position"},
    {XmlResult::InvalidVersion, "Version attribute is missing or invalid"},
    {XmlResult::MalformedEntityReference, "Entity reference is malformed"},
    {XmlResult::InvalidUtf8, "Invalid UTF-8 sequence"},
    {XmlResult::UndefinedEntity, "Unknown entity reference"},
    {XmlResult::UnsupportedEncoding, "Encoding is not supported"},
    {XmlResult::MultipleRoots, "Document has multiple root elements"},
    {XmlResult::NestingTooDeep, "Elements are nested too deep"},
    {XmlResult::MissingName, "No name found where one was expected"},
    {XmlResult::IllegalNameCharacter, "Name contains an illegal character"},
    {XmlResult::ReservedNamePrefix, "Name starts with reserved prefix"},
    {XmlResult::NoRootElement, "Document has no root element"},
    {XmlResult::UndeclaredDefaultNamespace, "Cannot undeclare default namespace"},
    {XmlResult::InvalidNamespaceDeclaration, "Namespace declaration is invalid"},
    {XmlResult::UndeclaredPrefix, "Namespace prefix is undeclared"},
    {XmlResult::ReservedPrefix, "Prefix is reserved (xml, xmlns)"},
    {XmlResult::InvalidProcessingInstruction, "Processing instruction is invalid"},
    {XmlResult::UnclosedProcessingInstruction, "Processing instruction is not closed"},
    {XmlResult::SyntaxError, "Syntax error"},
    {XmlResult::InvalidTagName, "Tag name is invalid"},
    {XmlResult::TagMismatch, "Opening and closing tags do not match"},
    {XmlResult::UnexpectedClosingTag, "Unexpected closing tag"},
    {XmlResult::UnclosedTag, "Tag is not closed"},
    {XmlResult::UnexpectedEndOfFile, "Unexpected end of file"},
};

// The view points at the characters of `text` without copying them. Describe passes string
// literals, so the views it returns stay valid for the whole run of the program.
StringView ViewOf(char const* text)
{
    usize length = 0;
    while (text[length])
        ++length;
    return StringView(reinterpret_cast<char8_t const*>(text), length);
}

} // namespace

StringView Describe(XmlResult result)
{
    for (Description const& description : kDescriptions)
        if (description.result == result)
            return ViewOf(description.text);
    return ViewOf("Unknown error");
}

// Gives 0 to 15, or -1 for a byte that is no hex digit; IsHexDigit and the character reference
// decoder test for the negative value. For example 'b' gives 1 + 10 = 11.
int XmlLexer::HexDigitValue(char8_t byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

// The gaps between the ranges matter: zero and the control characters other than tab, line feed
// and carriage return are refused, as are the surrogates 0xD800 to 0xDFFF and the values 0xFFFE
// and 0xFFFF.
bool XmlLexer::IsValidXmlChar(u32 codePoint)
{
    return codePoint == 0x9 || codePoint == 0xA || codePoint == 0xD || (codePoint >= 0x20 && codePoint <= 0xD7FF) ||
           (codePoint >= 0xE000 && codePoint <= 0xFFFD) || (codePoint >= 0x10000 && codePoint <= 0x10FFFF);
}

// The whole view has to be a name, whereas ReadName accepts a name followed by other bytes. Colons
// count as name bytes at any position, so "a:b:c" passes; prefixes are not examined here.
bool XmlLexer::IsValidName(StringView name)
{
    if (name.IsEmpty() || !IsNameStartChar(name[0]))
        return false;
    for (usize i = 1; i < name.Size(); ++i)
        if (!IsNameChar(name[i]))
            return false;
    return true;
}

usize XmlLexer::GetWhitespaceLength(StringView view)
{
    usize length = 0;
    while (length < view.Size() && IsWhitespace(view.Data()[length]))
        ++length;
    return length;
}

// A count at or past the end yields an empty view at the end of the data. Without this case the
// subtraction below would wrap around to a huge size.
StringView XmlLexer::Rest(StringView view, usize count)
{
    if (count >= view.Size())
        return StringView(view.Data() + view.Size(), 0);
    return StringView(view.Data() + count, view.Size() - count);
}

// Measures the longest name at the start of the view: "a-1=" gives 3. What follows the name is
// left for the caller to judge, and on MissingName the length is 0.
XmlResult XmlLexer::ReadName(StringView view, usize& length)
{
    length = 0;
    if (view.IsEmpty() || !IsNameStartChar(view.Data()[0]))
        return XmlResult::MissingName;
    usize end = 1;
    while (end < view.Size() && IsNameChar(view.Data()[end]))
        ++end;
    length = end;
    return XmlResult::Ok;
}

XmlResult XmlLexer::ReadName(StringView view, usize& length, String& out)
{
    // `out` is replaced on success and left as it was on failure, unlike in the content readers,
    // which clear it first.
    XmlResult const result = ReadName(view, length);
    if (result == XmlResult::Ok)
        out = String(StringView(view.Data(), length));
    return result;
}

namespace
{

// Appends the plain bytes from `runStart` up to the '&' at `at`, then the
// decoded reference, and moves `at` past the reference.
XmlResult AppendRunAndReference(StringView view, usize runStart, usize& at, String& out)
{
    out.Append(view.Data() + runStart, at - runStart);
    usize length = 0;
    XmlResult const result = XmlLexer::DecodeReference(XmlLexer::Rest(view, at), length, out);
    // Both decoders report a length of 0 on failure, so `at` then still points at the '&'. The
    // plain run before it has already been appended by that time.
    at += length;
    return result;
}

// Text up to the first `stopByte`, which no reference may contain: the run
// is found first, so the output grows once and plain stretches are copied
// whole.
XmlResult ReadTextRun(StringView view, usize& consumed, String& out, char8_t stopByte)
{
    char8_t const* data = view.Data();
    usize const size = view.Size();
    auto const* const stop = static_cast<char8_t const*>(std::memchr(data, stopByte, size));
    // Without a stop byte the run extends to the end of the view, which is a success here and not
    // an error.
    usize const runLength = stop ? usize(stop - data) : size;
    usize i = 0;
    for (;;)
    {
        // `i` is both the start of the bytes not yet copied and the place to search from. With
        // "a&lt;b<" and '<' as the stop byte the run is 6 long: 'a' and the decoded '<' are
        // appended, `i` becomes 5, then 'b' is appended and 6 bytes are consumed.
        auto const* const ampersand = static_cast<char8_t const*>(std::memchr(data + i, u8'&', runLength - i));
        if (!ampersand)
            break;
        usize at = usize(ampersand - data);
        // True for the first reference at most, since `i` lies behind a reference afterwards. The
        // bound holds because the shortest references, such as "&lt;" or "&#9;", take 4 bytes and
        // a code point needs at most 4 in UTF-8. Text without references skips this and is
        // appended in one go.
        if (i == 0)
            out.Reserve(runLength); // decoding never lengthens a text
        // The decoder sees the rest of the view, not just the run. A reference cut off by the stop
        // byte fails there, because that byte is neither a digit, a name byte nor ';', so `at`
        // cannot pass `runLength` and the subtractions above and below cannot wrap.
        if (XmlResult result = AppendRunAndReference(view, i, at, out); result != XmlResult::Ok)
            return result;
        i = at;
    }
    out.Append(data + i, runLength - i);
    consumed = runLength;
    return XmlResult::Ok;
}

} // namespace

XmlResult XmlLexer::ReadAttributeValue(StringView view, usize& consumed, String& out)
{
    out.Clear();
    consumed = 0;
    char8_t const* data = view.Data();
    usize const size = view.Size();
    if (size < 2 || (data[0] != u8'"' && data[0] != u8'\''))
        return XmlResult::MissingQuote;
    char8_t const quote = data[0];
    // No reference holds a quote, so the value cannot run past the first
    // closing quote byte; without one the scan below ends in MissingQuote
    // unless an error comes first.
    auto const* const close = static_cast<char8_t const*>(std::memchr(data + 1, quote, size - 1));
    usize const limit = close ? usize(close - data) : size;
    usize i = 1;
    while (i < limit && data[i] != u8'&' && data[i] != u8'<')
        ++i;
    // For "ab" in quotes the closing quote is at index 3, so 2 bytes are copied and 4 consumed. An
    // empty value copies nothing and consumes 2.
    if (i == limit && close)
    {
        out.Append(data + 1, limit - 1); // the common case: one copy, exact size
        consumed = limit + 1;
        return XmlResult::Ok;
    }
    out.Reserve(limit - 1);
    // The scan above has moved `i` ahead without copying, so the pending run still starts right
    // behind the opening quote.
    usize runStart = 1;
    while (i < limit)
    {
        char8_t const byte = data[i];
        if (byte == u8'&')
        {
            if (XmlResult result = AppendRunAndReference(view, runStart, i, out); result != XmlResult::Ok)
                return result;
            // `i` is already behind the ';', so the loop must continue without another step, or
            // the next byte would go unexamined.
            runStart = i;
            continue;
        }
        // Only a raw '<' gets here; one written as "&lt;" is stepped over as part of its
        // reference. This error wins over a missing closing quote, since that is reported after
        // the loop.
        if (byte == u8'<')
            return XmlResult::InvalidAttributeValue;
        ++i;
    }
    if (!close)
        return XmlResult::MissingQuote;
    out.Append(data + runStart, limit - runStart);
    consumed = limit + 1;
    return XmlResult::Ok;
}

XmlResult XmlLexer::ReadTextContent(StringView view, usize& consumed, String& out, StringView stopBytes)
{
    out.Clear();
    consumed = 0;
    char8_t const* data = view.Data();
    usize const size = view.Size();
    if (stopBytes.Size() == 1 && stopBytes[0] != u8'&')
    {
        // The parser's case. A stop byte that references are made of could
        // end a run inside a reference, so those take the general path.
        char8_t const stopByte = stopBytes[0];
        // These bytes can occur inside a reference: with ';' as the stop byte, the run for
        // "a&lt;b" would end at the reference's own ';'. The general path below decodes the
        // reference whole before it looks for the next stop.
        if (stopByte != u8'#' && stopByte != u8';' && !IsNameChar(stopByte))
            return ReadTextRun(view, consumed, out, stopByte);
    }
    // '&' is tested before the stop set, so it always starts a reference.
    bool stops[256] = {};
    for (char8_t stopByte : stopBytes)
        stops[u8(stopByte)] = true;
    stops[u8('&')] = true;
    usize runStart = 0;
    usize i = 0;
    for (;;)
    {
        while (i < size && !stops[u8(data[i])])
            ++i;
        // The scan halts on '&' as well as on the stop set, and only '&' goes on to decoding.
        // Reaching a stop byte or the end leaves the loop, with that stop byte not consumed.
        if (i == size || data[i] != u8'&')
            break;
        if (runStart == 0)
        {
            // Decoding never lengthens a text: the raw run up to the first
            // stop byte bounds the result, so the output grows once.
            usize end = i;
            while (end < size && (data[end] == u8'&' || !stops[u8(data[end])]))
                ++end;
            out.Reserve(end);
        }
        if (XmlResult result = AppendRunAndReference(view, runStart, i, out); result != XmlResult::Ok)
            return result;
        runStart = i;
    }
    out.Append(data + runStart, i - runStart);
    consumed = i;
    return XmlResult::Ok;
}

XmlResult XmlLexer::ReadCDataContent(StringView view, usize& consumed, String& out)
{
    out.Clear();
    consumed = 0;
    char8_t const* data = view.Data();
    usize const size = view.Size();
    usize i = 0;
    while (i + 2 < size)
    {
        // The search leaves out the last two bytes, so both bytes behind a found bracket can be
        // read. The loop condition keeps the length from wrapping on views shorter than 3.
        auto const* const bracket = static_cast<char8_t const*>(std::memchr(data + i, u8']', size - 2 - i));
        if (!bracket)
            break;
        i = usize(bracket - data);
        if (data[i + 1] == u8']' && data[i + 2] == u8'>')
        {
            out.Append(data, i);
            consumed = i + 3;
            return XmlResult::Ok;
        }
        // Advances by one byte, not two, because brackets may overlap the closing sequence: "]]]>"
        // fails at index 0 and matches at index 1, giving the content "]" and 4 consumed bytes.
        ++i;
    }
    return XmlResult::UnclosedCData;
}

XmlResult XmlLexer::ReadCommentContent(StringView view, usize& consumed, String& out)
{
    out.Clear();
    consumed = 0;
    char8_t const* data = view.Data();
    usize const size = view.Size();
    usize i = 0;
    while (i + 1 < size)
    {
        // The last byte is left out of the search so that the byte behind a found dash can be
        // read.
        auto const* const dash = static_cast<char8_t const*>(std::memchr(data + i, u8'-', size - 1 - i));
        if (!dash)
            break;
        i = usize(dash - data);
        if (data[i + 1] != u8'-')
        {
            ++i;
            continue;
        }
        // A double dash at the very end of the view could still have been the start of "-->", so
        // it is reported as unclosed and not as illegal.
        if (i + 2 >= size)
            return XmlResult::UnclosedComment;
        // The first double dash decides the outcome: it closes the comment or is an error. Content
        // ending in an extra dash, as in "a--->", is therefore illegal.
        if (data[i + 2] != u8'>')
            return XmlResult::IllegalCommentSequence;
        out.Append(data, i);
        consumed = i + 3;
        return XmlResult::Ok;
    }
    return XmlResult::UnclosedComment;
}

XmlResult XmlLexer::ReadProcessingInstruction(StringView view, usize& consumed, String& target, String& data)
{
    target.Clear();
    data.Clear();
    consumed = 0;
    usize nameLength = 0;
    if (ReadName(view, nameLength) != XmlResult::Ok)
        return XmlResult::InvalidProcessingInstruction;
    // The name ran to the end of the view, leaving no room for "?>".
    if (nameLength == view.Size())
        return XmlResult::UnclosedProcessingInstruction;
    char8_t const* bytes = view.Data();
    usize const size = view.Size();
    usize dataStart = nameLength;
    while (dataStart < size && IsWhitespace(bytes[dataStart]))
        ++dataStart;
    // The data runs from the first byte that is not whitespace to the first "?>"; a '?' followed
    // by anything else belongs to the data. "t  a?>" gives the target "t", the data "a" and 6
    // consumed bytes, while "t?>" gives empty data.
    for (usize i = dataStart; i + 1 < size; ++i)
    {
        if (bytes[i] == u8'?' && bytes[i + 1] == u8'>')
        {
            target.Append(bytes, nameLength);
            data.Append(bytes + dataStart, i - dataStart);
            consumed = i + 2;
            return XmlResult::Ok;
        }
    }
    return XmlResult::UnclosedProcessingInstruction;
}

// The caller guarantees that the view starts at '&', which the entity decoder does not check
// again. A bare "&#" is too short for the first branch and comes back as MalformedEntityReference.
XmlResult XmlLexer::DecodeReference(StringView view, usize& consumed, String& out)
{
    if (view.Size() >= 3 && view.Data()[1] == u8'#')
        return DecodeCharacterReference(view, consumed, out);
    return DecodeEntityReference(view, consumed, out);
}

XmlResult XmlLexer::DecodeCharacterReference(StringView view, usize& consumed, String& out)
{
    consumed = 0;
    char8_t const* data = view.Data();
    usize const size = view.Size();
    // Four bytes is the shortest complete form, as in "&#9;". It also makes index 3 readable for
    // the hexadecimal case below.
    if (size < 4 || data[0] != u8'&' || data[1] != u8'#')
        return XmlResult::InvalidCharacterReference;
    bool const hexadecimal = data[2] == u8'x' || data[2] == u8'X';
    u32 const base = hexadecimal ? 16 : 10;
    usize i = hexadecimal ? 3 : 2;
    // Without this test, "&#x;" would leave the loop with the value 0 and be reported as out of
    // range instead of invalid.
    if (data[i] == u8';')
        return XmlResult::InvalidCharacterReference;
    u32 value = 0;
    for (;; ++i)
    {
        if (i >= size)
            return XmlResult::InvalidCharacterReference;
        char8_t const byte = data[i];
        if (byte == u8';')
            break;
        int const digit = hexadecimal ? HexDigitValue(byte) : (byte >= '0' && byte <= '9' ? byte - '0' : -1);
        if (digit < 0)
            return XmlResult::InvalidCharacterReference;
        // Checked per digit, so the value never grows past 0x10FFFF * 16 + 15.
        value = value * base + u32(digit);
        if (value > 0x10FFFF)
            return XmlResult::CharacterReferenceOutOfRange;
        if (i + 1 == size)
            return XmlResult::InvalidCharacterReference;
    }
    // The loop bounds the value from above; this refuses what lies inside that bound but is no XML
    // character, such as "&#0;" or "&#xD800;". For "&#x41;" the value goes from 4 to 4 * 16 + 1 =
    // 65, so 'A' is appended and 6 bytes are consumed.
    if (!IsValidXmlChar(value))
        return XmlResult::CharacterReferenceOutOfRange;
    AppendUtf8(out, value);
    consumed = i + 1;
    return XmlResult::Ok;
}

XmlResult XmlLexer::DecodeEntityReference(StringView view, usize& consumed, String& out)
{
    consumed = 0;
    char8_t const* data = view.Data();
    usize const size = view.Size();
    if (size < 2)
        return XmlResult::MalformedEntityReference;
    // An empty name is reported as an undefined entity, while a name that starts wrongly or lacks
    // its ';' is malformed.
    if (data[1] == u8';')
        return XmlResult::UndefinedEntity;
    if (!IsNameStartChar(data[1]) || size < 3)
        return XmlResult::MalformedEntityReference;
    usize i = 2;
    for (;; ++i)
    {
        if (i >= size)
            return XmlResult::MalformedEntityReference;
        if (data[i] == u8';')
            break;
        if (!IsNameChar(data[i]))
            return XmlResult::MalformedEntityReference;
    }
    // `i` is at the ';', so the name lies between it and the '&': for "&lt;" `i` is 3 and the name
    // has 2 bytes.
    StringView const name(data + 1, i - 1);
    char8_t decoded;
    // The size test turns each prefix match into an exact one. Case counts, so "&LT;" is
    // undefined.
    if (StartsWith(name, "lt", 2) && name.Size() == 2)
        decoded = u8'<';
    else if (StartsWith(name, "gt", 2) && name.Size() == 2)
        decoded = u8'>';
    else if (StartsWith(name, "amp", 3) && name.Size() == 3)
        decoded = u8'&';
    else if (StartsWith(name, "apos", 4) && name.Size() == 4)
        decoded = u8'\'';
    else if (StartsWith(name, "quot", 4) && name.Size() == 4)
        decoded = u8'"';
    else
        return XmlResult::UndefinedEntity;
    // The decoded byte goes straight to the output and is not scanned again: "&amp;lt;" becomes
    // the text "&lt;", not '<'.
    out.PushBack(decoded);
    consumed = i + 1;
    return XmlResult::Ok;
}

// Splits at the first colon, so "a:b:c" gives "a" and "b:c". Both results point into the bytes of
// `name` and must not outlive them. ":a" and "a" both yield an empty prefix and the local name
// "a", so a caller that has to tell them apart must look at `name` itself.
void XmlLexer::SplitQualifiedName(StringView name, StringView& prefix, StringView& localName)
{
    for (usize i = 0; i < name.Size(); ++i)
    {
        if (name.Data()[i] == u8':')
        {
            prefix = StringView(name.Data(), i);
            localName = StringView(name.Data() + i + 1, name.Size() - i - 1);
            return;
        }
    }
    prefix = StringView(name.Data(), 0);
    localName = name;
}

void XmlLexer::AppendUtf8(String& out, u32 codePoint)
{
    // The qualification is required: a plain AppendUtf8 would find this member first and call
    // itself without end.
    core::AppendUtf8(out, codePoint);
}

} // namespace foundation::xml
