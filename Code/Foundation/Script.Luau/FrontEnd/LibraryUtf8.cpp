/*
 * Builds the global utf8 table from functions that work on byte strings. Positions from scripts
 * are 1-based byte positions; Position clamps them and the callers then reject what is still out
 * of range. Code points are read through Decode, which checks each sequence, whereas Offset only
 * looks for continuation bytes and validates nothing. Codes hands a generic for loop the CodesStep
 * function, the string and 0, so the iteration's whole state is the last position returned.
 */
#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"

#include <lua.hpp>

#include <initializer_list>

#include <cmath>
#include <cstdint>

namespace foundation::script::luau::detail
{

namespace
{

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

// One UTF-8 sequence at `text`; null when it is malformed, overlong or past
// U+10FFFF.
char const* Decode(char const* text, char const* end, std::uint32_t& codePoint)
{
    // The smallest code point that needs this many continuation bytes; anything lower is overlong.
    // C0 80 decodes to 0, below 0x80, and is refused. Entry 0 is never reached, because a count of
    // zero returns first.
    static std::uint32_t const kLimits[] = {~0u, 0x80, 0x800, 0x10000};
    auto const first = static_cast<unsigned char>(text[0]);
    if (first < 0x80)
    {
        codePoint = first;
        return text + 1;
    }
    int count = 0;
    std::uint32_t result = 0;
    // Each set bit after the lead byte's top bit asks for one continuation byte, and the shift
    // brings the next one under the mask. E2 is 11100010, so the loop runs twice.
    for (unsigned char lead = first; (lead & 0x40) != 0; lead = static_cast<unsigned char>(lead << 1))
    {
        ++count;
        // Refuses lead bytes that ask for more than three continuation bytes, and sequences cut
        // off by the end, before the byte is read.
        if (count > 3 || text + count >= end)
            return nullptr;
        auto const next = static_cast<unsigned char>(text[count]);
        if ((next & 0xC0) != 0x80)
            return nullptr;
        result = (result << 6) | (next & 0x3F);
    }
    // A lead byte of 80 to BF has no second set bit: it is a continuation byte with no sequence
    // before it.
    if (count == 0)
        return nullptr;
    // Adds the lead byte's payload above the continuation bits. For E2 82 AC the count is 2, the
    // mask 0x0F gives 2, and 0x2000 joined with 0xAC is 0x20AC.
    result |= static_cast<std::uint32_t>(first & ((1u << (6 - count)) - 1)) << (count * 6);
    if (result > kMaxCodePoint || result < kLimits[count])
        return nullptr;
    codePoint = result;
    return text + count + 1;
}

// A 1-based position, negative counting from the end, clamped as string.sub does.
std::ptrdiff_t Position(lua_Number position, std::size_t length)
{
    // NaN becomes 0, which callers refuse as a start and treat as an empty range when it is the
    // end.
    if (std::isnan(position))
        return 0;
    // With length 5, 9 becomes 6, -1 becomes 5 and -6 becomes 0. Clamping before the cast keeps
    // huge numbers from overflowing it.
    if (position >= 0)
        return position > static_cast<lua_Number>(length) + 1 ? static_cast<std::ptrdiff_t>(length) + 1
                                                                : static_cast<std::ptrdiff_t>(position);
    if (-position > static_cast<lua_Number>(length))
        return 0;
    return static_cast<std::ptrdiff_t>(length) + static_cast<std::ptrdiff_t>(position) + 1;
}

void PushUtf8(luaL_Buffer& buffer, std::uint32_t c)
{
    char bytes[4];
    int count = 0;
    if (c < 0x80)
    {
        bytes[count++] = static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        // The top bits go into the lead byte and each later byte carries six more: 0xE9 becomes C3
        // A9.
        bytes[count++] = static_cast<char>(0xC0 | (c >> 6));
        bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        bytes[count++] = static_cast<char>(0xE0 | (c >> 12));
        bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        bytes[count++] = static_cast<char>(0xF0 | (c >> 18));
        bytes[count++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    luaL_addlstring(&buffer, bytes, static_cast<std::size_t>(count));
}

int Char(lua_State* state)
{
    int const count = lua_gettop(state);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    for (int i = 1; i <= count; ++i)
    {
        lua_Number const value = luaL_checknumber(state, i);
        // The negated range also catches NaN, so the cast below is defined. A fraction is dropped:
        // 65.9 encodes as 65.
        if (!(value >= 0 && value <= kMaxCodePoint))
            return luaL_argerror(state, i, "value out of range");
        PushUtf8(buffer, static_cast<std::uint32_t>(value));
    }
    luaL_pushresult(&buffer);
    return 1;
}

int CodePoint(lua_State* state)
{
    std::size_t length = 0;
    char const* text = luaL_checklstring(state, 1, &length);
    std::ptrdiff_t const first = Position(luaL_optnumber(state, 2, 1), length);
    // The end defaults to the resolved start, so a call without it returns the one code point that
    // begins there.
    std::ptrdiff_t const last = Position(luaL_optnumber(state, 3, static_cast<lua_Number>(first)), length);
    if (first < 1)
        return luaL_argerror(state, 2, "out of range");
    if (last > static_cast<std::ptrdiff_t>(length))
        return luaL_argerror(state, 3, "out of range");
    if (first > last)
        return 0;
    int count = 0;
    char const* end = text + last;
    for (char const* cursor = text + first - 1; cursor < end;)
    {
        std::uint32_t codePoint = 0;
        // The limit is the end of the string, not `end`, so a sequence that starts inside the
        // range but runs past it is still decoded whole.
        cursor = Decode(cursor, text + length, codePoint);
        if (cursor == nullptr)
            return luaL_error(state, "invalid UTF-8 code");
        // Each code point is a separate return value, so a long range can need more stack slots
        // than a C function starts with.
        luaL_checkstack(state, 1, "string slice too long");
        lua_pushnumber(state, codePoint);
        ++count;
    }
    return count;
}

int Utf8Length(lua_State* state)
{
    std::size_t length = 0;
    char const* text = luaL_checklstring(state, 1, &length);
    std::ptrdiff_t position = Position(luaL_optnumber(state, 2, 1), length);
    // For an empty string -1 resolves to 0 while the start is 1, so the loop is skipped and the
    // length is 0.
    std::ptrdiff_t const last = Position(luaL_optnumber(state, 3, -1), length);
    if (position < 1)
        return luaL_argerror(state, 2, "initial position out of range");
    if (last > static_cast<std::ptrdiff_t>(length))
        return luaL_argerror(state, 3, "final position out of range");
    lua_Number count = 0;
    while (position <= last)
    {
        std::uint32_t codePoint = 0;
        char const* next = Decode(text + position - 1, text + length, codePoint);
        if (next == nullptr)
        {
            // Malformed text is reported through the results, not raised: nil and the 1-based
            // position where the bad sequence starts.
            lua_pushnil(state);
            lua_pushnumber(state, static_cast<lua_Number>(position));
            return 2;
        }
        position = next - text + 1;
        ++count;
    }
    lua_pushnumber(state, count);
    return 1;
}

bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

int Offset(lua_State* state)
{
    std::size_t length = 0;
    char const* text = luaL_checklstring(state, 1, &length);
    lua_Number const n = luaL_checknumber(state, 2);
    // Counting forward begins at the first byte, counting backward just past the last one, so that
    // -1 finds the last character.
    lua_Number const defaultStart = n >= 0 ? 1 : static_cast<lua_Number>(length) + 1;
    std::ptrdiff_t position = Position(luaL_optnumber(state, 3, defaultStart), length);
    if (position < 1 || position > static_cast<std::ptrdiff_t>(length) + 1)
        return luaL_argerror(state, 3, "position out of range");
    // Checked before the cast, as long may have only 32 bits.
    if (std::isnan(n) || std::fabs(n) > 2147483647.0)
        return luaL_argerror(state, 2, "out of range");
    auto count = static_cast<long>(n);
    std::ptrdiff_t at = position - 1;
    auto const size = static_cast<std::ptrdiff_t>(length);
    if (count == 0)
    {
        // A count of 0 finds the start of the character that holds the given byte. A position just
        // past the end is returned as it is.
        while (at > 0 && at < size && IsContinuation(text[at]))
            --at;
        lua_pushnumber(state, static_cast<lua_Number>(at + 1));
        return 1;
    }
    if (at < size && IsContinuation(text[at]))
        return luaL_error(state, "initial position is a continuation byte");
    if (count < 0)
    {
        while (count < 0 && at > 0)
        {
            // Steps back at least one byte, then on over continuation bytes to the lead byte of
            // the previous character.
            do
                --at;
            while (at > 0 && IsContinuation(text[at]));
            ++count;
        }
    }
    else
    {
        // The character at the start position is itself number 1. In "aéb" a count of 3 leaves two
        // steps, from byte 1 to 2 to 4.
        --count;
        while (count > 0 && at < size)
        {
            do
                ++at;
            while (at < size && IsContinuation(text[at]));
            --count;
        }
    }
    // A count left over means the text ran out first. Landing exactly past the last character
    // still counts as found, and gives length + 1.
    if (count == 0)
        lua_pushnumber(state, static_cast<lua_Number>(at + 1));
    else
        lua_pushnil(state);
    return 1;
}

int CodesStep(lua_State* state)
{
    std::size_t length = 0;
    char const* text = luaL_checklstring(state, 1, &length);
    lua_Number const previous = luaL_checknumber(state, 2);
    // The previous 1-based position doubles as the 0-based index of the byte after that lead byte.
    // A value out of range, or NaN, becomes the length and ends the loop.
    auto at = static_cast<std::ptrdiff_t>(previous >= 0 && previous <= static_cast<lua_Number>(length) ? previous : length);
    auto const size = static_cast<std::ptrdiff_t>(length);
    if (at > 0)
    {
        // Past the sequence that started at the previous position.
        while (at < size && IsContinuation(text[at]))
            ++at;
    }
    // Returning nothing makes the loop variable nil, which ends a generic for.
    if (at >= size)
        return 0;
    std::uint32_t codePoint = 0;
    if (Decode(text + at, text + length, codePoint) == nullptr)
        return luaL_error(state, "invalid UTF-8 code");
    lua_pushnumber(state, static_cast<lua_Number>(at + 1));
    lua_pushnumber(state, codePoint);
    return 2;
}

int Codes(lua_State* state)
{
    // Raises for a wrong argument at the call to codes, before the loop's first step.
    luaL_checkstring(state, 1);
    lua_pushcfunction(state, CodesStep);
    lua_pushvalue(state, 1);
    lua_pushnumber(state, 0);
    return 3;
}

} // namespace

void OpenUtf8(lua_State* state)
{
    static luaL_Reg const kFunctions[] = {
        {"char", Char}, {"codepoint", CodePoint}, {"len", Utf8Length}, {"offset", Offset}, {"codes", Codes},
        {nullptr, nullptr},
    };
    // Leaves the table on the stack, where charpattern is added before the final pop.
    luaL_register(state, "utf8", kFunctions);
    // Luau's text starts its class with a zero byte, which LuaJIT's matcher
    // takes for the pattern's end; %z is its name for that byte.
    lua_pushliteral(state, "[%z\x01-\x7F\xC2-\xF4][\x80-\xBF]*");
    lua_setfield(state, -2, "charpattern");
    lua_pop(state, 1);
}

} // namespace foundation::script::luau::detail
