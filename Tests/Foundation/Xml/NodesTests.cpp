/*
 * Exercises the XML node tree through its public calls: editing children and attributes, names and
 * namespaces, lookups, text content, printing and destruction. The fixture gives each test a fresh
 * document on the default allocator, while tests that follow memory add counting allocators and
 * expect nothing live once the documents and elements are gone. Small helpers turn a node's
 * children or its outer XML into plain strings, so that one assertion compares a whole state.
 * Ownership runs through it all: a detached node belongs to the caller until it is attached again
 * or passed to XmlNode::Destroy.
 */
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/Xml/Xml.h"
#include "Foundation/Xml/XmlTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::xml
{
namespace
{

using testing::Str;
using testing::V;

using core::testing::ScopedAssertCapture;

std::string Outer(XmlNode const& node)
{
    String out;
    node.GetOuterXml(out);
    return Str(out);
}

// Joins the children's tags with commas from first to last, and writes "#" for a child that is not
// an element: a, a text and b give "a,#,b". No children give an empty string.
std::string ChildTags(XmlNode const& parent)
{
    std::string tags;
    for (XmlNode* child : ChildRange(parent.FirstChild()))
    {
        if (!tags.empty())
            tags += ",";
        tags += child->NodeType() == XmlNodeType::Element ? Str(static_cast<XmlElement*>(child)->TagName()) : "#";
    }
    return tags;
}

// The children's tags gathered from the last child back, in document order,
// so that it equals ChildTags only when both directions of the list agree.
std::string ChildTagsBackwards(XmlNode const& parent)
{
    std::vector<std::string> tags;
    // Unlike ChildTags, this casts without looking at the node type, so the parent must hold
    // elements only.
    for (XmlNode* child = parent.LastChild(); child; child = child->PrevSibling())
        tags.push_back(Str(static_cast<XmlElement*>(child)->TagName()));
    std::string joined;
    // Children a, b, c were gathered as c, b, a; reading that in reverse gives "a,b,c" again.
    for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag)
        joined += (joined.empty() ? "" : ",") + *tag;
    return joined;
}

class XmlNodes : public ::testing::Test
{
protected:
    // Nodes still attached at the end of a test go with this document. A test that detaches one
    // must attach it again or destroy it.
    XmlDocument m_document{core::DefaultAllocator()};
};

TEST_F(XmlNodes, InsertsRelativeToSiblingsAndNullReferences)
{
    XmlElement* root = m_document.CreateElement(V("r"));
    m_document.AppendChild(root);
    XmlElement* b = m_document.CreateElement(V("b"));
    root->AppendChild(b);
    root->InsertBefore(m_document.CreateElement(V("a")), b);
    root->InsertAfter(m_document.CreateElement(V("c")), b);
    root->InsertBefore(m_document.CreateElement(V("z")), nullptr);    // appends
    root->InsertAfter(m_document.CreateElement(V("first")), nullptr); // prepends
    // b was there first, a and c went to either side of it, then z to the end and "first" to the
    // front.
    EXPECT_EQ(ChildTags(*root), "first,a,b,c,z");
    EXPECT_EQ(root->ChildCount(), 5u);
    EXPECT_EQ(static_cast<XmlElement*>(root->LastChild())->TagName(), V("z"));
    EXPECT_EQ(b->PrevSibling()->NextSibling(), b);

    // Removal must clear the parent and both sibling links, since a stale one would lead back into
    // a list that the node has left.
    root->RemoveChild(b);
    EXPECT_EQ(ChildTags(*root), "first,a,c,z");
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(b->NextSibling(), nullptr);
    EXPECT_EQ(b->PrevSibling(), nullptr);
    root->PrependChild(b);
    EXPECT_EQ(ChildTags(*root), "b,first,a,c,z");
    // The owner document follows the attachment, not the creation: b has one while it is in the
    // tree and null once it is out, although m_document made it.
    EXPECT_EQ(b->OwnerDocument(), &m_document);
    b->RemoveFromParent();
    EXPECT_EQ(b->OwnerDocument(), nullptr);
    XmlNode::Destroy(b);
}

TEST_F(XmlNodes, ReportsTreeMisuseAndLeavesTheTreeIntact)
{
    XmlElement* root = m_document.CreateElement(V("r"));
    m_document.AppendChild(root);
    XmlElement* child = m_document.CreateElement(V("c"));
    root->AppendChild(child);
    // Stays unattached throughout, so it can play the stranger in the cases below and has to be
    // destroyed by hand at the end.
    XmlElement* other = m_document.CreateElement(V("o"));

    struct Case
    {
        char const* what;
        // A plain function pointer, so the lambdas below cannot capture and are handed the three
        // nodes instead.
        void (*misuse)(XmlElement* root, XmlElement* child, XmlElement* other);
        char const* expression;
        char const* message;
    };
    Case const cases[] = {
        {"append attached", [](XmlElement* r, XmlElement* c, XmlElement*) { r->AppendChild(c); },
         "child->m_parent == nullptr", "Node already has a parent"},
        {"prepend attached", [](XmlElement* r, XmlElement* c, XmlElement*) { r->PrependChild(c); },
         "child->m_parent == nullptr", "Node already has a parent"},
        {"insert before stranger", [](XmlElement* r, XmlElement*, XmlElement* o) { r->InsertBefore(o, o); },
         "refChild->m_parent == this", "Reference child is not a child of this node"},
        {"insert attached", [](XmlElement* r, XmlElement* c, XmlElement*) { r->InsertAfter(c, c); },
         "newChild->m_parent == nullptr", "New node already has a parent"},
        {"remove stranger", [](XmlElement* r, XmlElement*, XmlElement* o) { r->RemoveChild(o); },
         "child->m_parent == this", "Node is not a child of this node"},
    };
    for (Case const& c : cases)
    {
        // A new capture for each case keeps the count at one. While it is in place, a failed
        // assertion is recorded and the call returns, which lets the test look at the tree
        // afterwards.
        ScopedAssertCapture capture;
        c.misuse(root, child, other);
        EXPECT_EQ(capture.Count(), 1) << c.what;
        EXPECT_EQ(capture.Last().expression, c.expression) << c.what;
        EXPECT_EQ(capture.Last().message, c.message) << c.what;
        // The assertion must be raised by the node code itself, as the path it reports shows.
        EXPECT_NE(capture.Last().file.find("Code/Foundation/Xml/Nodes"), std::string::npos) << c.what;
        // The refused call must have changed nothing: root still has its one child and the
        // stranger still has no parent.
        EXPECT_EQ(ChildTags(*root), "c") << c.what;
        EXPECT_EQ(other->Parent(), nullptr) << c.what;
    }
    root->RemoveChild(child);
    root->AppendChild(child); // detached first, so this is fine
    EXPECT_EQ(ChildTags(*root), "c");
    XmlNode::Destroy(other);
}

TEST_F(XmlNodes, MovedNodeIsFreedWithTheAllocatorThatMadeIt)
{
    // Both allocators are declared outside the documents, because memory from the first one comes
    // back only when the second document is destroyed.
    core::testing::CountingAllocator firstAllocator;
    core::testing::CountingAllocator secondAllocator;
    {
        XmlDocument second(secondAllocator);
        second.AppendChild(second.CreateElement(V("root")));
        {
            XmlDocument first(firstAllocator);
            XmlElement* moved = first.CreateElement(V("moved"));
            moved->SetAttribute(V("a"), V("1"));
            moved->AppendChild(first.CreateTextNode(V("text")));
            first.AppendChild(moved);
            // Detached before the move, since AppendChild refuses a node that still has a parent.
            // The attribute and the text travel along with their element.
            moved->RemoveFromParent();
            second.RootElement()->AppendChild(moved);
        }
        EXPECT_GT(firstAllocator.live, 0); // still held by the second document
    }
    EXPECT_EQ(firstAllocator.live, 0);
    EXPECT_EQ(secondAllocator.live, 0);
}

TEST_F(XmlNodes, DocumentRecordsFirstAppendedElementAndLastDeclaration)
{
    XmlElement* prepended = m_document.CreateElement(V("p"));
    // Prepending does not record a root, so RootElement stays null although the document now has
    // an element.
    m_document.PrependChild(prepended);
    EXPECT_EQ(m_document.RootElement(), nullptr);
    // The first element to be appended becomes the root, and b, appended after it, does not take
    // its place.
    XmlElement* first = m_document.CreateElement(V("a"));
    m_document.AppendChild(first);
    m_document.AppendChild(m_document.CreateElement(V("b")));
    EXPECT_EQ(m_document.RootElement(), first);

    // Each declaration is made by the allocator that it is also given, because a node is freed
    // through the allocator it carries.
    auto* one = core::DefaultAllocator().New<XmlDeclaration>(core::DefaultAllocator());
    auto* two = core::DefaultAllocator().New<XmlDeclaration>(core::DefaultAllocator(), V("1.1"), V(""), V("yes"));
    m_document.AppendChild(one);
    // For declarations the last one appended counts, the opposite of the rule for the root
    // element.
    m_document.AppendChild(two);
    EXPECT_EQ(m_document.Declaration(), two);

    // Taking the recorded nodes away must not leave the records dangling.
    first->RemoveFromParent();
    // The record becomes null rather than moving on to b or p, which are both still in the
    // document.
    EXPECT_EQ(m_document.RootElement(), nullptr);
    XmlNode::Destroy(first);
    m_document.ClearChildren();
    EXPECT_EQ(m_document.Declaration(), nullptr);
}

TEST_F(XmlNodes, TextWhitespaceFlagFollowsEveryChange)
{
    XmlText text(core::DefaultAllocator());
    // A text without characters counts as whitespace, so the flag starts out true.
    EXPECT_TRUE(text.IsWhitespace());
    text.AppendText(V(" \t\r\n"));
    EXPECT_TRUE(text.IsWhitespace());
    // One other character is enough to turn the flag off for the whole text, blanks before it
    // included.
    text.AppendText(V("a"));
    EXPECT_FALSE(text.IsWhitespace());
    // Clear has to bring the flag back with the empty text, or it would still tell of the "a" that
    // is gone.
    text.Clear();
    EXPECT_TRUE(text.IsWhitespace());
    text.SetText(V("\v"));
    EXPECT_FALSE(text.IsWhitespace()); // only the four XML blanks count
    XmlText constructed(core::DefaultAllocator(), V("x"));
    EXPECT_FALSE(constructed.IsWhitespace());
}

TEST_F(XmlNodes, SplitsQualifiedNamesAtTheFirstColon)
{
    struct Case
    {
        char const* name;
        char const* prefix;
        char const* local;
    };
    // "a:b:c" splits into "a" and "b:c", because later colons belong to the local name. A colon at
    // either end leaves that side empty, and a name without one is all local name.
    Case const cases[] = {
        {"a:b:c", "a", "b:c"}, {":x", "", "x"}, {"x:", "x", ""}, {"plain", "", "plain"}, {"", "", ""},
    };
    for (Case const& c : cases)
    {
        XmlElement element(core::DefaultAllocator(), V(c.name));
        EXPECT_EQ(Str(element.TagName()), c.name);
        EXPECT_EQ(Str(element.Prefix()), c.prefix) << c.name;
        EXPECT_EQ(Str(element.LocalName()), c.local) << c.name;
        // Attributes must split their names by the same rule as elements.
        XmlAttribute attribute(core::DefaultAllocator(), V(c.name), V("v"));
        EXPECT_EQ(Str(attribute.Prefix()), c.prefix) << c.name;
        EXPECT_EQ(Str(attribute.LocalName()), c.local) << c.name;
    }
    XmlElement element(core::DefaultAllocator(), V("p"), V("local"), V("urn:u"));
    EXPECT_EQ(Str(element.TagName()), "p:local");
    // The argument points into the very text that is being replaced, so it has to be read before
    // that text is overwritten. SetTagName also leaves the namespace URI alone, whereas
    // SetQualifiedName further down replaces it with the empty one it is given.
    element.SetTagName(element.LocalName()); // a view of its own text
    EXPECT_EQ(Str(element.TagName()), "local");
    EXPECT_EQ(Str(element.Prefix()), "");
    EXPECT_EQ(Str(element.NamespaceUri()), "urn:u");
    element.SetQualifiedName(V(""), V("bare"), V(""));
    EXPECT_EQ(Str(element.TagName()), "bare");
    EXPECT_EQ(Str(element.NamespaceUri()), "");
}

TEST_F(XmlNodes, JoinedNamesKeepTheirPartsAsGiven)
{
    // A local name with a colon and no prefix is not split again.
    XmlElement element(core::DefaultAllocator(), V(""), V("a:b"), V(""));
    // Splitting at the first colon would have given the prefix "a". The empty prefix that was
    // passed in wins instead.
    EXPECT_EQ(Str(element.TagName()), "a:b");
    EXPECT_EQ(Str(element.Prefix()), "");
    EXPECT_EQ(Str(element.LocalName()), "a:b");
    // The parts join to "p:x:y", and the split stays where they met, after "p".
    XmlAttribute attribute(core::DefaultAllocator(), V("p"), V("x:y"), V("urn:a"), V("v"));
    EXPECT_EQ(Str(attribute.Name()), "p:x:y");
    EXPECT_EQ(Str(attribute.Prefix()), "p");
    EXPECT_EQ(Str(attribute.LocalName()), "x:y");
    EXPECT_EQ(Str(attribute.NamespaceUri()), "urn:a");
    // Parts that view the name itself.
    attribute.SetQualifiedName(attribute.LocalName(), attribute.Prefix(), attribute.Name());
    // The name was "p:x:y", so the call received "x:y", "p" and "p:x:y", all of them views of the
    // old text. Joined, they give "x:y:p" with a prefix that itself holds a colon, so the split
    // cannot be found again by searching for the first one.
    EXPECT_EQ(Str(attribute.Name()), "x:y:p");
    EXPECT_EQ(Str(attribute.Prefix()), "x:y");
    EXPECT_EQ(Str(attribute.LocalName()), "p");
    EXPECT_EQ(Str(attribute.NamespaceUri()), "p:x:y");
    // Now the URI is the argument that views what is being replaced, and it must come through
    // unchanged.
    attribute.SetQualifiedName(V("q"), V("l"), attribute.NamespaceUri());
    EXPECT_EQ(Str(attribute.NamespaceUri()), "p:x:y");
    attribute.SetName(V("plain"));
    EXPECT_EQ(Str(attribute.NamespaceUri()), "p:x:y"); // SetName leaves the URI
    element.SetQualifiedName(V("n"), V("m"), V("urn:e"));
    EXPECT_EQ(Str(element.NamespaceUri()), "urn:e");
    // An empty URI is not ignored: it clears the one set just before.
    element.SetQualifiedName(V("n"), V("m"), V(""));
    EXPECT_EQ(Str(element.NamespaceUri()), "");
}

TEST_F(XmlNodes, NamespaceUrisAndTablesComeFromTheDefaultAllocator)
{
    // Made only when set, but never from the node's own allocator.
    core::testing::CountingAllocator allocator;
    {
        // The URIs are too long for inline storage and need buffers of their own, which would show
        // in this allocator's count if they came from it.
        XmlDocument document(allocator);
        XmlElement* element =
            document.CreateElement(V("p"), V("e"), V("urn:a namespace longer than the inline storage"));
        document.AppendChild(element);
        element->SetAttributeNS(V("urn:another namespace longer than the inline storage"), V("q:a"), V("v"));
        element->SetAttribute(V("xmlns:r"), V("urn:r"));
        // Binds the prefix without adding an attribute, so the two attributes counted below are
        // q:a and xmlns:r.
        element->DeclareNamespace(V("s"), V("urn:s"));
        EXPECT_EQ(allocator.live, 3); // the element and its two attributes
        EXPECT_EQ(Str(element->ResolveNamespacePrefix(V("s"))), "urn:s");
        // Frees both attributes, leaving just the element, and also drops the binding that xmlns:r
        // had made.
        element->ClearAttributes();
        EXPECT_EQ(allocator.live, 1);
        EXPECT_EQ(Str(element->ResolveNamespacePrefix(V("r"))), "");
    }
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(XmlNodes, AttributeOperationsKeepOrderAndReplaceInPlace)
{
    XmlElement element(core::DefaultAllocator(), V("e"));
    element.SetAttribute(V("a"), V("1"));
    element.SetAttribute(V("p:b"), V("2"));
    // The name exists already, so the value changes in place: the count stays at two and "a" keeps
    // index 0.
    element.SetAttribute(V("a"), V("3"));
    ASSERT_EQ(element.AttributeCount(), 2u);
    EXPECT_EQ(Str(element.Attributes()[0]->Value()), "3");
    EXPECT_EQ(element.Attributes()[0]->OwnerElement(), &element);
    EXPECT_EQ(Str(element.GetAttribute(V("missing"))), "");
    EXPECT_EQ(element.GetAttributeNode(V("missing")), nullptr);
    // The parser resolves no namespaces, so an empty URI finds by local name.
    EXPECT_EQ(Str(element.GetAttributeNS(V(""), V("b"))), "2");

    // p:b has the same local name but no URI, so this adds a third attribute instead of changing
    // that one.
    element.SetAttributeNS(V("urn:x"), V("q:b"), V("4"));
    element.SetAttributeNS(V("urn:x"), V("other:b"), V("5")); // same URI and local name: value only
    ASSERT_EQ(element.AttributeCount(), 3u);
    EXPECT_EQ(Str(element.Attributes()[2]->Name()), "q:b");
    EXPECT_EQ(Str(element.GetAttributeNS(V("urn:x"), V("b"))), "5");
    // Takes away q:b and leaves p:b, since the URI has to match as well as the local name.
    element.RemoveAttributeNS(V("urn:x"), V("b"));
    EXPECT_FALSE(element.HasAttributeNS(V("urn:x"), V("b")));
    element.RemoveAttribute(V("a"));
    // Removing a name that is not there changes nothing.
    element.RemoveAttribute(V("never"));
    ASSERT_EQ(element.AttributeCount(), 1u);
    EXPECT_EQ(Str(element.Attributes()[0]->Name()), "p:b");
}

TEST_F(XmlNodes, LongAttributeListsKeepOrderThroughGrowthAndRemoval)
{
    // One attribute, a first block and a grown one.
    for (int count : {1, 2, 17, 40})
    {
        XmlElement element(core::DefaultAllocator(), V("e"));
        for (int i = 0; i < count; ++i)
            element.SetAttribute(V("a" + std::to_string(i)), V(std::to_string(i)));
        ASSERT_EQ(element.AttributeCount(), static_cast<usize>(count));
        // Takes the first entry out and puts a new one at the end, so the entries between must
        // close the gap without changing their order.
        element.RemoveAttribute(V("a0"));
        element.SetAttribute(V("last"), V("x"));
        std::string names;
        for (XmlAttribute const* attribute : element.Attributes())
            names += Str(attribute->Name()) + " ";
        std::string expected;
        for (int i = 1; i < count; ++i)
            expected += "a" + std::to_string(i) + " ";
        EXPECT_EQ(names, expected + "last ") << count;
        // With a count of 1 the name asked for is a0, which was just removed, hence the empty
        // value. For 17 it is a16, which must still read "16".
        EXPECT_EQ(Str(element.GetAttribute(V("a" + std::to_string(count - 1)))),
                  count > 1 ? std::to_string(count - 1) : "");
    }
}

TEST_F(XmlNodes, SetAttributeNodeReplacesSameNameAndDetachesFromOldOwner)
{
    core::testing::CountingAllocator allocator;
    {
        XmlElement element(allocator, V("e"));
        element.SetAttribute(V("a"), V("old"));
        // Made by the allocator that it carries, since the element takes it over and may have to
        // free it.
        auto* replacement = allocator.New<XmlAttribute>(allocator, V("a"), V("new"));
        // The element now owns the new node, and the old attribute "a" must be freed, or the live
        // count at the end would not reach zero.
        element.SetAttributeNode(replacement);
        ASSERT_EQ(element.AttributeCount(), 1u);
        EXPECT_EQ(element.Attributes()[0], replacement);
        EXPECT_EQ(replacement->OwnerElement(), &element);

        XmlElement other(allocator, V("o"));
        other.SetAttributeNode(replacement); // taken from `element`
        EXPECT_EQ(element.AttributeCount(), 0u);
        EXPECT_EQ(other.Attributes()[0], replacement);

        XmlAttribute stranger(allocator, V("s"), V(""));
        // This attribute belongs to no element, so asking for its removal leaves the list as it
        // is.
        other.RemoveAttributeNode(&stranger);
        EXPECT_EQ(other.AttributeCount(), 1u);
        // Hands the attribute back to the caller instead of freeing it, which is why the test
        // destroys it itself.
        other.RemoveAttributeNode(replacement);
        EXPECT_EQ(replacement->OwnerElement(), nullptr);
        XmlNode::Destroy(replacement);
    }
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(XmlNodes, NamespaceBindingsComeFromDeclarationsOnlyAndSurviveRemoval)
{
    XmlElement* outer = m_document.CreateElement(V("outer"));
    m_document.AppendChild(outer);
    XmlElement* inner = m_document.CreateElement(V("inner"));
    outer->AppendChild(inner);

    // SetAttribute with an "xmlns:" name also binds the prefix, and a bare "xmlns" binds the
    // default namespace, found under the empty prefix.
    outer->SetAttribute(V("xmlns:a"), V("urn:a"));
    outer->SetAttribute(V("xmlns"), V("urn:default"));
    inner->SetAttributeNS(V(""), V("xmlns:b"), V("urn:b"));
    // inner has no binding for "a" or for the empty prefix, so the lookup goes on to its parent.
    EXPECT_EQ(Str(inner->ResolveNamespacePrefix(V("a"))), "urn:a");
    EXPECT_EQ(Str(inner->ResolveNamespacePrefix(V(""))), "urn:default");
    EXPECT_EQ(Str(inner->ResolveNamespacePrefix(V("b"))), ""); // SetAttributeNS binds nothing
    EXPECT_EQ(Str(inner->ResolveNamespaceUri(V("urn:a"))), "a");
    // These two prefixes need no declaration, as the XML namespaces standard fixes their URIs.
    EXPECT_EQ(Str(inner->ResolveNamespacePrefix(V("xml"))), "http://www.w3.org/XML/1998/namespace");
    EXPECT_EQ(Str(inner->ResolveNamespacePrefix(V("xmlns"))), "http://www.w3.org/2000/xmlns/");
    EXPECT_EQ(Str(inner->ResolveNamespaceUri(V("http://www.w3.org/2000/xmlns/"))), "xmlns");
    EXPECT_EQ(Str(inner->ResolveNamespacePrefix(V("other"))), "");

    // The nearer binding hides the one on outer, which itself stays as it was.
    inner->DeclareNamespace(V("a"), V("urn:shadow"));
    EXPECT_EQ(Str(inner->ResolveNamespacePrefix(V("a"))), "urn:shadow");

    // Bindings do not follow later changes: after a new value for xmlns:a and the removal of
    // xmlns, outer still resolves to the URIs bound first.
    outer->SetAttribute(V("xmlns:a"), V("urn:changed"));
    outer->RemoveAttribute(V("xmlns"));
    EXPECT_EQ(Str(outer->ResolveNamespacePrefix(V("a"))), "urn:a");
    EXPECT_EQ(Str(outer->ResolveNamespacePrefix(V(""))), "urn:default");
    // Clearing all the attributes, unlike removing a single one, takes the bindings away too.
    outer->ClearAttributes();
    EXPECT_EQ(Str(outer->ResolveNamespacePrefix(V("a"))), "");
}

TEST_F(XmlNodes, NavigatesElementsSkippingOtherNodes)
{
    ASSERT_EQ(m_document.Parse(V("<r id='root'><!--c-->t<a id='x'><d/></a>u<b/><a><e id='x'/></a><?p?></r>")),
              XmlResult::Ok);
    XmlElement* root = m_document.RootElement();
    EXPECT_EQ(Str(root->FirstChildElement()->TagName()), "a");
    EXPECT_EQ(Str(root->LastChildElement()->TagName()), "a");
    EXPECT_EQ(root->LastChildElement()->PrevSiblingElement()->TagName(), V("b"));
    EXPECT_EQ(root->FirstChildElement()->NextSiblingElement()->TagName(), V("b"));
    // The first child is a comment and the last a processing instruction, so both calls must step
    // past a node that is no element. The flag sets the direction, true being forward.
    EXPECT_EQ(XmlElement::NextElement(root->FirstChild(), true), root->FirstChildElement());
    EXPECT_EQ(XmlElement::NextElement(root->LastChild(), false), root->LastChildElement());
    EXPECT_EQ(XmlElement::NextElement(nullptr, true), nullptr);
    EXPECT_EQ(root->GetFirstChildElement(V("b"))->TagName(), V("b"));
    // An empty tag finds nothing here, while GetChildElements and GetElementsByTagName take it to
    // mean any element.
    EXPECT_EQ(root->GetFirstChildElement(V("")), nullptr);

    core::Array<XmlElement*> found;
    root->GetChildElements(V("a"), found);
    EXPECT_EQ(found.Size(), 2u);
    // The empty tag matches a, b and a, which adds three to the two already found.
    root->GetChildElements(V(""), found); // appends, never clears
    EXPECT_EQ(found.Size(), 5u);

    core::Array<XmlElement*> all;
    m_document.GetElementsByTagName(V(""), all);
    std::string order;
    for (XmlElement* element : all)
        order += Str(element->TagName());
    // Document order with each parent ahead of its children: r, a, d, b, a, e.
    EXPECT_EQ(order, "radbae");

    core::Array<XmlElement*> byLocal;
    // An empty URI makes the search go by local name alone, so both "a" elements are found.
    m_document.GetElementsByTagNameNS(V(""), V("a"), byLocal);
    EXPECT_EQ(byLocal.Size(), 2u);

    // Two elements have the id "x". The first in document order is returned, not the e further on.
    EXPECT_EQ(m_document.GetElementById(V("x")), root->FirstChildElement());
    // An absent attribute reads as empty: the first element without an id.
    EXPECT_EQ(m_document.GetElementById(V(""))->TagName(), V("d"));
    EXPECT_EQ(m_document.GetElementById(V("none")), nullptr);

    // Here the root itself has no id, so a search for the empty id ends at it at once.
    XmlDocument plain(core::DefaultAllocator());
    ASSERT_EQ(plain.Parse(V("<r><a id='1'/></r>")), XmlResult::Ok);
    EXPECT_EQ(plain.GetElementById(V("")), plain.RootElement());
}

TEST_F(XmlNodes, InnerTextConcatenatesTextAndCDataOnly)
{
    ASSERT_EQ(m_document.Parse(V("<r>a<!--no--><b>c<![CDATA[<d>]]></b><?p no?>e</r>")), XmlResult::Ok);
    String text;
    m_document.GetInnerText(text);
    // Text is gathered from nested elements as well: "a", then "c" and "<d>" from inside b, then
    // "e". The comment and the processing instruction add nothing.
    EXPECT_EQ(Str(text), "ac<d>e");
    // Replaces all the root's children, whatever their kind, with a single text node.
    m_document.RootElement()->SetTextContent(V("only"));
    EXPECT_EQ(m_document.RootElement()->ChildCount(), 1u);
    text.Clear();
    m_document.RootElement()->GetTextContent(text);
    EXPECT_EQ(Str(text), "only");
    // An empty text leaves no child at all rather than an empty text node, which matters for the
    // printed form.
    m_document.RootElement()->SetTextContent(V(""));
    EXPECT_FALSE(m_document.RootElement()->HasChildren());
}

TEST_F(XmlNodes, OuterXmlOfEachNodeKind)
{
    XmlElement* element = m_document.CreateElement(V("e"));
    m_document.AppendChild(element);
    EXPECT_EQ(Outer(*element), "<e/>");
    // Tab, line feed and carriage return are written as numeric references, because an XML reader
    // turns such raw characters in an attribute value into spaces and the originals would be lost.
    element->SetAttribute(V("v"), V("\t\n\r\"'&<>"));
    EXPECT_EQ(Outer(*element->Attributes()[0]), "v=\"&#x9;&#xA;&#xD;&quot;&apos;&amp;&lt;&gt;\"");
    // An element prints as "<e/>" only while it has no children. Even a text without characters is
    // a child and brings out the separate end tag.
    XmlText* empty = m_document.CreateTextNode(V(""));
    element->AppendChild(empty);
    EXPECT_EQ(Outer(*element), "<e v=\"&#x9;&#xA;&#xD;&quot;&apos;&amp;&lt;&gt;\"></e>");

    XmlText text(core::DefaultAllocator(), V("a<b&c>d\"'"));
    // Quotes need no escaping outside attribute values, so they are printed as they are.
    EXPECT_EQ(Outer(text), "a&lt;b&amp;c&gt;d\"'");
    XmlDeclaration declaration(core::DefaultAllocator());
    EXPECT_EQ(Outer(declaration), "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    // An empty encoding is left out of the output altogether, unlike the default declaration
    // above, which names utf-8.
    XmlDeclaration full(core::DefaultAllocator(), V("1.1"), V(""), V("no"));
    EXPECT_EQ(Outer(full), "<?xml version=\"1.1\" standalone=\"no\"?>");
    XmlProcessingInstruction bare(core::DefaultAllocator(), V("t"), V(""));
    EXPECT_EQ(Outer(bare), "<?t?>");
    XmlProcessingInstruction pi(core::DefaultAllocator(), V("t"), V("d d"));
    EXPECT_EQ(Outer(pi), "<?t d d?>");
    XmlComment comment(core::DefaultAllocator(), V(" c "));
    EXPECT_EQ(Outer(comment), "<!-- c -->");
    XmlCData cdata(core::DefaultAllocator(), V("<&>"));
    EXPECT_EQ(Outer(cdata), "<![CDATA[<&>]]>");

    String documentText;
    m_document.GetOuterXml(documentText);
    String written;
    m_document.WriteTo(written);
    EXPECT_EQ(Str(documentText), Str(written));
}

// A CDATA section cannot hold "]]>" and a comment neither "--" nor a final
// '-'; printing them unchanged would make text that no reader accepts.
TEST_F(XmlNodes, OuterXmlOfClosingSequencesStaysWellFormed)
{
    struct Case
    {
        char const* data;
        char const* cdataOuter;
        char const* commentOuter;
    };
    // In "a]]>b" the cut falls before the ">": the first section holds "a]]" and the second ">b",
    // so neither contains the closing sequence. In a comment, a space goes after each hyphen that
    // is followed by another or ends the text, so "---" becomes "- - - ".
    Case const cases[] = {
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>", "<!--a]]>b-->"},
        {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>", "<!--]]]>-->"},
        {"a--b", "<![CDATA[a--b]]>", "<!--a- -b-->"},
        {"---", "<![CDATA[---]]>", "<!--- - - -->"},
        {"end-", "<![CDATA[end-]]>", "<!--end- -->"},
    };
    for (Case const& c : cases)
    {
        XmlCData cdata(core::DefaultAllocator(), V(c.data));
        XmlComment comment(core::DefaultAllocator(), V(c.data));
        std::string const cdataOuter = Outer(cdata);
        std::string const commentOuter = Outer(comment);
        EXPECT_EQ(cdataOuter, c.cdataOuter);
        EXPECT_EQ(commentOuter, c.commentOuter);

        // Parsing both forms inside one element lets the reader itself judge them. The inner text
        // leaves comments out, so it shows the CDATA data alone: "a]]" and ">b" join to "a]]>b"
        // again.
        std::string const wrapped = "<r>" + cdataOuter + commentOuter + "</r>";
        XmlDocument reread(core::DefaultAllocator());
        ASSERT_EQ(reread.Parse(V(wrapped.c_str())), XmlResult::Ok) << wrapped;
        String inner;
        reread.GetInnerText(inner);
        EXPECT_EQ(Str(inner), c.data) << "CDATA must read back as the same text";
    }
}

TEST_F(XmlNodes, SiblingLinksAgreeBothWaysAfterEveryEdit)
{
    XmlElement* root = m_document.CreateElement(V("r"));
    m_document.AppendChild(root);
    auto make = [this](char const* tag) { return m_document.CreateElement(V(tag)); };
    // Finds a child by its tag, so the tags used under root have to be unique in this test.
    auto child = [root](char const* tag) { return root->GetFirstChildElement(V(tag)); };
    // Holds the list against the same tags in both directions and checks that nothing lies beyond
    // either end. With no first child there must be no last child either.
    auto expect = [root](char const* tags, char const* after)
    {
        EXPECT_EQ(ChildTags(*root), tags) << after;
        EXPECT_EQ(ChildTagsBackwards(*root), tags) << after;
        if (root->FirstChild())
        {
            EXPECT_EQ(root->FirstChild()->PrevSibling(), nullptr) << after;
            EXPECT_EQ(root->LastChild()->NextSibling(), nullptr) << after;
        }
        else
        {
            EXPECT_EQ(root->LastChild(), nullptr) << after;
        }
    };

    root->AppendChild(make("b"));
    expect("b", "append to an empty list");
    root->PrependChild(make("a"));
    expect("a,b", "prepend");
    root->AppendChild(make("d"));
    expect("a,b,d", "append");
    root->InsertBefore(make("c"), child("d"));
    expect("a,b,c,d", "insert before the last");
    root->InsertBefore(make("0"), child("a"));
    expect("0,a,b,c,d", "insert before the first");
    root->InsertAfter(make("e"), child("d"));
    expect("0,a,b,c,d,e", "insert after the last");
    root->InsertAfter(make("x"), child("0"));
    expect("0,x,a,b,c,d,e", "insert after the first");

    // Each row has a tag to remove and the tags that must be left. The order covers the first
    // node, the last, one in the middle, the ends again, and finally the only node left.
    char const* const removals[][2] = {
        {"0", "x,a,b,c,d,e"}, {"e", "x,a,b,c,d"}, {"b", "x,a,c,d"}, {"x", "a,c,d"}, {"d", "a,c"}, {"a", "c"}, {"c", ""},
    };
    for (auto const& [tag, left] : removals)
    {
        XmlElement* removed = child(tag);
        ASSERT_NE(removed, nullptr) << tag;
        removed->RemoveFromParent();
        EXPECT_EQ(removed->PrevSibling(), nullptr) << tag;
        EXPECT_EQ(removed->NextSibling(), nullptr) << tag;
        XmlNode::Destroy(removed);
        // Runs once the removed node is destroyed, so neither walk may still lead through it.
        expect(left, tag);
    }
}

// The count an element keeps of its element children, against walking them,
// after every kind of edit and for every element of parsed documents (carved
// from blocks or not).
TEST_F(XmlNodes, ChildElementCountMatchesAWalkAfterEveryEdit)
{
    // Counts the elements by visiting every child, which gives a value that does not depend on the
    // count being tested.
    auto walked = [](XmlNode const& parent)
    {
        usize count = 0;
        for (XmlNode* child : ChildRange(parent.FirstChild()))
            count += child->NodeType() == XmlNodeType::Element ? 1 : 0;
        return count;
    };
    XmlElement* root = m_document.CreateElement(V("r"));
    m_document.AppendChild(root);
    // Sits under root as an element child from the start, so the first append already brings the
    // count to 2.
    XmlElement* other = m_document.CreateElement(V("o"));
    root->AppendChild(other);
    auto make = [this](char const* tag) { return m_document.CreateElement(V(tag)); };
    auto child = [root](char const* tag) { return root->GetFirstChildElement(V(tag)); };
    struct Step
    {
        char const* what;
        // A std::function, because the edits capture the nodes by reference and one of them sets
        // `other` to null.
        std::function<void()> edit;
        usize expected;
    };
    // The steps run in order on one tree, and each expected count builds on the one before it.
    // Texts and comments must leave the count alone, whether they are added or removed.
    Step const steps[] = {
        {"append", [&] { root->AppendChild(make("a")); }, 2},
        {"append a text", [&] { root->AppendChild(m_document.CreateTextNode(V("t"))); }, 2},
        {"append a comment", [&] { root->AppendChild(m_document.CreateComment(V("c"))); }, 2},
        {"prepend", [&] { root->PrependChild(make("b")); }, 3},
        {"insert before", [&] { root->InsertBefore(make("c"), child("a")); }, 4},
        {"insert after", [&] { root->InsertAfter(make("d"), child("a")); }, 5},
        {"remove",
         [&]
         {
             XmlNode* removed = child("c");
             root->RemoveChild(removed);
             XmlNode::Destroy(removed);
         },
         4},
        {"remove from parent",
         [&]
         {
             XmlNode* removed = child("d");
             removed->RemoveFromParent();
             XmlNode::Destroy(removed);
         },
         3},
        {"remove a text",
         [&]
         {
             // The text was appended straight after "a". The d that had been inserted between them
             // went in the step before, so the two are neighbours again.
             XmlNode* text = child("a")->NextSibling();
             ASSERT_EQ(text->NodeType(), XmlNodeType::Text);
             root->RemoveChild(text);
             XmlNode::Destroy(text);
         },
         3},
        {"move to another parent",
         [&]
         {
             XmlElement* moved = child("b");
             // b goes from root into other, itself a child of root: root's count falls from 3 to 2
             // while other's rises to 1.
             root->RemoveChild(moved);
             other->AppendChild(moved);
         },
         2},
        {"set the text content", [&] { other->SetTextContent(V("x")); }, 2},
        {"clear",
         [&]
         {
             other = nullptr; // destroyed with the rest
             root->ClearChildren();
         },
         0},
        {"append after clearing", [&] { root->AppendChild(make("e")); }, 1},
    };
    for (Step const& step : steps)
    {
        step.edit();
        EXPECT_EQ(root->ChildElementCount(), step.expected) << step.what;
        EXPECT_EQ(root->ChildElementCount(), walked(*root)) << step.what;
        // The step that clears root destroys this element and sets the pointer to null, so later
        // steps skip the check.
        if (other != nullptr)
        {
            EXPECT_EQ(other->ChildElementCount(), walked(*other)) << step.what;
        }
    }

    char const* const documents[] = {
        "<r/>",
        "<r>text</r>",
        "<r><a/><b>t<c/><!--x--><d><e/></d></b>u<?p?><f/></r>",
        "<r>\n\t<a>\n\t\t<b/>\n\t</a>\n\t<c/>\n</r>",
    };
    // The default allocator's documents carve their nodes from blocks, a
    // counted allocator's take one block each.
    core::testing::CountingAllocator counted;
    for (IAllocator* allocator : {&core::DefaultAllocator(), static_cast<IAllocator*>(&counted)})
        for (char const* text : documents)
        {
            XmlDocument parsed(*allocator);
            ASSERT_EQ(parsed.Parse(V(text)), XmlResult::Ok) << text;
            core::Array<XmlElement*> all;
            parsed.GetElementsByTagName(V(""), all);
            // Compares every element of the document, the root and those without children
            // included, and not just the top level.
            for (XmlElement* element : all)
                EXPECT_EQ(element->ChildElementCount(), walked(*element)) << text << " <" << Str(element->TagName()) << ">";
        }
}

TEST_F(XmlNodes, TextsOfEveryLengthSurviveEditsThatViewThemselves)
{
    // Around the inline storage of 23 bytes, and well past it.
    for (std::size_t const length : {0, 1, 11, 12, 22, 23, 24, 47, 48, 1000})
    {
        std::string const text(length, 'a');
        std::string const mixed = text + "bc";
        XmlText node(core::DefaultAllocator(), V(mixed));
        node.AppendText(node.Text()); // doubles through a view of itself
        EXPECT_EQ(Str(node.Text()), mixed + mixed) << length;
        // Takes as many characters as `mixed` has, starting one further on in the doubled text.
        // For length 1, "abcabc" gives "bca": `mixed` without its first character, followed by
        // that character.
        node.SetText(node.Text().SubStr(1, mixed.size())); // a view of itself, shorter
        EXPECT_EQ(Str(node.Text()), mixed.substr(1) + mixed.substr(0, 1)) << length;
        node.SetText(V(text));
        EXPECT_EQ(Str(node.Text()), text) << length;
        // A zero must follow the last character, also after the text has shrunk and longer content
        // lay in the same place.
        EXPECT_EQ(node.Text().Data()[length], u8'\0') << length;

        XmlAttribute attribute(core::DefaultAllocator(), V(mixed), V(text));
        attribute.SetValue(attribute.Name()); // another text of the same node
        // The value now equals `mixed`, whose first `length` characters are `text`, so the name is
        // set from a view of the node's other string.
        attribute.SetName(attribute.Value().SubStr(0, length));
        EXPECT_EQ(Str(attribute.Name()), text) << length;
        EXPECT_EQ(Str(attribute.Value()), mixed) << length;
    }
}

TEST_F(XmlNodes, KeepsPrefixesTooLongForTheShortSplit)
{
    // 70000 characters are more than a 16-bit length can express (65535), and the prefix must
    // still come back whole.
    std::string const prefix(70000, 'p');
    std::string const name = prefix + ":local:more";
    XmlElement element(core::DefaultAllocator(), V(name));
    EXPECT_EQ(Str(element.Prefix()), prefix);
    EXPECT_EQ(Str(element.LocalName()), "local:more");
    // Here the prefix and local name arrive as separate parts, together with a URI, and none of
    // the three may get lost beside the long prefix.
    XmlAttribute attribute(core::DefaultAllocator(), V(prefix), V("l"), V("urn:u"), V("v"));
    EXPECT_EQ(Str(attribute.Prefix()), prefix);
    EXPECT_EQ(Str(attribute.LocalName()), "l");
    EXPECT_EQ(Str(attribute.NamespaceUri()), "urn:u");
    // Going back to a short name has to replace the long prefix with the new one and leave the URI
    // as it was.
    attribute.SetName(V("short:name"));
    EXPECT_EQ(Str(attribute.Prefix()), "short");
    EXPECT_EQ(Str(attribute.NamespaceUri()), "urn:u");
}

TEST_F(XmlNodes, DestroysTreesDeeperThanTheStackWithoutRecursion)
{
    // Built in code, a tree has no nesting limit; destroying one a hundred
    // thousand levels deep must not need a stack frame per level.
    core::testing::CountingAllocator allocator;
    {
        XmlDocument document(allocator);
        // Each new element becomes the parent of the next, so the tree is a single chain, one node
        // wide.
        XmlNode* parent = &document;
        for (int level = 0; level < 100000; ++level)
        {
            XmlElement* element = document.CreateElement(V("e"));
            element->SetAttribute(V("a"), V("1"));
            parent->AppendChild(element);
            parent = element;
        }
        parent->AppendChild(document.CreateTextNode(V("a text longer than the inline storage")));
        // 100000 elements, one attribute for each, and the text at the bottom. The total leaves no
        // room for a buffer of the long text, so that one is not taken from this allocator.
        EXPECT_EQ(allocator.live, 200001);
    }
    // The document's destructor has to reach the deepest node and free every level on the way.
    EXPECT_EQ(allocator.live, 0);
}

} // namespace
} // namespace foundation::xml
