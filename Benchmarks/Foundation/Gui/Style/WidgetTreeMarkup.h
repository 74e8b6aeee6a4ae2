#pragma once
// The widget tree the style benchmarks share, and the same tree as markup
// for litehtml: 2,000 widgets in a full ternary tree (widget i's parent is
// (i - 1) / 3, eight levels), each with a tag, three classes and every tenth
// an id, and selectors of every shape the sheets use.
#include "Foundation/Core/Text/String.h"

#include <litehtml/litehtml.h>
#include <string>
#include <vector>

namespace quoravel::bench
{

constexpr int kTreeWidgets = 2000;
inline char const* const kTreeTags[] = {"panel", "row", "button", "label", "item"};

inline int TreeParentOf(int i)
{
    return i == 0 ? -1 : (i - 1) / 3;
}

inline std::string TreeClassesOf(int i)
{
    int depth = 0;
    for (int p = i; p != 0; p = TreeParentOf(p))
        ++depth;
    // Appended piece by piece: GCC 12 warns wrongly about "literal" + string.
    std::string classes("c");
    classes += std::to_string(i % 50);
    classes += " k";
    classes += std::to_string((i * 7) % 40);
    classes += " s";
    classes += std::to_string(depth);
    return classes;
}

inline std::string TreeIdOf(int i)
{
    std::string id;
    if (i % 10 == 0)
    {
        id = "w";
        id += std::to_string(i);
    }
    return id;
}

// Descendant, child and sibling combinators, compound classes, ids, tags
// and a state.
inline std::string TreeSelectorFor(int i, int salt)
{
    int const n = i * 13 + salt;
    std::string const a = std::to_string(n % 50);
    std::string const b = std::to_string((n / 3) % 40);
    std::string const d = std::to_string(n % 8);
    switch (i % 8)
    {
    case 0:
        return ".c" + a + " .k" + b;
    case 1:
        return std::string(kTreeTags[n % 5]) + " > .c" + a;
    case 2:
        return "#w" + std::to_string((n % 200) * 10) + " .s" + d;
    case 3:
        return ".c" + a + ".k" + b;
    case 4:
        return "row .k" + b + " > label";
    case 5:
        return ".s" + d + " .c" + a + ":hover";
    case 6:
        return "item + .c" + a;
    default:
        return ".k" + b + " ." + "s" + d + " .c" + a;
    }
}

inline foundation::core::StringView TreeView(std::string const& text)
{
    return foundation::core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// The tree as nested elements with the widgets' tags, ids and classes and
// no text between them; the style text goes into the head.
inline std::string TreeMarkup(std::string const& style)
{
    std::vector<std::vector<int>> children(kTreeWidgets);
    for (int i = 1; i < kTreeWidgets; ++i)
        children[static_cast<size_t>(TreeParentOf(i))].push_back(i);
    std::string html = "<html><head><style>" + style + "</style></head><body>";
    auto const write = [&](auto const& self, int i) -> void {
        std::string const id = TreeIdOf(i);
        html += std::string("<") + kTreeTags[i % 5] + " class=\"" + TreeClassesOf(i) + "\"";
        if (!id.empty())
            html += " id=\"" + id + "\"";
        html += ">";
        for (int child : children[static_cast<size_t>(i)])
            self(self, child);
        html += std::string("</") + kTreeTags[i % 5] + ">";
    };
    write(write, 0);
    html += "</body></html>";
    return html;
}

// The document's elements that stand for widgets, in tree order.
inline std::vector<litehtml::element::ptr> TreeElements(litehtml::document::ptr const& document)
{
    std::vector<litehtml::element::ptr> elements;
    auto const collect = [&](auto const& self, litehtml::element::ptr const& element) -> void {
        for (size_t c = 0; c < element->get_children_count(); ++c)
        {
            litehtml::element::ptr const child = element->get_child(static_cast<int>(c));
            std::string const tag = child->get_tagName();
            for (char const* known : kTreeTags)
            {
                if (tag == known)
                {
                    elements.push_back(child);
                    break;
                }
            }
            self(self, child);
        }
    };
    collect(collect, document->root());
    return elements;
}

} // namespace quoravel::bench
