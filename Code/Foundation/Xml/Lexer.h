#pragma once
// Byte classes and construct readers of the XML parser, and its result codes.

#include "Foundation/Xml/Nodes.h"

namespace foundation::xml
{

namespace detail
{
constexpr u32 FourLetters(char a, char b, char c, char d)
{
    return (u32(u8(a)) << 24) | (u32(u8(b)) << 16) | (u32(u8(c)) << 8) | u32(u8(d));
}
} // namespace detail

// One flag per byte value.
struct XmlByteClass
{
    bool states[256];
    constexpr bool operator[](char8_t byte) const { return states[u8(byte)]; }
};

namespace detail
{
constexpr bool IsNameStartByte(int byte)
{
    return byte == ':' || byte == '_' || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte >= 0x80;
}

constexpr XmlByteClass MakeByteClass(bool nameBytes)
{
    XmlByteClass table{};
    for (int byte = 0; byte < 256; ++byte)
        table.states[byte] =
            IsNameStartByte(byte) || (nameBytes && (byte == '-' || byte == '.' || (byte >= '0' && byte <= '9')));
    return table;
}
} // namespace detail

// Every failure is a four-letter code, first letter in the most significant
// byte, so that a raw value in a log can be read without the table.
enum class XmlResult : u32
{
    Ok = 0,
    DuplicateAttribute = detail::FourLetters('A', 'T', 'D', 'P'),
    InvalidAttributeName = detail::FourLetters('A', 'T', 'I', 'V'),
    MissingEquals = detail::FourLetters('A', 'T', 'M', 'E'),
    MissingQuote = detail::FourLetters('A', 'T', 'M', 'Q'),
    InvalidAttributeValue = detail::FourLetters('A', 'V', 'V', 'I'),
    ContentAfterRoot = detail::FourLetters('C', 'A', 'R', 'T'),
    ContentBeforeRoot = detail::FourLetters('C', 'B', 'R', 'T'),
    MalformedCData = detail::FourLetters('C', 'D', 'M', 'F'),
    UnclosedCData = detail::FourLetters('C', 'D', 'U', 'N'),
    IllegalCommentSequence = detail::FourLetters('C', 'M', 'I', 'S'),
    MalformedComment = detail::FourLetters('C', 'M', 'M', 'F'),
    UnclosedComment = detail::FourLetters('C', 'M', 'U', 'N'),
    InvalidCharacterReference = detail::FourLetters('C', 'R', 'I', 'V'),
    CharacterReferenceOutOfRange = detail::FourLetters('C', 'R', 'O', 'R'),
    InvalidDeclaration = detail::FourLetters('D', 'C', 'I', 'N'),
    MisplacedDeclaration = detail::FourLetters('D', 'C', 'P', 'S'),
    InvalidVersion = detail::FourLetters('D', 'C', 'V', 'R'),
    MalformedEntityReference = detail::FourLetters('E', 'N', 'M', 'F'),
    InvalidUtf8 = detail::FourLetters('E', 'N', 'U', '8'),
    UndefinedEntity = detail::FourLetters('E', 'N', 'U', 'K'),
    UnsupportedEncoding = detail::FourLetters('E', 'N', 'U', 'S'),
    MultipleRoots = detail::FourLetters('M', 'U', 'L', 'T'),
    NestingTooDeep = detail::FourLetters('N', 'E', 'S', 'T'),
    MissingName = detail::FourLetters('N', 'M', 'E', 'M'),
    IllegalNameCharacter = detail::FourLetters('N', 'M', 'I', 'C'),
    ReservedNamePrefix = detail::FourLetters('N', 'M', 'R', 'P'),
    NoRootElement = detail::FourLetters('N', 'O', 'R', 'T'),
    UndeclaredDefaultNamespace = detail::FourLetters('N', 'S', 'D', 'U'),
    InvalidNamespaceDeclaration = detail::FourLetters('N', 'S', 'I', 'V'),
    UndeclaredPrefix = detail::FourLetters('N', 'S', 'U', 'N'),
    ReservedPrefix = detail::FourLetters('P', 'F', 'R', 'S'),
    InvalidProcessingInstruction = detail::FourLetters('P', 'I', 'I', 'V'),
    UnclosedProcessingInstruction = detail::FourLetters('P', 'I', 'U', 'N'),
    SyntaxError = detail::FourLetters('S', 'Y', 'N', 'T'),
    InvalidTagName = detail::FourLetters('T', 'A', 'I', 'V'),
    TagMismatch = detail::FourLetters('T', 'A', 'M', 'S'),
    UnexpectedClosingTag = detail::FourLetters('T', 'A', 'U', 'C'),
    UnclosedTag = detail::FourLetters('T', 'A', 'U', 'N'),
    UnexpectedEndOfFile = detail::FourLetters('U', 'N', 'E', 'F'),
};

// English sentence for a result; "Unknown error" for values outside the table.
StringView Describe(XmlResult result);

// All static: the parser keeps its state in the document, the lexer none.
// Bytes are classified raw; UTF-8 is never decoded, so every byte from 0x80
// up counts as a name character.
class XmlLexer
{
public:
    static constexpr XmlByteClass sNameStartCharState = detail::MakeByteClass(false);
    static constexpr XmlByteClass sNameCharState = detail::MakeByteClass(true);

    static bool IsWhitespace(char8_t byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }
    static bool IsNameStartChar(char8_t byte) { return sNameStartCharState[byte]; }
    static bool IsNameChar(char8_t byte) { return sNameCharState[byte]; }
    static bool IsHexDigit(char8_t byte) { return HexDigitValue(byte) >= 0; }
    static int HexDigitValue(char8_t byte);
    static bool IsValidXmlChar(u32 codePoint);
    static bool IsValidName(StringView name);
    static usize GetWhitespaceLength(StringView view);
    static StringView Rest(StringView view, usize count);

    static XmlResult ReadName(StringView view, usize& length);
    static XmlResult ReadName(StringView view, usize& length, String& out);

    // The view starts at the opening quote; `consumed` covers the closing one.
    static XmlResult ReadAttributeValue(StringView view, usize& consumed, String& out);
    // Stops before the first byte of `stopBytes` or at the end of the view.
    static XmlResult ReadTextContent(StringView view, usize& consumed, String& out, StringView stopBytes);
    // These three start after the opening "<![CDATA[", "<!--" or "<?" and
    // consume through the closing sequence.
    static XmlResult ReadCDataContent(StringView view, usize& consumed, String& out);
    static XmlResult ReadCommentContent(StringView view, usize& consumed, String& out);
    static XmlResult ReadProcessingInstruction(StringView view, usize& consumed, String& target, String& data);

    // The view starts at '&'; the decoded text is appended to `out`.
    static XmlResult DecodeReference(StringView view, usize& consumed, String& out);
    static XmlResult DecodeCharacterReference(StringView view, usize& consumed, String& out);
    static XmlResult DecodeEntityReference(StringView view, usize& consumed, String& out);

    static void SplitQualifiedName(StringView name, StringView& prefix, StringView& localName);
    static void AppendUtf8(String& out, u32 codePoint);
};

} // namespace foundation::xml
