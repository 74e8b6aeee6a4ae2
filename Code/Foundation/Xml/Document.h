#pragma once
// An XML document: the root of a node tree, its factories and searches, and
// the recursive-descent parser that fills it from UTF-8 text.

#include "Foundation/Xml/Lexer.h"
#include "Foundation/Xml/Nodes.h"

namespace foundation::xml
{

struct XmlWriteSettings;

namespace detail
{
class XmlReadSerializerContext;
}

struct XmlParseSettings
{
    // Keep text runs made only of blanks (by default they are dropped).
    bool preserveWhitespace = false;
    // Parse comments but make no nodes for them.
    bool ignoreComments = false;
    // Parse processing instructions but make no nodes for them; this also
    // skips the check that refuses the target "xml" after the start.
    bool ignoreProcessingInstructions = false;
    // Kept for the layout of the settings; no parsing step reads it.
    bool reserved = true;
    // With preserveWhitespace: a blank run that cannot survive as content
    // makes no node at all: one before a child element, and one before the
    // end tag of an element that already has an element child. What is left
    // is what dropping blank text from elements with element children
    // afterwards would leave, without making and freeing the other nodes.
    bool skipLayoutWhitespace = false;

    static XmlParseSettings Default() { return XmlParseSettings(); }
};

class XmlDocument final : public XmlNode
{
public:
    explicit XmlDocument(IAllocator& allocator);
    ~XmlDocument() override;

    void AppendChild(XmlNode* child) override;
    void GetInnerText(String& out) const override;
    void GetOuterXml(String& out) const override;

    XmlDeclaration* Declaration() const { return m_declaration; }
    XmlElement* RootElement() const { return m_rootElement; }

    XmlElement* CreateElement(StringView tagName);
    XmlElement* CreateElement(StringView prefix, StringView localName, StringView namespaceUri);
    XmlAttribute* CreateAttribute(StringView name);
    XmlAttribute* CreateAttribute(StringView prefix, StringView localName, StringView namespaceUri);
    XmlText* CreateTextNode(StringView text);
    XmlCData* CreateCDataSection(StringView data);
    XmlComment* CreateComment(StringView text);
    XmlProcessingInstruction* CreateProcessingInstruction(StringView target, StringView data);

    void GetElementsByTagName(StringView name, core::Array<XmlElement*>& out) const;
    void GetElementsByTagNameNS(StringView namespaceUri, StringView localName, core::Array<XmlElement*>& out) const;
    XmlElement* GetElementById(StringView id) const;

    void WriteTo(String& output) const;
    void WriteTo(String& output, XmlWriteSettings const& settings) const;

    // Parsing starts from an empty tree. After a failure the tree holds what
    // was built before the error and ErrorLine/ErrorColumn say where it stopped.
    XmlResult Parse(StringView text);
    XmlResult Parse(StringView text, XmlParseSettings const& settings);
    u32 ErrorLine() const { return m_errorLine; }
    u32 ErrorColumn() const { return m_errorColumn; }
    // The blank text nodes the last Parse made (with preserveWhitespace):
    // with none, a pass that drops layout blanks has nothing to look for.
    usize BlankTextsParsed() const { return m_blankTexts; }

    // The single steps: each advances `input` past what it consumed.
    XmlResult ParseDocument(StringView& input);
    XmlResult ParseDeclaration(StringView& input);
    XmlResult ParseMisc(StringView& input);
    XmlResult ParseMiscItem(StringView& input, XmlNode& parent);
    XmlResult ParseElement(StringView& input, XmlNode& parent);
    XmlResult ParseAttributes(StringView& input, XmlElement& element);
    XmlResult ParseContent(StringView& input, XmlElement& element);
    XmlResult ParseTextContent(StringView& input, XmlNode& parent);
    XmlResult ParseCData(StringView& input, XmlNode& parent);
    XmlResult ParseComment(StringView& input, XmlNode& parent);
    XmlResult SkipComment(StringView& input);
    XmlResult ParseProcessingInstruction(StringView& input, XmlNode& parent);
    XmlResult SkipProcessingInstruction(StringView& input);

    u32 LineOf(char8_t const* position);
    void RecordErrorPosition(StringView input, char8_t const* position);
    static bool EndsLine(char8_t const* position, char8_t const* end);
    static void Advance(StringView& view, usize count);
    static void SkipWhitespace(StringView& view);
    static bool EqualsIgnoreCaseAscii(StringView a, StringView b);
    static bool HasNonWhitespace(StringView view);

    // The nesting limit of element content; the root is level 1.
    static constexpr core::i32 kMaxNestingDepth = 512;

private:
    friend class XmlNode;
    // Which has its own document carve whatever its allocator is.
    friend class detail::XmlReadSerializerContext;

    // Parses carve their nodes from large blocks of the document's allocator
    // instead of taking one block each, even when the allocator is not the
    // default one (whose blocks nobody counts, so it always carves).
    void CarveNodesFromBlocks() { m_carving = true; }
    // A node of the document: its own block, or carved. Null on failure.
    template <class T, class... Args>
    T* NewNode(Args&&... args);
    template <class T, class... Args>
    T* MakeNode(Args&&... args);
    // A parsed text: a long one goes into the blocks too.
    template <usize Bytes>
    void PutText(BasicNodeText<Bytes>& text, StringView value);
    // PutText of a text too long for the node.
    template <usize Bytes>
    void PutLongText(BasicNodeText<Bytes>& text, StringView value);
    // The parse put something into the tree that its blocks do not hold.
    void NoteOwnBlock()
    {
        if (m_nodeBlocks)
            m_nodeBlocks->Spoil();
    }
    // Appends a node this parse made to a node it made or to the document.
    void AppendParsed(XmlNode& parent, XmlNode* child);
    void CountParsedElement(XmlNode& parent);
    // Destroys the tree; one that is all carved and holds nothing else goes
    // with its blocks, without visiting each node.
    void ReleaseTree();

    void ForgetChild(XmlNode const* child);
    // An attribute value read straight into the attribute's text.
    XmlResult ReadValueInto(StringView input, usize& consumed, XmlAttribute& attribute);
    // The forms of a value and of a text run with references, or that the
    // lexer reads: apart, so that the plain forms keep small frames.
    XmlResult ReadDecodedValueInto(StringView input, usize& consumed, XmlAttribute& attribute);
    XmlResult ParseDecodedTextContent(StringView& input, XmlNode& parent, char8_t const* reference);
    // Whether the start tag being parsed already holds an attribute `name`.
    bool RepeatsAttribute(XmlElement const& element, StringView name);
    bool RepeatsSlottedAttribute(XmlElement const& element, StringView name);

    XmlDeclaration* m_declaration = nullptr;
    XmlElement* m_rootElement = nullptr;

    XmlParseSettings m_settings;
    u32 m_errorLine = 1;
    u32 m_errorColumn = 1;
    char8_t const* m_lineCursor = nullptr;
    char8_t const* m_inputEnd = nullptr;
    // The first line end at or after m_lineCursor, or m_inputEnd.
    char8_t const* m_nextLineEnd = nullptr;
    u32 m_currentLine = 1;
    core::i32 m_depth = 0;
    usize m_blankTexts = 0;
    // Decoded text and values with references, reused by every node of a parse.
    String m_scratch;
    // The names of a start tag of many attributes, by hash: slots of an
    // attribute's index + 1 (0 is free), a power of two of them, for the tag
    // `m_slottedElement`, whose first `m_slottedAttributes` are entered.
    core::Array<usize> m_attributeSlots;
    XmlElement const* m_slottedElement = nullptr;
    usize m_slottedAttributes = 0;
    bool m_carving = false;
    // Made by the first parse that carves.
    detail::NodeBlocks* m_nodeBlocks = nullptr;
};

// Inline: the parser makes every node here, and carving is a few stores.
template <class T, class... Args>
[[gnu::always_inline]] inline T* XmlDocument::NewNode(Args&&... args)
{
    if (!m_nodeBlocks)
        return m_allocator->New<T>(*m_allocator, static_cast<Args&&>(args)...);
    void* memory = m_nodeBlocks->Carve(sizeof(T), alignof(T));
    if (!memory)
        return nullptr;
    T* node = core::Construct<T>(memory, *m_allocator, static_cast<Args&&>(args)...);
    node->m_flag |= kCarvedFlag;
    node->m_blocks = m_nodeBlocks;
    m_nodeBlocks->CountIn();
    return node;
}

} // namespace foundation::xml
