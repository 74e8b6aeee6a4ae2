#pragma once
// The scalable icons of the installed icon theme that stay inside the SVG
// reader's subset: no styles, classes, masks, clips, filters, images,
// opacity, fill rules or strokes, and a root whose view box "0 0 W H" equals
// its width and height. Shared by the comparison test and the benchmark.
#include "Foundation/Vg/Svg/Loader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace foundation::vg::svg::testing
{

inline char const* const kIconThemePath = "/usr/share/icons/Adwaita/scalable";

inline bool InIconSubset(std::string const& text)
{
    for (char const* excluded :
         {"style=", "class=", "mask", "clip-path", "filter", "<image", "opacity", "fill-rule", "stroke"})
        if (text.find(excluded) != std::string::npos)
            return false;
    std::string::size_type const root = text.find("<svg ");
    if (root == std::string::npos)
        return false;
    core::Result<SVGDocument, core::ErrorCode> const document =
        SVGLoader::Load(core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
    if (!document.HasValue() || !(document.Value().width > 0.0f))
        return false;
    std::string::size_type const box = text.find("viewBox=\"", root);
    if (box == std::string::npos)
        return false;
    std::istringstream numbers(text.substr(box + 9, text.find('"', box + 9) - box - 9));
    float x = -1, y = -1, w = -1, h = -1;
    numbers >> x >> y >> w >> h;
    return !numbers.fail() && x == 0 && y == 0 && w == document.Value().width && h == document.Value().height;
}

struct IconFile
{
    std::string name;
    std::string text;
};

// In path order; empty when the theme is not installed.
inline std::vector<IconFile> IconCorpus()
{
    std::vector<IconFile> icons;
    std::filesystem::path const theme = kIconThemePath;
    std::error_code error;
    if (!std::filesystem::is_directory(theme, error))
        return icons;
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(theme, error))
        if (entry.is_regular_file() && entry.path().extension() == ".svg")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (std::filesystem::path const& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (InIconSubset(text))
            icons.push_back({file.filename().string(), std::move(text)});
    }
    return icons;
}

} // namespace foundation::vg::svg::testing
