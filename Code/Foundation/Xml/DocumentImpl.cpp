/*
 * Builds, frees, searches and writes out the node tree of an XML document. The tree hangs off the
 * document's child list, and two cached pointers, to the declaration and the root element, are set
 * on append and must be cleared whenever those nodes go. Searches and inner text start at the
 * cached root, so without one they find nothing and leave the output as it was. Nodes come either
 * from blocks of their own or from a shared block store, and releasing the tree has to tell the
 * two apart.
 */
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
    // A null root visits nothing. A visitor that returns true ends the whole walk.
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
        // Climbs until some ancestor has a next sibling, but never past the root, so the root's
        // own siblings stay out. With root(a(b), c), the walk goes from b up to a and on to c;
        // from c it climbs to the root and ends.
        while (node && node != root && !node->NextSibling())
            node = node->Parent();
        node = node && node != root ? node->NextSibling() : nullptr;
    }
}

} // namespace

// A parse carves on the default allocator: nobody can count its blocks. On
// another allocator every node takes a block of its own, as its owner may
// count them.
XmlDocument::XmlDocument(IAllocator& allocator)
    : XmlNode(allocator, XmlNodeType::Document), m_carving(&allocator == &core::DefaultAllocator())
{
}

XmlDocument::~XmlDocument()
{
    ReleaseTree();
    // Tested only after the release, which sets the pointer to null when it abandons the store to
    // nodes that outlive the document.
    if (m_nodeBlocks)
        m_allocator->Delete(m_nodeBlocks);
}

void XmlDocument::ReleaseTree()
{
    detail::NodeBlocks* const blocks = m_nodeBlocks;
    if (blocks && blocks->TreeIsAllThereIs())
    {
        // The child list is dropped without running any node destructor, so this path is valid
        // only while no node holds memory outside the blocks. NoteOwnBlock is how a parse rules it
        // out.
        m_firstChild = nullptr;
        ForgetChild(nullptr);
        blocks->Reset();
        return;
    }
    ClearChildren();
    if (!blocks)
        return;
    // Every carved node is gone, so the store can be kept and used again by the next parse.
    if (blocks->Live() == 0)
    {
        blocks->Reset();
        return;
    }
    // Nodes taken out of the tree still live in the blocks: the last of them
    // to go frees them, and the next parse starts a store of its own.
    blocks->Abandon();
    m_nodeBlocks = nullptr;
}

void XmlDocument::AppendChild(XmlNode* child)
{
    // Read before the base call links the child. A child that already had a parent leaves both
    // cached pointers unchanged.
    bool const unattached = child->Parent() == nullptr;
    XmlNode::AppendChild(child);
    if (!unattached)
        return;
    // A later declaration replaces the cached one, while the first element stays the root even if
    // more are appended.
    if (child->NodeType() == XmlNodeType::Declaration)
        m_declaration = static_cast<XmlDeclaration*>(child);
    else if (child->NodeType() == XmlNodeType::Element && !m_rootElement)
        m_rootElement = static_cast<XmlElement*>(child);
}

void XmlDocument::ForgetChild(XmlNode const* child)
{
    // Null stands for all children and clears both pointers.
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
    // A made node belongs to the caller until it is appended: one block of
    // its own, like a node the caller constructs.
    T* node = m_allocator->New<T>(*m_allocator, static_cast<Args&&>(args)...);
    FOUNDATION_ASSERT_MSG(node != nullptr, "XML node allocation failed");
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
    // The root is tested here so that it precedes its descendants in the results. An empty name
    // matches it whatever its tag. Matches are added to what the array already holds.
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
                       // An empty namespace or local name matches anything, so two empty arguments
                       // collect every element.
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
                       // Stops at the first match, so among duplicate ids the earliest in document
                       // order wins.
                       return found != nullptr;
                   });
    return found;
}

} // namespace foundation::xml
