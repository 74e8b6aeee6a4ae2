/*
 * Adds split to the global string table, replaces gsub and format, and removes dump. Format walks
 * its format text once, taking one argument for each directive: ScanFormat copies a directive into
 * a small local array, the C library formats into a second one, and the result goes to a
 * luaL_Buffer. Out-of-range numbers are brought into range by the Truncate functions before a
 * cast. GsubChecked inspects only the replacement and leaves the substitution to the gsub it
 * wraps. No state outlives a call except the closures' upvalues, which OpenString captures.
 */
#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"
#include "Foundation/Script.Luau/FrontEnd/LuaSupport.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <lua.hpp>

namespace foundation::script::luau::detail
{

namespace
{

// An empty separator splits into single bytes; the default is ",".
int Split(lua_State* state)
{
    std::size_t length = 0;
    char const* text = luaL_checklstring(state, 1, &length);
    std::size_t separatorLength = 0;
    char const* separator = luaL_optlstring(state, 2, ",", &separatorLength);
    lua_newtable(state);
    int index = 0;
    // The empty separator needs its own loop: in the search below memcmp over zero bytes would
    // match every time and i would never advance.
    if (separatorLength == 0)
    {
        for (std::size_t i = 0; i < length; ++i)
        {
            lua_pushlstring(state, text + i, 1);
            lua_rawseti(state, -2, ++index);
        }
        return 1;
    }
    std::size_t start = 0;
    // The bound keeps memcmp inside the text. Matches do not overlap, since i jumps past each
    // separator: "a,,b" gives "a", "" and "b".
    for (std::size_t i = 0; i + separatorLength <= length;)
    {
        if (std::memcmp(text + i, separator, separatorLength) == 0)
        {
            lua_pushlstring(state, text + start, i - start);
            lua_rawseti(state, -2, ++index);
            i += separatorLength;
            start = i;
        }
        else
        {
            ++i;
        }
    }
    // The rest after the last separator is added even when empty, so "a," gives "a" and "", and an
    // empty text gives one empty string.
    lua_pushlstring(state, text + start, length - start);
    lua_rawseti(state, -2, ++index);
    return 1;
}


// string.format as Luau has it: numbers go through the C library's
// formatting, "%*" and "%s" format any value as tostring does ("%s" then
// with its width and precision).
constexpr char kFormatFlags[] = "-+ #0";
// The longest result is a %f of the largest double with precision 99: 309 digits, the point, 99
// decimals and a sign, which fits.
constexpr std::size_t kFormatItemRoom = 512;
// The longest directive is '%', five flags, two width digits, a point, two precision digits, "ll",
// the indicator and the zero: 15 bytes.
constexpr std::size_t kFormatSpecRoom = 32;

// The truncation x86-64 gives for a value out of range, without the
// undefined conversion.
long long TruncateToInt64(lua_Number value)
{
    // Written as a negated range so that NaN, which fails every comparison, also takes this
    // branch. The upper bound is exclusive because 2^63 is a double but does not fit.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<long long>(value);
}

int TruncateToInt(lua_Number value)
{
    // Both bounds are exclusive and one step outside the int range, because the cast drops the
    // fraction: -2147483648.5 still becomes -2147483648.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int>(value);
}

unsigned long long TruncateToUnsigned64(lua_Number value)
{
    // Negative values wrap through the signed type, so "%x" of -1 prints sixteen f digits.
    if (value < 0)
        return static_cast<unsigned long long>(TruncateToInt64(value));
    // NaN arrives here too, as it is not below zero, and gives 2^63 like the values that are too
    // large.
    if (!(value < 18446744073709551616.0))
        return static_cast<unsigned long long>(INT64_MIN);
    return static_cast<unsigned long long>(value);
}

// Copies "%flags width.precision" into `directive` and returns the indicator's
// position; `itemSize` counts from after the '%' to the indicator.
char const* ScanFormat(lua_State* state, char const* at, char* directive, std::size_t& itemSize)
{
    char const* p = at;
    while (*p != '\0' && std::strchr(kFormatFlags, *p) != nullptr)
        ++p;
    // sizeof counts the terminating zero, so up to five flag characters pass and a sixth raises
    // the error.
    if (static_cast<std::size_t>(p - at) >= sizeof(kFormatFlags))
        luaL_error(state, "invalid format (repeated flags)");
    auto const isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    for (int i = 0; i < 2 && isDigit(*p); ++i)
        ++p;
    if (*p == '.')
    {
        ++p;
        for (int i = 0; i < 2 && isDigit(*p); ++i)
            ++p;
    }
    // At most two digits were consumed for the width and two for the precision, so a digit still
    // standing here is a third one, as in "%123d".
    if (isDigit(*p))
        luaL_error(state, "invalid format (width or precision too long)");
    // The indicator is included: for "%5d" the size is 2 and directive[2] is the 'd', which
    // WidenToInt64 relies on.
    itemSize = static_cast<std::size_t>(p - at) + 1;
    directive[0] = '%';
    std::memcpy(directive + 1, at, itemSize);
    directive[itemSize + 1] = '\0';
    return p;
}

// "%5d" becomes "%5lld".
void WidenToInt64(char* directive, std::size_t itemSize)
{
    char const indicator = directive[itemSize];
    directive[itemSize] = 'l';
    directive[itemSize + 1] = 'l';
    directive[itemSize + 2] = indicator;
    directive[itemSize + 3] = '\0';
}

void AddFormatted(luaL_Buffer& buffer, char const* item, int count)
{
    if (count <= 0)
        return;
    // snprintf returns the length it wanted to write, not what it stored, so the count is capped
    // at the bytes the item can hold before its zero.
    std::size_t const size = static_cast<std::size_t>(count) < kFormatItemRoom ? static_cast<std::size_t>(count)
                                                                               : kFormatItemRoom - 1;
    luaL_addlstring(&buffer, item, size);
}

void AddQuoted(lua_State* state, luaL_Buffer& buffer, int arg)
{
    std::size_t length = 0;
    char const* text = luaL_checklstring(state, arg, &length);
    luaL_addchar(&buffer, '"');
    for (std::size_t i = 0; i < length; ++i)
    {
        switch (text[i])
        {
        case '"':
        case '\\':
        case '\n':
            // A newline is written as a backslash followed by the real newline, not as the letter
            // n.
            luaL_addchar(&buffer, '\\');
            luaL_addchar(&buffer, text[i]);
            break;
        case '\r': luaL_addlstring(&buffer, "\\r", 2); break;
        case '\0': luaL_addlstring(&buffer, "\\000", 4); break;
        default: luaL_addchar(&buffer, text[i]); break;
        }
    }
    luaL_addchar(&buffer, '"');
}

// Pushes the value as the base library's tostring (upvalue 1) gives it.
char const* PushAsText(lua_State* state, int arg, std::size_t& length)
{
    // The result stays on the stack, and the returned pointer is good only while it does. The
    // caller must pop it or hand it to luaL_addvalue.
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_pushvalue(state, arg);
    lua_call(state, 1, 1);
    if (lua_type(state, -1) != LUA_TSTRING)
        luaL_error(state, "'__tostring' must return a string");
    return lua_tolstring(state, -1, &length);
}

void AddToString(lua_State* state, luaL_Buffer& buffer, int arg)
{
    std::size_t length = 0;
    PushAsText(state, arg, length);
    luaL_addvalue(&buffer);
}

int Format(lua_State* state)
{
    // Taken before the buffer is used, since the buffer may leave pieces on the stack and
    // lua_gettop would then count them as arguments.
    int const top = lua_gettop(state);
    int arg = 1;
    std::size_t length = 0;
    char const* at = luaL_checklstring(state, arg, &length);
    char const* const end = at + length;
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    while (at < end)
    {
        if (*at != '%')
        {
            luaL_addchar(&buffer, *at++);
            continue;
        }
        // A '%' that ends the text reads the string's terminating zero.
        ++at;
        if (*at == '%')
        {
            luaL_addchar(&buffer, *at++);
            continue;
        }
        // The format text is argument 1, so the first directive reads argument 2. "%%" was handled
        // above and uses up no argument.
        if (++arg > top)
            return luaL_error(state, "missing argument #%d", arg);
        if (*at == '*')
        {
            ++at;
            AddToString(state, buffer, arg);
            continue;
        }
        char directive[kFormatSpecRoom];
        char item[kFormatItemRoom];
        std::size_t itemSize = 0;
        at = ScanFormat(state, at, directive, itemSize);
        // If the text ended early, the indicator is the terminating zero and the position moves
        // past the end; the default case then raises before the loop tests it.
        char const indicator = *at++;
        switch (indicator)
        {
        case 'c':
            AddFormatted(buffer, item,
                         std::snprintf(item, sizeof(item), directive, TruncateToInt(luaL_checknumber(state, arg))));
            break;
        case 'd':
        case 'i':
            WidenToInt64(directive, itemSize);
            AddFormatted(buffer, item,
                         std::snprintf(item, sizeof(item), directive, TruncateToInt64(luaL_checknumber(state, arg))));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            WidenToInt64(directive, itemSize);
            AddFormatted(buffer, item,
                         std::snprintf(item, sizeof(item), directive, TruncateToUnsigned64(luaL_checknumber(state, arg))));
            break;
        case 'a':
        case 'A':
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            AddFormatted(buffer, item,
                         std::snprintf(item, sizeof(item), directive, static_cast<double>(luaL_checknumber(state, arg))));
            break;
        case 'q': AddQuoted(state, buffer, arg); break;
        case 's':
        {
            std::size_t textLength = 0;
            char const* text = PushAsText(state, arg, textLength);
            // A plain "%s" keeps the text whole, zero bytes included; so does
            // one without a precision whose text would not fit the item.
            if (itemSize == 1 || (std::strchr(directive, '.') == nullptr && textLength >= 100))
            {
                luaL_addvalue(&buffer);
            }
            else
            {
                // The text is read before the pop that may release it. As a C string it ends at
                // its first zero byte here, unlike in the branch above.
                int const count = std::snprintf(item, sizeof(item), directive, text);
                // The buffer may use the stack's top.
                lua_pop(state, 1);
                AddFormatted(buffer, item, count);
            }
            break;
        }
        default: return luaL_error(state, "invalid option '%%%c' to 'format'", indicator);
        }
    }
    luaL_pushresult(&buffer);
    return 1;
}

// upvalue 1: LuaJIT's gsub, which copies a '%' before anything but a digit
// as it is; upvalue 2: string.find. Such a replacement fails at the first
// match, and the error is raised here so that it names the script's line.
int GsubChecked(lua_State* state)
{
    if (lua_type(state, 3) == LUA_TSTRING || lua_type(state, 3) == LUA_TNUMBER)
    {
        std::size_t length = 0;
        char const* text = lua_tolstring(state, 3, &length);
        bool valid = true;
        for (std::size_t i = 0; i < length && valid; ++i)
        {
            if (text[i] != '%')
                continue;
            // Steps to the character after the '%', so that the second '%' of "%%" is not taken
            // for a new escape. "%1" passes, while "%a" and a lone '%' at the end do not.
            ++i;
            valid = i < length && (text[i] == '%' || (text[i] >= '0' && text[i] <= '9'));
        }
        // With a limit below 1 nothing would be replaced, so a bad replacement goes unreported.
        if (!valid && (lua_isnoneornil(state, 4) || luaL_checknumber(state, 4) >= 1))
        {
            lua_pushvalue(state, lua_upvalueindex(2));
            lua_pushvalue(state, 1);
            lua_pushvalue(state, 2);
            lua_call(state, 2, 1);
            if (!lua_isnil(state, -1))
                return luaL_error(state, "invalid use of '%%' in replacement string");
            // Drops the nil from find so that only the script's own arguments are on the stack for
            // CallOriginal.
            lua_pop(state, 1);
        }
    }
    return CallOriginal(state);
}

} // namespace

void OpenString(lua_State* state)
{
    lua_getglobal(state, "string");
    // Functions are bytecode, and bytecode never comes from a script.
    lua_pushnil(state);
    lua_setfield(state, -2, "dump");
    lua_pushcfunction(state, Split);
    lua_setfield(state, -2, "split");
    lua_getfield(state, -1, "gsub");
    lua_getfield(state, -2, "find");
    // The closure takes both functions off the stack in the order pushed, gsub as upvalue 1 and
    // find as upvalue 2.
    lua_pushcclosure(state, GsubChecked, 2);
    lua_setfield(state, -2, "gsub");
    lua_getglobal(state, "tostring");
    // Format keeps the tostring that is global at this moment; assigning the global later does not
    // change it.
    lua_pushcclosure(state, Format, 1);
    lua_setfield(state, -2, "format");
    lua_pop(state, 1);
}

} // namespace foundation::script::luau::detail
