// The recursive-descent parser of XmlDocument: one forward pass, no copy of
// the input, the first error stops everything.

#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/Debug.h"
#include "Foundation/Xml/Document.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace foundation::xml
{

namespace
{

// File-local forms of the static helpers, so that the parser's many calls
// are inlined (members of a shared library are interposable).
inline void Step(StringView& view, usize count)
{
    usize const size = view.Size();
    usize const taken = count < size ? count : size;
    view = StringView(view.Data() + taken, size - taken);
}

#if defined(__SSE2__)
inline __m128i LoadBlock(char8_t const* p)
{
    return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
}

// Bit i set where byte i is a blank (XmlLexer::IsWhitespace).
inline unsigned BlankMask(__m128i bytes)
{
    __m128i const spaceOrTab =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
    __m128i const lineBreak =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(spaceOrTab, lineBreak)));
}

#endif

// The first byte at or after `p` that is no blank, or `end`. Indentation
// runs before a tag are long in nested markup: sixteen bytes are tested at
// once. (Names and the blanks between attributes are too short for it.)
[[gnu::always_inline]] inline char8_t const* SkipBlankBytes(char8_t const* p, char8_t const* end)
{
#if defined(__SSE2__)
    while (end - p >= 16)
    {
        unsigned const other = ~BlankMask(LoadBlock(p)) & 0xFFFFu;
        if (other != 0)
            return p + __builtin_ctz(other);
        p += 16;
    }
#endif
    while (p < end && XmlLexer::IsWhitespace(*p))
        ++p;
    return p;
}

[[gnu::always_inline]] inline void SkipBlanks(StringView& view)
{
    // Most calls stand before a name or a markup byte: no blank at all.
    if (view.IsEmpty() || !XmlLexer::IsWhitespace(view.Data()[0]))
        return;
    usize length = 1;
    while (length < view.Size() && XmlLexer::IsWhitespace(view.Data()[length]))
        ++length;
    Step(view, length);
}

// The name reader of the lexer, inlined for the parser's hot loop. It also
// tells whether the name has a colon, so that a plain name, which is nearly
// every one, goes into its node without the split search of a name assigned
// from outside.
inline usize NameLength(StringView view, bool& hasColon)
{
    char8_t const* data = view.Data();
    usize const size = view.Size();
    hasColon = false;
    if (size == 0 || !XmlLexer::sNameStartCharState[data[0]])
        return 0;
    bool colon = data[0] == u8':';
    usize end = 1;
    while (end < size && XmlLexer::sNameCharState[data[end]])
    {
        colon |= data[end] == u8':';
        ++end;
    }
    hasColon = colon;
    return end;
}

inline usize NameLength(StringView view)
{
    bool hasColon;
    return NameLength(view, hasColon);
}

// The first of the two bytes at or after `p`, or `end`: one pass where two
// searches would each pay their call on the many short runs.
char8_t const* FindEither(char8_t const* p, char8_t const* end, char8_t first, char8_t second)
{
#if defined(__SSE2__)
    __m128i const firstBytes = _mm_set1_epi8(char(first));
    __m128i const secondBytes = _mm_set1_epi8(char(second));
    while (end - p >= 16)
    {
        __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
        int const mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, firstBytes), _mm_cmpeq_epi8(bytes, secondBytes)));
        if (mask != 0)
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && *p != first && *p != second)
        ++p;
    return p;
}

// The first of the three bytes at or after `p`, or `end`.
char8_t const* FindAny(char8_t const* p, char8_t const* end, char8_t first, char8_t second, char8_t third)
{
#if defined(__SSE2__)
    __m128i const firstBytes = _mm_set1_epi8(char(first));
    __m128i const secondBytes = _mm_set1_epi8(char(second));
    __m128i const thirdBytes = _mm_set1_epi8(char(third));
    while (end - p >= 16)
    {
        __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
        __m128i const hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, firstBytes), _mm_cmpeq_epi8(bytes, secondBytes)),
                                          _mm_cmpeq_epi8(bytes, thirdBytes));
        int const mask = _mm_movemask_epi8(hits);
        if (mask != 0)
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && *p != first && *p != second && *p != third)
        ++p;
    return p;
}

// The first byte at or after `from` that ends a line (a line feed, or a
// carriage return not followed by one), or `end`.
char8_t const* FindLineEnd(char8_t const* from, char8_t const* end)
{
    char8_t const* p = from;
#if defined(__SSE2__)
    // Lines of markup are tens of bytes: two blocks a step halve the loop's
    // tests. The tail goes the general way.
    __m128i const feeds = _mm_set1_epi8('\n');
    __m128i const returns = _mm_set1_epi8('\r');
    while (end - p >= 32)
    {
        __m128i const low = LoadBlock(p);
        __m128i const high = LoadBlock(p + 16);
        unsigned const lowMask =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(low, feeds), _mm_cmpeq_epi8(low, returns))));
        unsigned const highMask =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(high, feeds), _mm_cmpeq_epi8(high, returns))));
        unsigned const mask = lowMask | highMask << 16;
        if (mask == 0)
        {
            p += 32;
            continue;
        }
        p += __builtin_ctz(mask);
        if (XmlDocument::EndsLine(p, end))
            return p;
        ++p; // a carriage return before a line feed: the feed ends the line
    }
#endif
    for (;;)
    {
        p = FindEither(p, end, u8'\n', u8'\r');
        if (p == end || XmlDocument::EndsLine(p, end))
            return p;
        ++p; // a carriage return before a line feed: the feed ends the line
    }
}

bool HasElementChild(XmlNode const& parent)
{
    for (XmlNode const* child = parent.LastChild(); child != nullptr; child = child->PrevSibling())
        if (child->NodeType() == XmlNodeType::Element)
            return true;
    return false;
}

// A blank run that stands before a child element, or before the end tag of
// an element with element children, is layout. Before anything else
// (comments, instructions, character data) it may still be content.
bool IsLayoutRun(StringView after, XmlNode const& parent)
{
    if (after.Size() < 2 || after.Data()[0] != u8'<')
        return false;
    char8_t const next = after.Data()[1];
    if (next == u8'/')
        return HasElementChild(parent);
    return next != u8'!' && next != u8'?';
}

// Whether a run made only of blanks, followed by `after`, makes no node.
inline bool DropsBlankRun(XmlParseSettings const& settings, StringView after, XmlNode const& parent)
{
    return !settings.preserveWhitespace || (settings.skipLayoutWhitespace && IsLayoutRun(after, parent));
}

// Whether the `size` bytes at `a` and at `b` are the same. Tag names are a
// few bytes: overlapping word loads, not a library call.
inline bool SameBytes(char8_t const* a, char8_t const* b, usize size)
{
    if (size > 16)
        return std::memcmp(a, b, size) == 0;
    if (size >= 8)
    {
        core::u64 a0, a1, b0, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&a1, a + size - 8, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&b1, b + size - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (size >= 4)
    {
        core::u32 a0, a1, b0, b1;
        std::memcpy(&a0, a, 4);
        std::memcpy(&a1, a + size - 4, 4);
        std::memcpy(&b0, b, 4);
        std::memcpy(&b1, b + size - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    // Up to three bytes: the first, middle and last are all of them.
    return size == 0 || (a[0] == b[0] && a[size / 2] == b[size / 2] && a[size - 1] == b[size - 1]);
}

// Decodes `length` bytes of text or value whose references are all among
// the five named ones into `out`, which has room for `length` bytes
// (decoding never lengthens). False for any other reference, well-formed or
// not: the lexer reads those, with its error codes.
bool DecodeNamedReferences(char8_t const* data, usize length, char8_t* out, usize& written)
{
    char8_t const* const end = data + length;
    char8_t* to = out;
    for (;;)
    {
        auto const* const ampersand = static_cast<char8_t const*>(std::memchr(data, u8'&', usize(end - data)));
        usize const run = usize((ampersand ? ampersand : end) - data);
        std::memcpy(to, data, run);
        to += run;
        if (!ampersand)
            break;
        usize const left = usize(end - ampersand);
        char8_t const* const name = ampersand + 1;
        if (left >= 4 && name[1] == u8't' && name[2] == u8';' && (name[0] == u8'l' || name[0] == u8'g'))
        {
            *to++ = name[0] == u8'l' ? u8'<' : u8'>';
            data = ampersand + 4;
        }
        else if (left >= 5 && std::memcmp(name, "amp;", 4) == 0)
        {
            *to++ = u8'&';
            data = ampersand + 5;
        }
        else if (left >= 6 && std::memcmp(name, "quot;", 5) == 0)
        {
            *to++ = u8'"';
            data = ampersand + 6;
        }
        else if (left >= 6 && std::memcmp(name, "apos;", 5) == 0)
        {
            *to++ = u8'\'';
            data = ampersand + 6;
        }
        else
        {
            return false;
        }
    }
    written = usize(to - out);
    return true;
}

// Runs up to this long are decoded on the stack.
constexpr usize kDecodedOnStack = 1024;

// The markup openers are literals: a comparison of known length compiles to
// a load or two instead of a loop over the text.
template <usize N>
inline bool StartsWith(StringView view, char const (&text)[N])
{
    return view.Size() >= N - 1 && std::memcmp(view.Data(), text, N - 1) == 0;
}

// The comment and processing-instruction readers shared by the parsing
// and the skipping steps; each consumes the opener before reading, so that
// an unclosed construct reports the position just after it.
XmlResult ReadComment(StringView& input, String& text)
{
    if (input.Size() < 4 || !StartsWith(input, "<!--"))
        return XmlResult::MalformedComment;
    Step(input, 4);
    usize consumed = 0;
    if (XmlResult result = XmlLexer::ReadCommentContent(input, consumed, text); result != XmlResult::Ok)
        return result;
    Step(input, consumed);
    return XmlResult::Ok;
}

XmlResult ReadInstruction(StringView& input, String& target, String& data, usize& consumed)
{
    if (input.Size() < 2 || !StartsWith(input, "<?"))
        return XmlResult::InvalidProcessingInstruction;
    Step(input, 2);
    return XmlLexer::ReadProcessingInstruction(input, consumed, target, data);
}

} // namespace

XmlResult XmlDocument::Parse(StringView text)
{
    return Parse(text, XmlParseSettings::Default());
}

XmlResult XmlDocument::Parse(StringView text, XmlParseSettings const& settings)
{
    ReleaseTree();
    if (m_carving && !m_nodeBlocks)
        m_nodeBlocks = m_allocator->New<detail::NodeBlocks>(*m_allocator);
    if (m_nodeBlocks)
        m_nodeBlocks->BeginTree();
    m_declaration = nullptr;
    m_rootElement = nullptr;
    m_settings = settings;
    m_errorLine = 1;
    m_errorColumn = 1;
    m_lineCursor = text.Data();
    m_inputEnd = text.Data() + text.Size();
    m_nextLineEnd = FindLineEnd(m_lineCursor, m_inputEnd);
    m_currentLine = 1;
    m_depth = 0;
    m_blankTexts = 0;
    m_slottedElement = nullptr;

    StringView input = text;
    XmlResult const result = ParseDocument(input);
    if (result != XmlResult::Ok)
        RecordErrorPosition(text, input.Data());
    m_scratch = String(); // a long decoded text is not kept with the tree
    if (m_slottedElement)
    {
        m_attributeSlots = core::Array<usize>();
        m_slottedElement = nullptr;
    }
    return result;
}

// ---------------------------------------------------------------- helpers

bool XmlDocument::EndsLine(char8_t const* position, char8_t const* end)
{
    if (*position == u8'\n')
        return true;
    return *position == u8'\r' && (position + 1 == end || position[1] != u8'\n');
}

u32 XmlDocument::LineOf(char8_t const* position)
{
    if (!position || !m_lineCursor || position > m_inputEnd)
        return 0;
    if (m_lineCursor >= position)
        return m_currentLine;
    // Elements and attributes are many times more than lines: each call
    // compares with the next line end found ahead, and only passing it
    // searches again.
    while (m_nextLineEnd < position)
    {
        ++m_currentLine;
        m_nextLineEnd = FindLineEnd(m_nextLineEnd + 1, m_inputEnd);
    }
    m_lineCursor = position;
    return m_currentLine;
}

void XmlDocument::RecordErrorPosition(StringView input, char8_t const* position)
{
    char8_t const* begin = input.Data();
    char8_t const* end = begin + input.Size();
    if (!position || position < begin || position > end)
        position = end;
    u32 line = 1;
    u32 column = 1;
    for (char8_t const* p = begin; p < position; ++p)
    {
        char8_t const byte = *p;
        if (byte == u8'\n')
        {
            ++line;
            column = 1;
        }
        else if (byte == u8'\r')
        {
            if (p + 1 < end && p[1] == u8'\n')
            {
                ++column;
            }
            else
            {
                ++line;
                column = 1;
            }
        }
        else if ((byte & 0xC0) != 0x80)
        {
            ++column; // continuation bytes do not start a character
        }
    }
    m_errorLine = line;
    m_errorColumn = column;
}

void XmlDocument::Advance(StringView& view, usize count)
{
    Step(view, count);
}

void XmlDocument::SkipWhitespace(StringView& view)
{
    SkipBlanks(view);
}

bool XmlDocument::EqualsIgnoreCaseAscii(StringView a, StringView b)
{
    if (a.Size() != b.Size())
        return false;
    for (usize i = 0; i < a.Size(); ++i)
    {
        char8_t x = a.Data()[i];
        char8_t y = b.Data()[i];
        if (x >= 'A' && x <= 'Z')
            x = char8_t(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char8_t(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool XmlDocument::HasNonWhitespace(StringView view)
{
    return XmlLexer::GetWhitespaceLength(view) < view.Size();
}

// ---------------------------------------------------------------- document and prolog

XmlResult XmlDocument::ParseDocument(StringView& input)
{
    SkipBlanks(input);
    if (input.IsEmpty())
        return XmlResult::NoRootElement;
    if (input.Size() > 4 && StartsWith(input, "<?xml"))
    {
        if (XmlResult result = ParseDeclaration(input); result != XmlResult::Ok)
            return result;
        SkipBlanks(input);
    }
    if (XmlResult result = ParseMisc(input); result != XmlResult::Ok)
        return result;
    if (input.IsEmpty() || input[0] != u8'<')
        return XmlResult::NoRootElement;
    if (StartsWith(input, "</"))
        return XmlResult::UnexpectedClosingTag;
    if (XmlResult result = ParseElement(input, *this); result != XmlResult::Ok)
        return result;
    for (;;)
    {
        SkipBlanks(input);
        if (input.IsEmpty())
            return XmlResult::Ok;
        if (StartsWith(input, "<!--") || StartsWith(input, "<?"))
        {
            if (XmlResult result = ParseMiscItem(input, *this); result != XmlResult::Ok)
                return result;
            continue;
        }
        return input[0] == u8'<' ? XmlResult::MultipleRoots : XmlResult::ContentAfterRoot;
    }
}

XmlResult XmlDocument::ParseDeclaration(StringView& input)
{
    if (input.Size() < 5 || !StartsWith(input, "<?xml"))
        return XmlResult::InvalidDeclaration;
    Step(input, 5);
    SkipBlanks(input);

    XmlDeclaration* declaration = NewNode<XmlDeclaration>();
    FOUNDATION_ASSERT_MSG(declaration != nullptr, "XML node allocation failed");
    if (!declaration)
        return XmlResult::InvalidDeclaration;
    auto fail = [declaration](XmlResult result)
    {
        Destroy(declaration);
        return result;
    };

    String value;
    usize consumed = 0;
    // One "name = 'value'" part; `onError` is the code of any failure after the name.
    auto readPart = [&](XmlResult onError)
    {
        SkipBlanks(input);
        if (input.IsEmpty() || input[0] != u8'=')
            return onError;
        Step(input, 1);
        SkipBlanks(input);
        if (XmlLexer::ReadAttributeValue(input, consumed, value) != XmlResult::Ok)
            return onError;
        Step(input, consumed);
        SkipBlanks(input);
        return XmlResult::Ok;
    };

    if (!StartsWith(input, "version"))
        return fail(XmlResult::InvalidVersion);
    Step(input, 7);
    if (XmlResult result = readPart(XmlResult::InvalidVersion); result != XmlResult::Ok)
        return fail(result);
    PutText(declaration->m_version, value);

    if (input.Size() >= 8 && StartsWith(input, "encoding"))
    {
        Step(input, 8);
        if (XmlResult result = readPart(XmlResult::InvalidDeclaration); result != XmlResult::Ok)
            return fail(result);
        PutText(declaration->m_encoding, value);
    }
    if (input.Size() >= 10 && StartsWith(input, "standalone"))
    {
        Step(input, 10);
        if (XmlResult result = readPart(XmlResult::InvalidDeclaration); result != XmlResult::Ok)
            return fail(result);
        PutText(declaration->m_standalone, value);
    }
    if (!StartsWith(input, "?>"))
        return fail(XmlResult::InvalidDeclaration);
    Step(input, 2);
    AppendChild(declaration);
    return XmlResult::Ok;
}

XmlResult XmlDocument::ParseMisc(StringView& input)
{
    while (!input.IsEmpty())
    {
        if (!StartsWith(input, "<!--") && !StartsWith(input, "<?"))
            break;
        if (XmlResult result = ParseMiscItem(input, *this); result != XmlResult::Ok)
            return result;
        SkipBlanks(input);
    }
    return XmlResult::Ok;
}

XmlResult XmlDocument::ParseMiscItem(StringView& input, XmlNode& parent)
{
    if (StartsWith(input, "<!--"))
        return m_settings.ignoreComments ? SkipComment(input) : ParseComment(input, parent);
    if (StartsWith(input, "<?"))
        return m_settings.ignoreProcessingInstructions ? SkipProcessingInstruction(input)
                                                       : ParseProcessingInstruction(input, parent);
    return XmlResult::SyntaxError;
}

// ---------------------------------------------------------------- elements

// Inline: every parsed node passes here, and the link is a few stores.
[[gnu::always_inline]] inline void XmlDocument::AppendParsed(XmlNode& parent, XmlNode* child)
{
    // The document records its root and declaration.
    if (parent.m_type == XmlNodeType::Document)
    {
        parent.AppendChild(child);
        return;
    }
    // A parsed element and a new node of the same parse: the link at the
    // end, without the checks of a caller's append.
    child->m_parent = &parent;
    child->m_nextSibling = nullptr;
    if (XmlNode* const first = parent.m_firstChild)
    {
        XmlNode* const last = first->m_prevSibling;
        child->m_prevSibling = last;
        last->m_nextSibling = child;
        first->m_prevSibling = child;
    }
    else
    {
        child->m_prevSibling = child;
        parent.m_firstChild = child;
    }
    if (child->IsCarved())
        child->m_blocks->Tighten();
}

// An element was appended to `parent`; the document counts none.
void XmlDocument::CountParsedElement(XmlNode& parent)
{
    if (parent.m_type == XmlNodeType::Element)
        ++static_cast<XmlElement&>(parent).m_childElements;
}

// Inline: every parsed value and text passes here, and most fit the node.
template <usize Bytes>
[[gnu::always_inline]] inline void XmlDocument::PutText(BasicNodeText<Bytes>& text, StringView value)
{
    // `text` is a new node's, empty and inline.
    if (value.Size() <= BasicNodeText<Bytes>::kInlineCapacity)
    {
        // Values are mostly short: word moves, not a library call.
        text.AssignShortInline(value);
        return;
    }
    PutLongText(text, value);
}

template <usize Bytes>
[[gnu::noinline]] void XmlDocument::PutLongText(BasicNodeText<Bytes>& text, StringView value)
{
    usize const size = value.Size();
    if (!m_nodeBlocks || size > detail::NodeBlocks::kLargestCarvedText)
    {
        text.Assign(value);
        if (text.OwnsBlock())
            NoteOwnBlock();
        return;
    }
    auto* bytes = static_cast<char8_t*>(m_nodeBlocks->Carve(size + 1, 1));
    if (!bytes)
    {
        text.Assign(value);
        NoteOwnBlock();
        return;
    }
    std::memcpy(bytes, value.Data(), size);
    bytes[size] = 0;
    text.Borrow(bytes, size);
}

XmlResult XmlDocument::ReadValueInto(StringView input, usize& consumed, XmlAttribute& attribute)
{
    auto& value = attribute.m_value;
    // Most values hold no reference: their bytes go straight into the node.
    // One pass looks for the closing quote and both bytes that end the fast form.
    char8_t const* const data = input.Data();
    usize const size = input.Size();
    if (size >= 2 && (data[0] == u8'"' || data[0] == u8'\''))
    {
        char8_t const quote = data[0];
        usize const end = usize(FindAny(data + 1, data + size, quote, u8'&', u8'<') - data);
        if (end < size && data[end] == quote)
        {
            PutText(value, StringView(data + 1, end - 1));
            consumed = end + 1;
            return XmlResult::Ok;
        }
    }
    return ReadDecodedValueInto(input, consumed, attribute);
}

[[gnu::noinline]] XmlResult XmlDocument::ReadDecodedValueInto(StringView input, usize& consumed, XmlAttribute& attribute)
{
    auto& value = attribute.m_value;
    char8_t const* const data = input.Data();
    usize const size = input.Size();
    if (size >= 2 && (data[0] == u8'"' || data[0] == u8'\''))
    {
        // References, most of them named: the value ends at its quote unless
        // a '<' comes first, which the lexer reports.
        auto const* const close = static_cast<char8_t const*>(std::memchr(data + 1, data[0], size - 1));
        usize const length = close ? usize(close - data) - 1 : 0;
        char8_t decoded[kDecodedOnStack];
        usize written = 0;
        if (close && length <= kDecodedOnStack && !std::memchr(data + 1, u8'<', length) &&
            DecodeNamedReferences(data + 1, length, decoded, written))
        {
            PutText(value, StringView(decoded, written));
            consumed = length + 2;
            return XmlResult::Ok;
        }
    }
    if (XmlResult result = XmlLexer::ReadAttributeValue(input, consumed, m_scratch); result != XmlResult::Ok)
        return result;
    PutText(value, m_scratch);
    return XmlResult::Ok;
}

namespace
{

// Tags with fewer attributes compare a new name with each of theirs.
constexpr usize kSlottedAttributes = 16;

inline usize NameSlot(StringView name, usize mask)
{
    return usize(core::Fmix64(core::Fnv1a64(name.Data(), name.Size()))) & mask;
}

} // namespace

// Inline: every attribute after a tag's first passes here.
[[gnu::always_inline]] inline bool XmlDocument::RepeatsAttribute(XmlElement const& element, StringView name)
{
    if (element.m_attributes.Size() < kSlottedAttributes)
        return element.GetAttributeNode(name) != nullptr;
    return RepeatsSlottedAttribute(element, name);
}

// Comparing each name with all before it costs the square of their number: a
// file of one tag of a megabyte would take minutes. Past a few attributes the
// names go into a table by hash, entered as the tag grows.
[[gnu::noinline]] bool XmlDocument::RepeatsSlottedAttribute(XmlElement const& element, StringView name)
{
    auto const& attributes = element.m_attributes;
    usize const count = attributes.Size();
    if (m_slottedElement != &element || count * 2 > m_attributeSlots.Size())
    {
        // A new tag, or the table is half full: it starts again, with room
        // for twice the names so far.
        usize size = 64;
        while (size < count * 4)
            size *= 2;
        m_attributeSlots.Clear();
        m_attributeSlots.Resize(size, 0);
        m_slottedElement = &element;
        m_slottedAttributes = 0;
    }
    usize const mask = m_attributeSlots.Size() - 1;
    for (; m_slottedAttributes < count; ++m_slottedAttributes)
    {
        usize slot = NameSlot(attributes[m_slottedAttributes]->Name(), mask);
        while (m_attributeSlots[slot] != 0)
            slot = (slot + 1) & mask;
        m_attributeSlots[slot] = m_slottedAttributes + 1;
    }
    for (usize slot = NameSlot(name, mask); m_attributeSlots[slot] != 0; slot = (slot + 1) & mask)
        if (attributes[m_attributeSlots[slot] - 1]->Name() == name)
            return true;
    return false;
}

XmlResult XmlDocument::ParseElement(StringView& input, XmlNode& parent)
{
    if (input.IsEmpty() || input[0] != u8'<')
        return XmlResult::SyntaxError;
    u32 const line = LineOf(input.Data());
    Step(input, 1);
    bool hasColon;
    usize nameLength = NameLength(input, hasColon);
    if (nameLength == 0)
        return XmlResult::InvalidTagName;
    StringView const tagName(input.Data(), nameLength);
    Step(input, nameLength);

    // A short name without a prefix has no split to find: it is copied in.
    bool const plainName = !hasColon && nameLength <= decltype(XmlElement::m_tagName)::kInlineCapacity;
    XmlElement* element = plainName ? NewNode<XmlElement>() : NewNode<XmlElement>(tagName);
    FOUNDATION_ASSERT_MSG(element != nullptr, "XML node allocation failed");
    if (!element)
        return XmlResult::SyntaxError;
    if (plainName)
        element->m_tagName.AssignShortInline(tagName);
    if (element->m_tagName.OwnsBlock() || element->m_extras)
        NoteOwnBlock();
    element->SetLine(line);
    if (XmlResult result = ParseAttributes(input, *element); result != XmlResult::Ok)
    {
        Destroy(element);
        return result;
    }
    SkipBlanks(input);
    if (StartsWith(input, "/>"))
    {
        Step(input, 2);
        AppendParsed(parent, element);
        CountParsedElement(parent);
        return XmlResult::Ok;
    }
    Step(input, 1); // the '>' that ended the attribute list
    AppendParsed(parent, element);
    CountParsedElement(parent);

    if (m_depth >= kMaxNestingDepth)
        return XmlResult::NestingTooDeep;
    ++m_depth;
    XmlResult const content = ParseContent(input, *element);
    --m_depth;
    if (content != XmlResult::Ok)
        return content;

    if (input.Size() < 2 || !StartsWith(input, "</"))
        return XmlResult::UnclosedTag;
    Step(input, 2);
    // The end tag nearly always repeats the start tag's name: its bytes are
    // compared at once, and only a name that differs is read on its own.
    StringView const tagView = element->TagName();
    usize const tagLength = tagView.Size();
    if (input.Size() > tagLength && SameBytes(input.Data(), tagView.Data(), tagLength) &&
        !XmlLexer::sNameCharState[input.Data()[tagLength]])
    {
        Step(input, tagLength);
    }
    else
    {
        nameLength = NameLength(input);
        if (nameLength == 0)
            return XmlResult::InvalidTagName;
        StringView const endName(input.Data(), nameLength);
        Step(input, nameLength);
        if (!(endName == element->TagName()))
            return XmlResult::TagMismatch;
    }
    SkipBlanks(input);
    if (input.IsEmpty() || input[0] != u8'>')
        return XmlResult::UnclosedTag;
    Step(input, 1);
    return XmlResult::Ok;
}

XmlResult XmlDocument::ParseAttributes(StringView& input, XmlElement& element)
{
    for (;;)
    {
        SkipBlanks(input);
        if (input.IsEmpty())
            return XmlResult::UnexpectedEndOfFile;
        if (input[0] == u8'>' || StartsWith(input, "/>"))
            return XmlResult::Ok;
        u32 const line = LineOf(input.Data());
        bool hasColon;
        usize const nameLength = NameLength(input, hasColon);
        if (nameLength == 0)
            return XmlResult::InvalidAttributeName;
        StringView const name(input.Data(), nameLength);
        Step(input, nameLength);
        SkipBlanks(input);
        // The first attribute, which is most of them, has none to repeat.
        if (!element.m_attributes.IsEmpty() && RepeatsAttribute(element, name))
            return XmlResult::DuplicateAttribute;
        if (input.IsEmpty() || input[0] != u8'=')
            return XmlResult::MissingEquals;
        Step(input, 1);
        SkipBlanks(input);
        // The value is decoded straight into the new attribute: the name is
        // known to be new, so this is SetAttribute without the second lookup
        // and without an intermediate copy of the value.
        bool const plainName = !hasColon && nameLength <= decltype(XmlAttribute::m_name)::kInlineCapacity;
        XmlAttribute* attribute = plainName ? NewNode<XmlAttribute>() : NewNode<XmlAttribute>(name, StringView());
        FOUNDATION_ASSERT_MSG(attribute != nullptr, "Attribute allocation failed");
        if (!attribute)
            return XmlResult::SyntaxError;
        if (plainName)
            attribute->m_name.AssignShortInline(name);
        usize consumed = 0;
        if (XmlResult result = ReadValueInto(input, consumed, *attribute); result != XmlResult::Ok)
        {
            Destroy(attribute);
            return result;
        }
        Step(input, consumed);
        attribute->SetLine(line);
        attribute->m_ownerElement = &element;
        if (m_nodeBlocks && element.m_attributes.IsFull())
        {
            // The list grows in the blocks too.
            usize const capacity = element.m_attributes.Capacity() * 4;
            if (void* storage = m_nodeBlocks->Carve(capacity * sizeof(XmlAttribute*), alignof(XmlAttribute*)))
                element.m_attributes.Adopt(static_cast<XmlAttribute**>(storage), capacity);
        }
        // A new attribute of this parse, where the list has room.
        element.m_attributes.PushBack(attribute);
        if (m_nodeBlocks)
            m_nodeBlocks->Tighten();
        // Both forms of a namespace declaration start with "xmlns".
        if (nameLength >= 5 && std::memcmp(name.Data(), "xmlns", 5) == 0 && attribute->IsNamespaceDeclaration())
            element.DeclareNamespace(attribute->DeclaredPrefix(), attribute->DeclaredNamespaceUri());
        if (attribute->m_name.OwnsBlock() || attribute->m_value.OwnsBlock() || attribute->m_extras ||
            element.m_extras || element.m_attributes.OwnsBlock())
            NoteOwnBlock();
    }
}

XmlResult XmlDocument::ParseContent(StringView& input, XmlElement& element)
{
    for (;;)
    {
        if (input.IsEmpty())
            return XmlResult::UnexpectedEndOfFile;
        XmlResult result;
        if (input[0] != u8'<')
        {
            // Most runs of indented markup are the blanks before the next
            // tag, which make no node: they are passed over here, without
            // the call. Anything else is the text reader's.
            if (XmlLexer::IsWhitespace(input[0]))
            {
                char8_t const* const end = input.Data() + input.Size();
                char8_t const* const stop = SkipBlankBytes(input.Data(), end);
                if (stop != end && *stop == u8'<')
                {
                    StringView const after(stop, usize(end - stop));
                    if (DropsBlankRun(m_settings, after, element))
                    {
                        input = after;
                        continue;
                    }
                }
            }
            result = ParseTextContent(input, element);
        }
        else if (StartsWith(input, "</"))
            return XmlResult::Ok;
        else if (input.Size() > 8 && StartsWith(input, "<![CDATA["))
            result = ParseCData(input, element);
        else if (StartsWith(input, "<!--"))
            result = m_settings.ignoreComments ? SkipComment(input) : ParseComment(input, element);
        else if (StartsWith(input, "<?"))
            result = m_settings.ignoreProcessingInstructions ? SkipProcessingInstruction(input)
                                                             : ParseProcessingInstruction(input, element);
        else
            result = ParseElement(input, element);
        if (result != XmlResult::Ok)
            return result;
    }
}

// ---------------------------------------------------------------- character data

XmlResult XmlDocument::ParseTextContent(StringView& input, XmlNode& parent)
{
    // A run without references is its own decoded text: it is tested for
    // blanks and copied into the node directly, and most runs (the blanks
    // between elements) make no copy at all.
    char8_t const* const data = input.Data();
    char8_t const* const end = data + input.Size();
    // Most runs of indented markup are the layout blanks before the next
    // tag: one pass over them settles it.
    char8_t const* stop = SkipBlankBytes(data, end);
    bool const leadingOnly = stop == end || *stop == u8'<';
    if (!leadingOnly)
        stop = FindEither(stop, end, u8'<', u8'&');
    if (stop == end || *stop == u8'<')
    {
        usize const runLength = usize(stop - data);
        // Past the leading blanks the run holds a byte that is none.
        bool const blank = leadingOnly;
        Step(input, runLength);
        if (runLength == 0 || (blank && DropsBlankRun(m_settings, input, parent)))
            return XmlResult::Ok;
        XmlText* node = NewNode<XmlText>();
        FOUNDATION_ASSERT_MSG(node != nullptr, "XML node allocation failed");
        if (!node)
            return XmlResult::SyntaxError;
        PutText(node->m_text, StringView(data, runLength));
        node->SetBlank(blank);
        m_blankTexts += blank ? 1 : 0;
        AppendParsed(parent, node);
        return XmlResult::Ok;
    }
    return ParseDecodedTextContent(input, parent, stop);
}

// `reference` is the first '&' of the run.
[[gnu::noinline]] XmlResult XmlDocument::ParseDecodedTextContent(StringView& input, XmlNode& parent,
                                                                 char8_t const* reference)
{
    char8_t const* const data = input.Data();
    char8_t const* const end = data + input.Size();
    {
        // References, most of them named: the run ends at the next '<'. No
        // named reference decodes to a blank, so the text is not blank.
        auto const* const close =
            static_cast<char8_t const*>(std::memchr(reference, u8'<', usize(end - reference)));
        usize const runLength = usize((close ? close : end) - data);
        char8_t decoded[kDecodedOnStack];
        usize written = 0;
        if (runLength <= kDecodedOnStack && DecodeNamedReferences(data, runLength, decoded, written))
        {
            Step(input, runLength);
            XmlText* node = NewNode<XmlText>();
            FOUNDATION_ASSERT_MSG(node != nullptr, "XML node allocation failed");
            if (!node)
                return XmlResult::SyntaxError;
            PutText(node->m_text, StringView(decoded, written));
            node->SetBlank(false);
            AppendParsed(parent, node);
            return XmlResult::Ok;
        }
    }

    String& text = m_scratch;
    usize consumed = 0;
    if (XmlResult result = XmlLexer::ReadTextContent(input, consumed, text, StringView(u8"<", 1));
        result != XmlResult::Ok)
        return result;
    Step(input, consumed);
    if (text.IsEmpty())
        return XmlResult::Ok;
    bool const blank = !HasNonWhitespace(text);
    if (blank && !m_settings.preserveWhitespace)
        return XmlResult::Ok;
    XmlText* node = NewNode<XmlText>();
    FOUNDATION_ASSERT_MSG(node != nullptr, "XML node allocation failed");
    if (!node)
        return XmlResult::SyntaxError;
    PutText(node->m_text, text);
    node->SetBlank(blank);
    m_blankTexts += blank ? 1 : 0;
    AppendParsed(parent, node);
    return XmlResult::Ok;
}

XmlResult XmlDocument::ParseCData(StringView& input, XmlNode& parent)
{
    if (input.Size() < 9 || !StartsWith(input, "<![CDATA["))
        return XmlResult::MalformedCData;
    Step(input, 9);
    String data;
    usize consumed = 0;
    if (XmlResult result = XmlLexer::ReadCDataContent(input, consumed, data); result != XmlResult::Ok)
        return result;
    Step(input, consumed);
    XmlCData* node = NewNode<XmlCData>(StringView());
    FOUNDATION_ASSERT_MSG(node != nullptr, "XML node allocation failed");
    if (!node)
        return XmlResult::SyntaxError;
    PutText(node->m_data, data);
    AppendParsed(parent, node);
    return XmlResult::Ok;
}

XmlResult XmlDocument::ParseComment(StringView& input, XmlNode& parent)
{
    String text;
    if (XmlResult result = ReadComment(input, text); result != XmlResult::Ok)
        return result;
    XmlComment* node = NewNode<XmlComment>(StringView());
    FOUNDATION_ASSERT_MSG(node != nullptr, "XML node allocation failed");
    if (!node)
        return XmlResult::SyntaxError;
    PutText(node->m_text, text);
    AppendParsed(parent, node);
    return XmlResult::Ok;
}

XmlResult XmlDocument::SkipComment(StringView& input)
{
    String text;
    return ReadComment(input, text);
}

XmlResult XmlDocument::ParseProcessingInstruction(StringView& input, XmlNode& parent)
{
    String target;
    String data;
    usize consumed = 0;
    if (XmlResult result = ReadInstruction(input, target, data, consumed); result != XmlResult::Ok)
        return result;
    if (EqualsIgnoreCaseAscii(target, StringView(u8"xml", 3)))
        return XmlResult::MisplacedDeclaration;
    Step(input, consumed);
    XmlProcessingInstruction* node = NewNode<XmlProcessingInstruction>(target, data);
    FOUNDATION_ASSERT_MSG(node != nullptr, "XML node allocation failed");
    if (!node)
        return XmlResult::SyntaxError;
    if (node->m_target.OwnsBlock() || node->m_data.OwnsBlock())
        NoteOwnBlock();
    AppendParsed(parent, node);
    return XmlResult::Ok;
}

XmlResult XmlDocument::SkipProcessingInstruction(StringView& input)
{
    String target;
    String data;
    usize consumed = 0;
    if (XmlResult result = ReadInstruction(input, target, data, consumed); result != XmlResult::Ok)
        return result;
    Step(input, consumed);
    return XmlResult::Ok;
}

} // namespace foundation::xml
