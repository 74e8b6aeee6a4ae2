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
    // The read serializer's own document: nothing outside it ever holds one
    // of its nodes, so it may carve them from its blocks.
    friend class detail::XmlReadSerializerContext;

    // From now on nodes are carved from large blocks of the document's
    // allocator instead of taking one block each. Their memory goes back only
    // when the document is destroyed, so this is only for a document none of
    // whose nodes ever leaves it.
    void CarveNodesFromBlocks() { m_carving = true; }
    // A node of the document: its own block, or carved. Null on failure.
    template <class T, class... Args>
    T* NewNode(Args&&... args);
    template <class T, class... Args>
    T* MakeNode(Args&&... args);
    void* CarveNode(usize size);
    void FreeBlocks();
    // Destroys the tree; carved nodes that own no memory of their own are
    // not visited one by one.
    void ReleaseTree();

    void ForgetChild(XmlNode const* child);
    // An attribute value read straight into the attribute's text.
    XmlResult ReadValueInto(StringView input, usize& consumed, XmlAttribute& attribute);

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
    bool m_carving = false;
    // Whether a carved node may own a block besides its place (a long text,
    // a grown attribute list, namespace records): then destroying the tree
    // has to visit every node.
    bool m_carvedOwnBlocks = false;
    // The blocks carved nodes live in, each starting with the link to the
    // one made before it; the newest is carved from m_carveCursor on.
    void* m_blocks = nullptr;
    char* m_carveCursor = nullptr;
    char* m_carveEnd = nullptr;
};

template <class T, class... Args>
T* XmlDocument::NewNode(Args&&... args)
{
    if (!m_carving)
        return m_allocator->New<T>(*m_allocator, static_cast<Args&&>(args)...);
    void* memory = CarveNode(sizeof(T));
    if (!memory)
        return nullptr;
    T* node = core::Construct<T>(memory, *m_allocator, static_cast<Args&&>(args)...);
    node->m_flag |= kCarvedFlag;
    return node;
}

} // namespace foundation::xml
