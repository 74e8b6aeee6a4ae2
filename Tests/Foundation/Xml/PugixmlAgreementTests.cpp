// The parsed tree beside pugixml's tree of the same text, node by node.

#include "Foundation/Xml/Xml.h"
#include "Foundation/Xml/XmlTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <random>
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

// Neither parser rewrites line ends or attribute blanks with these flags.
unsigned PugiFlags(bool keepBlanks)
{
    return pugi::parse_cdata | pugi::parse_escapes | pugi::parse_comments | pugi::parse_pi |
           (keepBlanks ? pugi::parse_ws_pcdata : 0u);
}

bool PugiAccepts(std::string const& text, bool keepBlanks, std::string* tree = nullptr)
{
    pugi::xml_document peer;
    if (!peer.load_buffer(text.data(), text.size(), PugiFlags(keepBlanks), pugi::encoding_utf8))
        return false;
    if (tree)
        DumpPugi(peer, *tree);
    return true;
}

// Both parsers keep blank text or both drop it.
void ExpectSameTree(std::string const& text, bool keepBlanks)
{
    XmlParseSettings settings = XmlParseSettings::Default();
    settings.preserveWhitespace = keepBlanks;
    XmlDocument document(core::DefaultAllocator());
    ASSERT_EQ(document.Parse(V(text), settings), XmlResult::Ok) << text;
    std::string ours;
    DumpChildren(document, ours);

    std::string theirs;
    ASSERT_TRUE(PugiAccepts(text, keepBlanks, &theirs)) << text;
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

// Element and attribute names of every length around what a node keeps
// inline, without a colon and with one first, inside or last: the names
// beside pugixml's, and the prefix and local name beside a split at the
// first colon.
TEST(XmlAgreesWithPugixml, OnNamesOfEveryLengthAndColonPlace)
{
    enum class Colon
    {
        None,
        First,
        Inside,
        Last,
        Two
    };
    auto makeName = [](usize length, Colon colon, char letter)
    {
        std::string name(length, letter);
        if (colon == Colon::First)
            name[0] = ':';
        else if (colon == Colon::Inside && length >= 3)
            name[length / 2] = ':';
        else if (colon == Colon::Last && length >= 2)
            name[length - 1] = ':';
        else if (colon == Colon::Two && length >= 4)
            name[1] = name[length - 2] = ':';
        return name;
    };
    auto expectSplit = [](std::string const& name, StringView prefix, StringView localName)
    {
        usize const colon = name.find(':');
        EXPECT_EQ(Str(prefix), colon == std::string::npos ? std::string() : name.substr(0, colon)) << name;
        EXPECT_EQ(Str(localName), colon == std::string::npos ? name : name.substr(colon + 1)) << name;
    };
    for (Colon colon : {Colon::None, Colon::First, Colon::Inside, Colon::Last, Colon::Two})
    {
        for (usize length = 1; length <= 40; ++length)
        {
            std::string const tag = makeName(length, colon, 'e');
            std::string const first = makeName(length, colon, 'a');
            std::string const second = makeName(length + 1, colon, 'b');
            std::string const text = "<" + tag + " " + first + "='1' " + second + "=\"2\"><" + tag + "/></" + tag + ">";
            ExpectSameTree(text, false);
            XmlDocument document(core::DefaultAllocator());
            ASSERT_EQ(document.Parse(V(text)), XmlResult::Ok) << text;
            XmlElement const* root = document.RootElement();
            ASSERT_NE(root, nullptr);
            expectSplit(tag, root->Prefix(), root->LocalName());
            ASSERT_EQ(root->AttributeCount(), 2u) << text;
            expectSplit(first, root->Attributes()[0]->Prefix(), root->Attributes()[0]->LocalName());
            expectSplit(second, root->Attributes()[1]->Prefix(), root->Attributes()[1]->LocalName());
            EXPECT_EQ(root->GetAttribute(V(second)), V("2")) << text;
            ASSERT_NE(root->FirstChildElement(), nullptr);
            expectSplit(tag, root->FirstChildElement()->Prefix(), root->FirstChildElement()->LocalName());
        }
    }
}

// Tags of many attributes, among them names that share all but their prefix
// or their last byte, which are different names.
TEST(XmlAgreesWithPugixml, OnStartTagsWithManyAttributes)
{
    for (usize count : {15u, 16u, 17u, 100u, 5000u})
    {
        std::string const attributes = testing::NumberedAttributes(count);
        ExpectSameTree("<r" + attributes + "/>", false);
        ExpectSameTree("<r" + attributes + " p:a1='x' q:a1='y' a1x='z' a='w' A1='v'><e" + attributes + "/></r>", false);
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


// The code points XML 1.0 allows as characters (its production Char).
bool IsXmlChar(std::uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::string Reference(std::uint32_t codePoint, std::mt19937& random)
{
    char digits[16];
    bool const hexadecimal = random() & 1;
    std::snprintf(digits, sizeof digits, hexadecimal ? ((random() & 1) ? "%X" : "%x") : "%u", unsigned(codePoint));
    // XML writes the hexadecimal form with a small 'x' only (the parser
    // takes a capital one too, pugixml does not).
    return std::string("&#") + (hexadecimal ? "x" : "") + std::string(random() % 3, '0') + digits + ";";
}

// A code point drawn from every range of Char, its ends included.
std::uint32_t RandomXmlChar(std::mt19937& random)
{
    static std::uint32_t const kEnds[] = {0x9, 0xA, 0xD, 0x20, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000,
                                          0xFFFD, 0x10000, 0x10FFFF};
    switch (random() % 4)
    {
    case 0:
        return kEnds[random() % (sizeof kEnds / sizeof kEnds[0])];
    case 1:
        return 0x20 + random() % (0xD7FF - 0x20 + 1);
    case 2:
        return 0xE000 + random() % (0xFFFD - 0xE000 + 1);
    default:
        return 0x10000 + random() % (0x10FFFF - 0x10000 + 1);
    }
}

TEST(XmlAgreesWithPugixml, OnCharacterReferencesAcrossEveryRangeOfCharacters)
{
    std::mt19937 random(0xC0DEu);
    for (int i = 0; i < 3000; ++i)
    {
        std::uint32_t const inText = RandomXmlChar(random);
        std::uint32_t const inValue = RandomXmlChar(random);
        // A blank made by a reference is blank text here and kept text for
        // pugixml, which looks at the raw bytes; put it beside a letter.
        std::string const text = "<r v='" + Reference(inValue, random) + "'>x" + Reference(inText, random) + "</r>";
        ExpectSameTree(text, false);
        ExpectSameTree(text, true);
    }
}

// pugixml passes these through; XML 1.0 forbids a reference to anything that
// is no character (its constraint "Legal Character").
TEST(XmlParser, RefusesEveryReferenceToACodePointThatIsNoCharacter)
{
    std::vector<std::string> references = {
        "&#0;", "&#x0;", "&#1;", "&#8;", "&#xB;", "&#xC;", "&#xE;", "&#x1F;", "&#xD800;", "&#xDBFF;", "&#xDC00;",
        "&#xDFFF;", "&#xFFFE;", "&#xFFFF;", "&#x110000;", "&#1114112;", "&#xFFFFFFFF;", "&#x100000000;",
        "&#99999999999999999999;", "&#x0000000000110000;", "&#4294967305;",
    };
    std::mt19937 random(0xBAD5u);
    while (references.size() < 400)
    {
        std::uint32_t const codePoint = random() % 3 == 0 ? 0xD800 + random() % 0x800 : random() % 0x120000;
        if (!IsXmlChar(codePoint))
            references.push_back(Reference(codePoint, random));
    }
    for (std::string const& reference : references)
    {
        for (std::string const& text : {"<r>a" + reference + "b</r>", "<r v=\"" + reference + "\"/>"})
        {
            XmlDocument document(core::DefaultAllocator());
            EXPECT_EQ(document.Parse(V(text)), XmlResult::CharacterReferenceOutOfRange) << text;
        }
    }
}

TEST(XmlAgreesWithPugixml, OnEntitiesCDataAndRawBlanksInValues)
{
    std::vector<std::string> const documents = {
        "<a v=\"tab\tfeed\nreturn\rpair\r\nend\"/>",
        "<a v='&#9;&#xA;&#13;&#x20;'/>",
        "<a v=\"\t\" w='\n' x=\"\r\"/>",
        "<a>line\r\nnext\rlast\n</a>",
        "<a>&amp;lt; &amp;amp; &amp;#65;</a>",
        "<a v='&amp;quot;&#38;#38;'/>",
        "<a>]]&gt; ]]> ]></a>",
        "<a><![CDATA[]]]]><![CDATA[>]]></a>",
        "<a><![CDATA[&lt;&#65;]]></a>",
        "<a><![CDATA[\r\n\t]]></a>",
        "<a><![CDATA[]]></a>",
        "<a>x<![CDATA[ ]]>y</a>",
        "<a v='\"' w=\"'\"/>",
        "<a v='&apos;&quot;' w=\"&quot;&apos;\"/>",
        "<a>&#x10FFFF;&#xFFFD;&#xE000;&#xD7FF;&#128;</a>",
    };
    for (std::string const& text : documents)
    {
        ExpectSameTree(text, false);
        ExpectSameTree(text, true);
    }
    // Runs longer than the parser's stack buffer for decoded text.
    for (usize length : {1000, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1030, 2048, 5000})
    {
        for (char const* reference : {"&lt;", "&amp;", "&quot;", "&#65;", "&#x1F600;"})
        {
            std::string const run(length, 'v');
            std::string const ending = run.substr(0, length - std::strlen(reference)) + reference;
            ExpectSameTree("<a v='" + run + reference + "'>" + run + reference + "</a>", false);
            ExpectSameTree("<a v='" + ending + "'>" + ending + "</a>", false);
            ExpectSameTree("<a v='" + std::string(reference) + ending + "'>" + reference + ending + "</a>", false);
        }
    }
}

// A well-formed document of the accepted subset, with references, raw
// line breaks, CDATA, comments and processing instructions in the content.
class DocumentMaker
{
public:
    explicit DocumentMaker(unsigned seed) : m_random(seed) {}

    std::string Make()
    {
        std::string text;
        if (Chance(4))
            text += "<!--" + CommentText() + "-->" + Blanks();
        Element(text, 0);
        if (Chance(4))
            text += Blanks() + "<?after " + Word() + "?>";
        return text;
    }

private:
    bool Chance(unsigned outOf) { return m_random() % outOf == 0; }

    std::string Word()
    {
        static char const* const kWords[] = {"a", "b", "item", "x-y", "n.m", "_u", "p:q", "\xC3\xA9l", "z9"};
        return kWords[m_random() % (sizeof kWords / sizeof kWords[0])];
    }

    std::string Blanks()
    {
        static char const* const kBlanks[] = {"", " ", "\n", "\r\n", "\t\t", " \r "};
        return kBlanks[m_random() % (sizeof kBlanks / sizeof kBlanks[0])];
    }

    std::string Piece(char quote)
    {
        switch (m_random() % 12)
        {
        case 0:
            return "&lt;";
        case 1:
            return "&amp;";
        case 2:
            return quote == '"' ? "&quot;" : "&apos;";
        case 3:
        {
            // In text a reference to a blank would make blank text, which
            // the two parsers tell apart by different rules.
            std::uint32_t codePoint = RandomXmlChar(m_random);
            while (quote == '<' && (codePoint == 0x9 || codePoint == 0xA || codePoint == 0xD || codePoint == 0x20))
                codePoint = RandomXmlChar(m_random);
            return Reference(codePoint, m_random);
        }
        case 4:
            return "\xE2\x82\xAC\xF0\x9F\x98\x80";
        case 5:
            return "\t";
        case 6:
            return "\r\n";
        case 7:
            return quote == '"' ? "'" : (quote == '\'' ? "\"" : ">");
        default:
            return Word();
        }
    }

    std::string Value(char quote)
    {
        std::string value;
        int const pieces = int(m_random() % 6);
        for (int i = 0; i < pieces; ++i)
            value += Piece(quote);
        return value;
    }

    std::string CommentText()
    {
        return Chance(2) ? " " + Word() + " - " + Word() + " " : Word();
    }

    void Element(std::string& text, int depth)
    {
        // Now and then a long name and many attributes, past what a node
        // and its attribute list hold inline.
        std::string const name = Chance(8) ? Word() + std::string(1 + m_random() % 40, 'n') + Word() : Word();
        text += "<" + name;
        int const attributes = int(Chance(8) ? 5 + m_random() % 36 : m_random() % 4);
        for (int i = 0; i < attributes; ++i)
        {
            char const quote = Chance(2) ? '"' : '\'';
            text += " k" + std::to_string(i) + Blanks() + "=" + Blanks() + quote + Value(quote) + quote;
        }
        text += Blanks();
        if (depth > 4 || Chance(4))
        {
            text += "/>";
            return;
        }
        text += ">";
        int const children = int(m_random() % 5);
        for (int i = 0; i < children; ++i)
        {
            switch (m_random() % 6)
            {
            case 0:
                text += "<![CDATA[" + Value('<') + "]]>";
                break;
            case 1:
                text += "<!--" + CommentText() + "-->";
                break;
            case 2:
                text += "<?" + std::string(Chance(2) ? "pi" : "t-1") + " " + Value('<') + "?>";
                break;
            case 3:
                text += Blanks();
                break;
            case 4:
                text += Value('<');
                break;
            default:
                Element(text, depth + 1);
                break;
            }
        }
        text += "</" + name + Blanks() + ">";
    }

    std::mt19937 m_random;
};

TEST(XmlAgreesWithPugixml, OnSeededRandomDocuments)
{
    DocumentMaker maker(1u);
    for (int i = 0; i < 1500; ++i)
    {
        std::string const text = maker.Make();
        ExpectSameTree(text, false);
        ExpectSameTree(text, true);
    }
}

// Elements, pre-order.
void CollectElements(XmlNode const& parent, std::vector<XmlElement const*>& out)
{
    for (XmlNode const* child = parent.FirstChild(); child != nullptr; child = child->NextSibling())
        if (child->NodeType() == XmlNodeType::Element)
        {
            out.push_back(static_cast<XmlElement const*>(child));
            CollectElements(*child, out);
        }
}

void CollectPugiElements(pugi::xml_node parent, std::vector<pugi::xml_node>& out)
{
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element)
        {
            out.push_back(child);
            CollectPugiElements(child, out);
        }
}

// Each element's line against the place pugixml found its name at: one
// more than the line breaks before it (a line feed, a carriage return with
// or without one, a pair counted once), across long runs of text and values.
TEST(XmlAgreesWithPugixml, OnTheLinesOfElements)
{
    DocumentMaker maker(6u);
    for (int i = 0; i < 1500; ++i)
    {
        std::string text = maker.Make();
        if (i % 2 == 1)
        {
            // Long lines, so that line ends fall at every place of a scan block.
            text = "<w>" + std::string(i % 97, 'x') + "\r\n" + std::string(i % 31, 'y') + "\r" + text + "</w>";
        }
        XmlDocument document(core::DefaultAllocator());
        ASSERT_EQ(document.Parse(V(text)), XmlResult::Ok) << text;
        pugi::xml_document peer;
        ASSERT_TRUE(peer.load_buffer(text.data(), text.size(), PugiFlags(false), pugi::encoding_utf8));
        std::vector<XmlElement const*> ours;
        CollectElements(document, ours);
        std::vector<pugi::xml_node> theirs;
        CollectPugiElements(peer, theirs);
        ASSERT_EQ(ours.size(), theirs.size()) << text;
        for (usize e = 0; e < ours.size(); ++e)
        {
            auto const offset = usize(theirs[e].offset_debug());
            ASSERT_LT(offset, text.size());
            u32 line = 1;
            for (usize b = 0; b < offset; ++b)
                if (text[b] == '\n' || (text[b] == '\r' && (b + 1 == text.size() || text[b + 1] != '\n')))
                    ++line;
            EXPECT_EQ(ours[e]->Line(), line) << "element " << e << " of " << text;
        }
    }
}

// A document cut anywhere inside its root element is damaged for every
// reader; cut after the root it may still be whole.
TEST(XmlAgreesWithPugixml, OnEveryTruncationOfADocument)
{
    DocumentMaker maker(2u);
    for (int i = 0; i < 300; ++i)
    {
        std::string const text = maker.Make();
        for (usize length = 0; length <= text.size(); ++length)
        {
            std::string const cut = text.substr(0, length);
            XmlDocument document(core::DefaultAllocator());
            bool const ours = document.Parse(V(cut)) == XmlResult::Ok;
            EXPECT_EQ(ours, PugiAccepts(cut, false)) << "cut to " << length << " of " << text;
        }
    }
}

// The parser needs no blank between two attributes, nor between an
// instruction's target and its data; pugixml stops there, just after the
// closing quote or the byte that follows the target.
bool OnlyNeedsABlankThere(std::string const& text, pugi::xml_parse_result const& result)
{
    auto const at = usize(result.offset);
    if (at == 0 || at > text.size())
        return false;
    char const before = text[at - 1];
    if (result.status == pugi::status_bad_attribute)
        return before == '"' || before == '\'';
    if (result.status != pugi::status_bad_pi)
        return false;
    // The byte after the target may itself be the '<' of another "<?".
    usize const open = at >= 2 ? text.rfind("<?", at - 2) : std::string::npos;
    if (open == std::string::npos || open + 3 > at - 1)
        return false;
    for (usize i = open + 2; i < at - 1; ++i)
        if (!XmlLexer::IsNameChar(char8_t(text[i])))
            return false;
    return !XmlLexer::IsWhitespace(char8_t(before));
}

// Bytes changed, dropped or doubled at random places: whatever the parser
// accepts is a tree pugixml reads the same way (it accepts more, never less).
TEST(XmlAgreesWithPugixml, OnSeededDamage)
{
    DocumentMaker maker(3u);
    std::mt19937 random(4u);
    static char const kMarkup[] = "<>/!?-[]&;#x'\"= \n\r\t\xC3\x80";
    int accepted = 0;
    XmlDocument reused(core::DefaultAllocator());
    for (int i = 0; i < 3000; ++i)
    {
        std::string text = maker.Make();
        int const damages = 1 + int(random() % 3);
        for (int d = 0; d < damages && !text.empty(); ++d)
        {
            usize const at = random() % text.size();
            char const byte = kMarkup[random() % (sizeof kMarkup - 1)];
            switch (random() % 3)
            {
            case 0:
                text[at] = byte;
                break;
            case 1:
                text.erase(at, 1 + random() % 4);
                break;
            default:
                text.insert(at, 1 + random() % 2, byte);
                break;
            }
        }
        // A document parsed into again and again gives the same result and
        // tree as a new one, damaged input before included.
        XmlDocument document(core::DefaultAllocator());
        XmlResult const code = document.Parse(V(text));
        ASSERT_EQ(reused.Parse(V(text)), code) << text;
        if (code != XmlResult::Ok)
            continue;
        ++accepted;
        std::string ours;
        DumpChildren(document, ours);
        std::string again;
        DumpChildren(reused, again);
        ASSERT_EQ(again, ours) << text;
        pugi::xml_document peer;
        pugi::xml_parse_result const result =
            peer.load_buffer(text.data(), text.size(), PugiFlags(false), pugi::encoding_utf8);
        if (!result && OnlyNeedsABlankThere(text, result))
            continue;
        ASSERT_TRUE(result) << result.description() << " at " << result.offset << ": " << text;
        std::string theirs;
        DumpPugi(peer, theirs);
        EXPECT_EQ(ours, theirs) << text;
    }
    EXPECT_GT(accepted, 0);
}

std::string Written(XmlDocument const& document, bool compact)
{
    XmlWriteSettings settings = XmlWriteSettings::Default();
    settings.compact = compact;
    String out;
    document.WriteTo(out, settings);
    return Str(out);
}

// Compact output keeps every text as it is: pugixml reads it back as the tree
// that was written. Indented output reflows mixed content, but still reads.
TEST(XmlAgreesWithPugixml, OnTheWritersOutput)
{
    DocumentMaker maker(5u);
    for (int i = 0; i < 1500; ++i)
    {
        std::string const text = maker.Make();
        XmlParseSettings settings = XmlParseSettings::Default();
        settings.preserveWhitespace = true;
        XmlDocument document(core::DefaultAllocator());
        ASSERT_EQ(document.Parse(V(text), settings), XmlResult::Ok) << text;
        std::string ours;
        DumpChildren(document, ours);

        std::string const compact = Written(document, true);
        std::string theirs;
        ASSERT_TRUE(PugiAccepts(compact, true, &theirs)) << compact;
        EXPECT_EQ(theirs, ours) << compact;

        // Both parsers read the reflowed text the same way.
        std::string const indented = Written(document, false);
        ExpectSameTree(indented, false);
        ExpectSameTree(indented, true);
    }
}

// Texts that a document built in code may hold and markup cannot hold as
// they are: the written file still reads back with the same characters.
TEST(XmlAgreesWithPugixml, OnTheWritersOutputOfAwkwardValues)
{
    std::string const awkward[] = {
        "",    "<&>\"'", "\t\n\r", "a]]>b", "]]]]>>", "--", "-", "a--b-", "?>", "x?>y?", "\r\n", "&amp;", "&#65;",
        "\xF0\x9F\x98\x80", " lead", "trail ",
    };
    for (std::string const& value : awkward)
    {
        XmlDocument document(core::DefaultAllocator());
        XmlElement* root = document.CreateElement(V("r"));
        document.AppendChild(root);
        root->SetAttribute(V("v"), V(value));
        XmlElement* text = document.CreateElement(V("t"));
        root->AppendChild(text);
        text->AppendChild(document.CreateTextNode(V(value)));
        XmlElement* cdata = document.CreateElement(V("c"));
        root->AppendChild(cdata);
        cdata->AppendChild(document.CreateCDataSection(V(value)));
        root->AppendChild(document.CreateComment(V(value)));
        root->AppendChild(document.CreateProcessingInstruction(V("p"), V(value)));

        for (bool compact : {true, false})
        {
            std::string const written = Written(document, compact);
            pugi::xml_document peer;
            ASSERT_TRUE(peer.load_buffer(written.data(), written.size(), PugiFlags(true), pugi::encoding_utf8))
                << written;
            pugi::xml_node const r = peer.child("r");
            EXPECT_EQ(std::string(r.attribute("v").value()), value) << written;
            EXPECT_EQ(std::string(r.child("t").text().get()), value) << written;
            // A CDATA section that held "]]>" is written as two.
            std::string data;
            for (pugi::xml_node section : r.child("c").children())
                data += section.value();
            EXPECT_EQ(data, value) << written;
            XmlDocument reread(core::DefaultAllocator());
            EXPECT_EQ(reread.Parse(V(written)), XmlResult::Ok) << written;
        }
    }
}

} // namespace
} // namespace foundation::xml
