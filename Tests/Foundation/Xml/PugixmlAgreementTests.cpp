// The parsed tree beside pugixml's tree of the same text, node by node.

#include "Foundation/Xml/Xml.h"
#include "Foundation/Xml/XmlTestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace foundation::xml
{
namespace
{

using testing::Str;
using testing::V;

void DumpChildren(XmlNode const& parent, std::string& out);

void DumpNode(XmlNode const& node, std::string& out)
{
    switch (node.NodeType())
    {
    case XmlNodeType::Element:
    {
        auto const& element = static_cast<XmlElement const&>(node);
        out += "E<" + Str(element.TagName());
        for (XmlAttribute const* attribute : element.Attributes())
            out += " " + Str(attribute->Name()) + "=[" + Str(attribute->Value()) + "]";
        out += ">{";
        DumpChildren(node, out);
        out += "}";
        break;
    }
    case XmlNodeType::Text:
        out += "T[" + Str(static_cast<XmlText const&>(node).Text()) + "]";
        break;
    case XmlNodeType::CData:
        out += "C[" + Str(static_cast<XmlCData const&>(node).Data()) + "]";
        break;
    case XmlNodeType::Comment:
        out += "M[" + Str(static_cast<XmlComment const&>(node).Text()) + "]";
        break;
    case XmlNodeType::ProcessingInstruction:
    {
        auto const& instruction = static_cast<XmlProcessingInstruction const&>(node);
        out += "P[" + Str(instruction.Target()) + "|" + Str(instruction.Data()) + "]";
        break;
    }
    default:
        out += "?";
        break;
    }
}

void DumpChildren(XmlNode const& parent, std::string& out)
{
    for (XmlNode const* child = parent.FirstChild(); child != nullptr; child = child->NextSibling())
        DumpNode(*child, out);
}

void DumpPugi(pugi::xml_node node, std::string& out)
{
    for (pugi::xml_node child : node.children())
    {
        switch (child.type())
        {
        case pugi::node_element:
            out += std::string("E<") + child.name();
            for (pugi::xml_attribute attribute : child.attributes())
                out += std::string(" ") + attribute.name() + "=[" + attribute.value() + "]";
            out += ">{";
            DumpPugi(child, out);
            out += "}";
            break;
        case pugi::node_pcdata:
            out += std::string("T[") + child.value() + "]";
            break;
        case pugi::node_cdata:
            out += std::string("C[") + child.value() + "]";
            break;
        case pugi::node_comment:
            out += std::string("M[") + child.value() + "]";
            break;
        case pugi::node_pi:
            out += std::string("P[") + child.name() + "|" + child.value() + "]";
            break;
        default:
            out += "?";
            break;
        }
    }
}

// Both parsers keep blank text or both drop it; neither rewrites line ends
// or attribute blanks here.
void ExpectSameTree(std::string const& text, bool keepBlanks)
{
    XmlParseSettings settings = XmlParseSettings::Default();
    settings.preserveWhitespace = keepBlanks;
    XmlDocument document(core::DefaultAllocator());
    ASSERT_EQ(document.Parse(V(text), settings), XmlResult::Ok) << text;
    std::string ours;
    DumpChildren(document, ours);

    unsigned const flags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_comments | pugi::parse_pi |
                           (keepBlanks ? pugi::parse_ws_pcdata : 0u);
    pugi::xml_document peer;
    ASSERT_TRUE(peer.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8)) << text;
    std::string theirs;
    DumpPugi(peer, theirs);
    EXPECT_EQ(ours, theirs) << (keepBlanks ? "keeping blanks: " : "dropping blanks: ") << text;
}

TEST(XmlAgreesWithPugixml, OnATableOfDocuments)
{
    std::vector<std::string> const documents = {
        "<a/>",
        "<a b=\"1\" c='2' d=\"it's\" e='say \"hi\"'/>",
        "<a>x &lt; y &amp;&amp; z &gt; w &quot;q&quot; &apos;s&apos;</a>",
        "<a v=\"&lt;&gt;&amp;&quot;&apos;\" w='&#65;&#x42;&#x20AC;&#128512;'/>",
        "<a>&#65;&#x42;c&#x20AC;d&#128512;</a>",
        "<a><![CDATA[<not> &amp; markup]]>tail<![CDATA[]]></a>",
        "<!--before--><?app data here?><a><!-- in -->t<?p d?>u</a><!--after-->",
        "<a>\n  <b>  spaced text  </b>\n  <c/>\n</a>",
        "<a>  \t\n  </a>",
        "<a> <b/> x <c/> </a>",
        "<ns:a xmlns:ns=\"urn:x\" ns:b=\"1\"><ns:c/></ns:a>",
        "<a-b.c_d e.f-g_h=\"\"/>",
        "<r>\xC3\xA9t\xC3\xA9 <\xC3\xA9l \xC3\xA9=\"\xE2\x82\xAC\"/></r>",
    };
    for (std::string const& text : documents)
    {
        ExpectSameTree(text, false);
        ExpectSameTree(text, true);
    }
}

TEST(XmlAgreesWithPugixml, OnDeepTrees)
{
    for (int levels : {1, 2, 100, 512})
    {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<n" + std::to_string(i % 7) + " d='" + std::to_string(i) + "'>\n" + std::string(i % 40, ' ');
        text += "leaf";
        for (int i = levels - 1; i >= 0; --i)
            text += "</n" + std::to_string(i % 7) + ">" + (i % 3 == 0 && i != 0 ? " t " : "\n");
        ExpectSameTree(text, false);
        ExpectSameTree(text, true);
    }
}

// Names, values, blank runs and texts of every length across a 64-byte
// stretch, with references and stop bytes at each offset, so that every
// block boundary of a scan falls on each of them.
TEST(XmlAgreesWithPugixml, OnRunsEndingAtEveryOffset)
{
    for (usize length = 0; length < 80; ++length)
    {
        std::string const run(length, 'a');
        std::string const blanks = std::string(length, ' ') + (length % 2 ? "\t" : "\n");
        std::vector<std::string> const documents = {
            "<r" + run + " n" + run + "='" + run + "' m=\"" + run + "&amp;" + run + "\"/>",
            "<r>" + blanks + "<e/>" + blanks + "</r>",
            "<r>" + blanks + "x" + blanks + "</r>",
            "<r>" + run + "&lt;" + run + "&#x41;</r>",
            "<r>" + blanks + "&gt;</r>",
            "<r>" + blanks + "<!--" + run + "--></r>",
            "<r><![CDATA[" + run + "]]]]>" + blanks + "</r>",
            "<r>" + blanks + "<?pi " + run + "?>" + run + "</r>",
        };
        for (std::string const& text : documents)
        {
            ExpectSameTree(text, false);
            ExpectSameTree(text, true);
        }
    }
}

} // namespace
} // namespace foundation::xml
