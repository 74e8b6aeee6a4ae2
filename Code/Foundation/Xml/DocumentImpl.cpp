#include "Foundation/Core/Debug.h"
#include "Foundation/Xml/Document.h"
#include "Foundation/Xml/Writer.h"

#include <cstring>

namespace foundation::xml
{

namespace
{

// Pre-order walk from the root, the root included, without recursion.
template <class Visit>
void ForEachElement(XmlElement* root, Visit&& visit)
{
    XmlNode* node = root;
    while (node)
    {
        if (node->NodeType() == XmlNodeType::Element && visit(static_cast<XmlElement*>(node)))
            return;
        if (node->FirstChild())
        {
            node = node->FirstChild();
            continue;
        }
        while (node && node != root && !node->NextSibling())
            node = node->Parent();
        node = node && node != root ? node->NextSibling() : nullptr;
    }
}

} // namespace

XmlDocument::XmlDocument(IAllocator& allocator) : XmlNode(allocator, XmlNodeType::Document) {}

XmlDocument::~XmlDocument()
{
    ReleaseTree();
}

void XmlDocument::ReleaseTree()
{
    if (m_carving && !m_carvedOwnBlocks)
    {
        // Every node is carved and owns nothing else: the blocks are all.
        m_firstChild = nullptr;
        ForgetChild(nullptr);
    }
    else
    {
        ClearChildren();
    }
    FreeBlocks();
    m_carvedOwnBlocks = false;
}

namespace
{

// Big enough that a block is one call to the allocator per thousand or so
// nodes, small enough that a short document does not hold much it never uses.
constexpr usize kNodeBlockSize = usize(256) << 10;
// The link to the previous block, in front of the nodes.
constexpr usize kNodeBlockHeader = 16;

} // namespace

void* XmlDocument::CarveNode(usize size)
{
    usize const rounded = (size + 15) & ~usize(15);
    if (usize(m_carveEnd - m_carveCursor) < rounded || m_carveCursor == nullptr)
    {
        auto* block = static_cast<char*>(m_allocator->Allocate(kNodeBlockSize, 16));
        FOUNDATION_ASSERT_MSG(block != nullptr, "XML node block allocation failed");
        if (!block)
            return nullptr;
        std::memcpy(block, &m_blocks, sizeof(m_blocks));
        m_blocks = block;
        m_carveCursor = block + kNodeBlockHeader;
        m_carveEnd = block + kNodeBlockSize;
    }
    void* const memory = m_carveCursor;
    m_carveCursor += rounded;
    return memory;
}

void XmlDocument::FreeBlocks()
{
    while (m_blocks)
    {
        void* previous;
        std::memcpy(&previous, m_blocks, sizeof(previous));
        m_allocator->Free(m_blocks);
        m_blocks = previous;
    }
    m_carveCursor = nullptr;
    m_carveEnd = nullptr;
}

void XmlDocument::AppendChild(XmlNode* child)
{
    bool const unattached = child->Parent() == nullptr;
    XmlNode::AppendChild(child);
    if (!unattached)
        return;
    if (child->NodeType() == XmlNodeType::Declaration)
        m_declaration = static_cast<XmlDeclaration*>(child);
    else if (child->NodeType() == XmlNodeType::Element && !m_rootElement)
        m_rootElement = static_cast<XmlElement*>(child);
}

void XmlDocument::ForgetChild(XmlNode const* child)
{
    if (!child || child == m_declaration)
        m_declaration = nullptr;
    if (!child || child == m_rootElement)
        m_rootElement = nullptr;
}

void XmlDocument::GetInnerText(String& out) const
{
    if (m_rootElement)
        m_rootElement->GetInnerText(out);
}

void XmlDocument::GetOuterXml(String& out) const
{
    WriteTo(out);
}

void XmlDocument::WriteTo(String& output) const
{
    WriteTo(output, XmlWriteSettings::Default());
}

void XmlDocument::WriteTo(String& output, XmlWriteSettings const& settings) const
{
    XmlWriter writer(output, settings);
    writer.WriteDocument(*this);
}

template <class T, class... Args>
T* XmlDocument::MakeNode(Args&&... args)
{
    T* node = NewNode<T>(static_cast<Args&&>(args)...);
    FOUNDATION_ASSERT_MSG(node != nullptr, "XML node allocation failed");
    // What a caller does with a made node is not known here.
    m_carvedOwnBlocks |= m_carving;
    return node;
}

XmlElement* XmlDocument::CreateElement(StringView tagName)
{
    return MakeNode<XmlElement>(tagName);
}

XmlElement* XmlDocument::CreateElement(StringView prefix, StringView localName, StringView namespaceUri)
{
    return MakeNode<XmlElement>(prefix, localName, namespaceUri);
}

XmlAttribute* XmlDocument::CreateAttribute(StringView name)
{
    return MakeNode<XmlAttribute>(name, StringView());
}

XmlAttribute* XmlDocument::CreateAttribute(StringView prefix, StringView localName, StringView namespaceUri)
{
    return MakeNode<XmlAttribute>(prefix, localName, namespaceUri, StringView());
}

XmlText* XmlDocument::CreateTextNode(StringView text)
{
    return MakeNode<XmlText>(text);
}

XmlCData* XmlDocument::CreateCDataSection(StringView data)
{
    return MakeNode<XmlCData>(data);
}

XmlComment* XmlDocument::CreateComment(StringView text)
{
    return MakeNode<XmlComment>(text);
}

XmlProcessingInstruction* XmlDocument::CreateProcessingInstruction(StringView target, StringView data)
{
    return MakeNode<XmlProcessingInstruction>(target, data);
}

void XmlDocument::GetElementsByTagName(StringView name, core::Array<XmlElement*>& out) const
{
    if (!m_rootElement)
        return;
    if (name.IsEmpty() || m_rootElement->TagName() == name)
        out.PushBack(m_rootElement);
    m_rootElement->GetDescendantElements(name, out);
}

void XmlDocument::GetElementsByTagNameNS(StringView namespaceUri, StringView localName,
                                         core::Array<XmlElement*>& out) const
{
    ForEachElement(m_rootElement,
                   [&](XmlElement* element)
                   {
                       if ((namespaceUri.IsEmpty() || element->NamespaceUri() == namespaceUri) &&
                           (localName.IsEmpty() || element->LocalName() == localName))
                           out.PushBack(element);
                       return false;
                   });
}

XmlElement* XmlDocument::GetElementById(StringView id) const
{
    XmlElement* found = nullptr;
    ForEachElement(m_rootElement,
                   [&](XmlElement* element)
                   {
                       if (element->GetAttribute(StringView(u8"id", 2)) == id)
                           found = element;
                       return found != nullptr;
                   });
    return found;
}

} // namespace foundation::xml
