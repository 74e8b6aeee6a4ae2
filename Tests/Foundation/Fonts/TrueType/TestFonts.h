#pragma once
// The test fonts where their Debian packages install them, and font files the
// tests build table by table to show what a reader must refuse.
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace foundation::fonts::testing
{

inline char const* const kRobotoPath = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
inline char const* const kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Empty when the file is missing.
inline std::vector<std::uint8_t> ReadFile(char const* path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

using Bytes = std::vector<std::uint8_t>;

// Opens the font file at `path` into `font`; false when it is missing or does
// not open.
inline bool LoadTestFont(TrueTypeFont& font, char const* path, float pixelHeight)
{
    Bytes const bytes = ReadFile(path);
    if (bytes.empty())
        return false;
    core::Array<core::u8> data;
    for (std::uint8_t byte : bytes)
        data.PushBack(byte);
    return font.Initialize(std::move(data), pixelHeight) == core::ErrorCode::Ok;
}

inline void Put16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

inline void Put32(Bytes& out, std::uint32_t value)
{
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}

inline void Set16(Bytes& out, std::size_t at, unsigned value)
{
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

// A font of one empty glyph that maps every BMP code point to glyph 0: the
// least stb_truetype opens. Tests change single tables to make their case.
struct SfntBuilder
{
    std::map<std::string, Bytes> tables;

    SfntBuilder()
    {
        Bytes head(54, 0);
        tables["head"] = head;
        Bytes hhea(36, 0);
        Set16(hhea, 4, 800);
        Set16(hhea, 6, static_cast<unsigned>(-200) & 0xFFFF);
        Set16(hhea, 34, 1);
        tables["hhea"] = hhea;
        Bytes maxp(6, 0);
        Set16(maxp, 4, 1);
        tables["maxp"] = maxp;
        Bytes hmtx;
        Put16(hmtx, 500);
        Put16(hmtx, 0);
        tables["hmtx"] = hmtx;
        Bytes cmap;
        Put16(cmap, 0);
        Put16(cmap, 1);
        Put16(cmap, 3);
        Put16(cmap, 1);
        Put32(cmap, 12);
        // Format 4, one segment ending at 0xFFFF.
        for (unsigned value : {4u, 24u, 0u, 2u, 2u, 0u, 0u, 0xFFFFu, 0u, 0xFFFFu, 1u, 0u})
            Put16(cmap, value);
        tables["cmap"] = cmap;
        tables["loca"] = Bytes(4, 0);
        tables["glyf"] = Bytes();
    }

    // Name records {platform, encoding, language, name id, bytes}.
    struct Name
    {
        unsigned platform;
        unsigned encoding;
        unsigned language;
        unsigned id;
        Bytes text;
    };

    void Names(std::vector<Name> const& names)
    {
        Bytes table;
        Put16(table, 0);
        Put16(table, static_cast<unsigned>(names.size()));
        Put16(table, static_cast<unsigned>(6 + 12 * names.size()));
        Bytes strings;
        for (Name const& name : names)
        {
            for (unsigned value : {name.platform, name.encoding, name.language, name.id})
                Put16(table, value);
            Put16(table, static_cast<unsigned>(name.text.size()));
            Put16(table, static_cast<unsigned>(strings.size()));
            strings.insert(strings.end(), name.text.begin(), name.text.end());
        }
        table.insert(table.end(), strings.begin(), strings.end());
        tables["name"] = table;
    }

    Bytes Build() const
    {
        Bytes out;
        Put32(out, 0x00010000);
        Put16(out, static_cast<unsigned>(tables.size()));
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        std::size_t offset = 12 + 16 * tables.size();
        Bytes body;
        for (auto const& [tag, bytes] : tables)
        {
            out.insert(out.end(), tag.begin(), tag.end());
            Put32(out, 0);
            Put32(out, static_cast<std::uint32_t>(offset + body.size()));
            Put32(out, static_cast<std::uint32_t>(bytes.size()));
            body.insert(body.end(), bytes.begin(), bytes.end());
            while (body.size() % 4 != 0)
                body.push_back(0);
        }
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

inline Bytes Utf16(std::u16string const& text)
{
    Bytes out;
    for (char16_t unit : text)
        Put16(out, unit);
    return out;
}

} // namespace foundation::fonts::testing
