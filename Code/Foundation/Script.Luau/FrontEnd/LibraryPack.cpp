// string.pack, string.packsize and string.unpack as Luau has them: the
// format language of Lua 5.3, with integers carried as numbers (a number
// packed as an integer is truncated; one unpacked is a number).
#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"

#include <lua.hpp>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace foundation::script::luau::detail
{

namespace
{

// Also the length of the scratch array in AddInteger, so ReadSizeLimit must refuse anything larger
// before it gets there.
constexpr int kMaxIntSize = 16;
// Width of the 64-bit value that carries an integer. Shifts by this many bytes or more would be
// undefined, so wider sizes are handled apart.
constexpr int kIntegerSize = 8;
// Used for '!' without a number.
constexpr int kMaxAlign = 8;
constexpr std::size_t kMaxSize = INT_MAX;

// None stands for options that only change the header or do nothing, such as '<' and a space.
// String carries a length prefix, while ZeroString ends at a zero byte.
enum class PackOption
{
    Int,
    Unsigned,
    Float,
    Chars,
    String,
    ZeroString,
    Padding,
    PadAlign,
    None,
};

// Settings that persist along one format string until another option changes them. With maxAlign
// at 1 nothing is aligned until '!' raises it.
struct PackHeader
{
    lua_State* state = nullptr;
    bool little = true;
    int maxAlign = 1;
};

bool IsFormatDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Advances format past the digits it takes, and returns the fallback without moving if there are
// none.
int ReadFormatNumber(char const*& format, int fallback)
{
    if (!IsFormatDigit(*format))
        return fallback;
    int value = 0;
    // Stops before another digit could overflow int: at most 214748363 may be multiplied, giving
    // no more than 2147483639. Digits left over are then read as an option, which ReadOption
    // refuses.
    do
        value = value * 10 + (*format++ - '0');
    while (IsFormatDigit(*format) && value <= (static_cast<int>(kMaxSize) - 9) / 10);
    return value;
}

// Zero is refused as well as sizes above 16, so "i0" and "i17" both raise an error.
int ReadSizeLimit(PackHeader& header, char const*& format, int fallback)
{
    int const size = ReadFormatNumber(format, fallback);
    if (size > kMaxIntSize || size <= 0)
        luaL_error(header.state, "integral size (%d) out of limits [1,%d]", size, kMaxIntSize);
    return size;
}

// Consumes one option and its number, if any. size receives the bytes known from the format alone:
// the length prefix for 's', and 0 for 'z', whose length depends on the data.
PackOption ReadOption(PackHeader& header, char const*& format, int& size)
{
    int const option = *format++;
    size = 0;
    switch (option)
    {
    case 'b': size = 1; return PackOption::Int;
    case 'B': size = 1; return PackOption::Unsigned;
    case 'h': size = 2; return PackOption::Int;
    case 'H': size = 2; return PackOption::Unsigned;
    case 'l':
    case 'j': size = 8; return PackOption::Int;
    case 'L':
    case 'J':
    case 'T': size = 8; return PackOption::Unsigned;
    case 'f': size = 4; return PackOption::Float;
    case 'd':
    case 'n': size = 8; return PackOption::Float;
    case 'i': size = ReadSizeLimit(header, format, 4); return PackOption::Int;
    case 'I': size = ReadSizeLimit(header, format, 4); return PackOption::Unsigned;
    case 's': size = ReadSizeLimit(header, format, 8); return PackOption::String;
    case 'c':
        // No digits can produce -1, so it tells a missing size apart from "c0", which is valid.
        size = ReadFormatNumber(format, -1);
        if (size == -1)
            luaL_error(header.state, "missing size for format option 'c'");
        return PackOption::Chars;
    case 'z': return PackOption::ZeroString;
    case 'x': size = 1; return PackOption::Padding;
    case 'X': return PackOption::PadAlign;
    case ' ': break;
    case '<':
    // '=' means the machine's own order, taken here to be little-endian.
    case '=': header.little = true; break;
    case '>': header.little = false; break;
    case '!': header.maxAlign = ReadSizeLimit(header, format, kMaxAlign); break;
    default: luaL_error(header.state, "invalid format option '%c'", option);
    }
    return PackOption::None;
}

// The option and the padding that aligns it after `total` bytes.
PackOption ReadDetails(PackHeader& header, std::size_t total, char const*& format, int& size, int& padding)
{
    PackOption const option = ReadOption(header, format, size);
    // Natural alignment is the option's own size. For 's' that is the size of its length prefix.
    int align = size;
    if (option == PackOption::PadAlign)
    {
        // The option after 'X' is consumed only to learn its alignment. size stays 0, so it takes
        // no argument and writes nothing but the padding.
        if (*format == '\0' || ReadOption(header, format, align) == PackOption::Chars || align == 0)
            luaL_argerror(header.state, 1, "invalid next option for option 'X'");
    }
    if (align <= 1 || option == PackOption::Chars)
    {
        padding = 0;
        return option;
    }
    // Under "!4" an 8-byte double is aligned to 4. Capping comes before the power-of-two test, so
    // "i3" is accepted at the default limit of 1 but refused under "!4".
    if (align > header.maxAlign)
        align = header.maxAlign;
    if ((align & (align - 1)) != 0)
        luaL_argerror(header.state, 1, "format asks for alignment not power of 2");
    // After 5 bytes with alignment 4: 5 & 3 is 1, and 4 - 1 gives 3 bytes of padding. After 8
    // bytes the difference is 4, which the outer mask turns into 0.
    padding = (align - static_cast<int>(total & static_cast<std::size_t>(align - 1))) & (align - 1);
    return option;
}

// Bytes are produced from the least significant up, and big-endian output mirrors the index. The
// value 0x0102 in two bytes becomes 02 01 or 01 02.
void AddInteger(luaL_Buffer& buffer, std::uint64_t value, bool little, int size, bool negative)
{
    char bytes[kMaxIntSize];
    for (int i = 0; i < size; ++i)
    {
        // Past the width of the value, a negative one extends its sign.
        unsigned char const byte = i < kIntegerSize ? static_cast<unsigned char>(value >> (8 * i))
                                                    : (negative ? 0xFF : 0x00);
        bytes[little ? i : size - 1 - i] = static_cast<char>(byte);
    }
    luaL_addlstring(&buffer, bytes, static_cast<std::size_t>(size));
}

// Reversing is its own inverse, so packing and unpacking share this. The two buffers must not
// overlap.
void CopyWithEndian(char* target, char const* source, int size, bool little)
{
    // This machine is little-endian.
    for (int i = 0; i < size; ++i)
        target[little ? i : size - 1 - i] = source[i];
}

// As Luau, truncated; beyond the range (and NaN), the least value.
std::int64_t CheckTruncated(lua_State* state, int index)
{
    lua_Number const value = luaL_checknumber(state, index);
    // The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does. The negated
    // test sends NaN down the same path.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

// Walks the format once, taking one argument per value. total mirrors the number of bytes written
// so far, and alignment is computed from it, so each case must account for whatever it adds beyond
// size.
int StringPack(lua_State* state)
{
    PackHeader header{state};
    char const* format = luaL_checkstring(state, 1);
    int arg = 1;
    std::size_t total = 0;
    // Keeps the arguments apart from the buffer's use of the stack.
    lua_pushnil(state);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    while (*format != '\0')
    {
        int size = 0;
        int padding = 0;
        PackOption const option = ReadDetails(header, total, format, size, padding);
        // Has to come before the padding loop, which counts padding down.
        total += static_cast<std::size_t>(padding + size);
        while (padding-- > 0)
            luaL_addchar(&buffer, '\0');
        // Advanced for every option and taken back by those that use no argument. A missing
        // argument lands on the nil pushed above and fails its type check.
        ++arg;
        switch (option)
        {
        case PackOption::Int:
        {
            std::int64_t const value = CheckTruncated(state, arg);
            // One byte gives a limit of 128 and accepts -128 to 127. From 8 bytes up any 64-bit
            // value fits, and the shift would no longer be defined.
            if (size < kIntegerSize)
            {
                std::int64_t const limit = std::int64_t(1) << (size * 8 - 1);
                luaL_argcheck(state, -limit <= value && value < limit, arg, "integer overflow");
            }
            AddInteger(buffer, static_cast<std::uint64_t>(value), header.little, size, value < 0);
            break;
        }
        case PackOption::Unsigned:
        {
            std::int64_t const value = CheckTruncated(state, arg);
            // A negative number becomes a huge unsigned one and fails in the narrow sizes. At 8
            // bytes there is no check, so -1 is written as eight 0xFF bytes.
            if (size < kIntegerSize)
                luaL_argcheck(state, static_cast<std::uint64_t>(value) < (std::uint64_t(1) << (size * 8)), arg,
                              "unsigned overflow");
            AddInteger(buffer, static_cast<std::uint64_t>(value), header.little, size, false);
            break;
        }
        case PackOption::Float:
        {
            lua_Number const value = luaL_checknumber(state, arg);
            char raw[8];
            char bytes[8];
            if (size == 4)
            {
                // Narrowing rounds to the nearest float, so 0.1 does not come back as the same
                // double.
                float const narrow = static_cast<float>(value);
                std::memcpy(raw, &narrow, 4);
            }
            else
            {
                double const wide = value;
                std::memcpy(raw, &wide, 8);
            }
            CopyWithEndian(bytes, raw, size, header.little);
            luaL_addlstring(&buffer, bytes, static_cast<std::size_t>(size));
            break;
        }
        case PackOption::Chars:
        {
            std::size_t length = 0;
            char const* text = luaL_checklstring(state, arg, &length);
            luaL_argcheck(state, length <= static_cast<std::size_t>(size), arg, "string longer than given size");
            luaL_addlstring(&buffer, text, length);
            // Fills the field with zeros up to its fixed size, which total already includes.
            // Unpacking returns these zeros as part of the string.
            while (length++ < static_cast<std::size_t>(size))
                luaL_addchar(&buffer, '\0');
            break;
        }
        case PackOption::String:
        {
            std::size_t length = 0;
            char const* text = luaL_checklstring(state, arg, &length);
            // "s1" takes strings of up to 255 bytes. Testing size first avoids a shift by 64 bits
            // or more.
            luaL_argcheck(state, size >= 8 || length < (std::size_t(1) << (size * 8)), arg,
                          "string length does not fit in given size");
            AddInteger(buffer, length, header.little, size, false);
            luaL_addlstring(&buffer, text, length);
            // Only the text is added, since the prefix was counted as size.
            total += length;
            break;
        }
        case PackOption::ZeroString:
        {
            std::size_t length = 0;
            char const* text = luaL_checklstring(state, arg, &length);
            // An inner zero would end the string early when it is unpacked.
            luaL_argcheck(state, std::strlen(text) == length, arg, "string contains zeros");
            luaL_addlstring(&buffer, text, length);
            luaL_addchar(&buffer, '\0');
            // size was 0 for this option, so both the text and its terminator are counted here.
            total += length + 1;
            break;
        }
        case PackOption::Padding:
            // This byte was counted through size, not as alignment padding.
            luaL_addchar(&buffer, '\0');
            --arg;
            break;
        case PackOption::PadAlign:
        case PackOption::None: --arg; break;
        }
    }
    luaL_pushresult(&buffer);
    return 1;
}

// Follows the same steps as StringPack without any data. For "!8bd" the first option ends at 1,
// then the double needs 7 bytes of padding and 8 of its own, giving 16.
int StringPackSize(lua_State* state)
{
    PackHeader header{state};
    char const* format = luaL_checkstring(state, 1);
    std::size_t total = 0;
    while (*format != '\0')
    {
        int size = 0;
        int padding = 0;
        PackOption const option = ReadDetails(header, total, format, size, padding);
        size += padding;
        // Compared by subtraction, so the sum is known to fit before it is made.
        luaL_argcheck(state, total <= kMaxSize - static_cast<std::size_t>(size), 1, "format result too large");
        total += static_cast<std::size_t>(size);
        // The length of these depends on the argument, which a format alone cannot tell.
        if (option == PackOption::String || option == PackOption::ZeroString)
            luaL_argerror(state, 1, "variable-length format");
    }
    lua_pushnumber(state, static_cast<lua_Number>(total));
    return 1;
}

std::uint64_t ReadInteger(lua_State* state, char const* bytes, bool little, int size, bool isSigned)
{
    std::uint64_t value = 0;
    int const limit = size <= kIntegerSize ? size : kIntegerSize;
    // Starts from the most significant byte and shifts it up. Little-endian bytes 34 12 give 0x12
    // first, then 0x1234.
    for (int i = limit - 1; i >= 0; --i)
    {
        value <<= 8;
        value |= static_cast<unsigned char>(bytes[little ? i : size - 1 - i]);
    }
    if (size < kIntegerSize)
    {
        if (isSigned)
        {
            // Extends the sign without a branch. For the byte 0xFF the mask is 0x80: the xor gives
            // 0x7F, and subtracting 0x80 wraps to all ones, which is -1.
            std::uint64_t const mask = std::uint64_t(1) << (size * 8 - 1);
            value = (value ^ mask) - mask;
        }
    }
    else if (size > kIntegerSize)
    {
        for (int i = limit; i < size; ++i)
        {
            if (static_cast<unsigned char>(bytes[little ? i : size - 1 - i]) != (isSigned ? 0xFF : 0x00))
                luaL_error(state, "%d-byte integer does not fit into Lua Integer", size);
        }
    }
    return value;
}

// Returns one value for each data option, followed by the position after the last byte read.
// Unpacking "<i2" from the bytes 01 02 gives 513 and 3.
int StringUnpack(lua_State* state)
{
    PackHeader header{state};
    char const* format = luaL_checkstring(state, 1);
    std::size_t length = 0;
    char const* data = luaL_checklstring(state, 2, &length);
    lua_Number const start = luaL_optnumber(state, 3, 1);
    // A negative start counts from the end, as string.sub does.
    lua_Number const relative = start >= 0 ? start : (-start > static_cast<lua_Number>(length) ? 0 : static_cast<lua_Number>(length) + start + 1);
    // A start one past the end is allowed, leaving nothing to read. A start of 0, or a negative
    // one reaching before the first byte, arrives here as 0 and is refused.
    luaL_argcheck(state, relative >= 1 && relative - 1 <= static_cast<lua_Number>(length), 3,
                  "initial position out of string");
    std::size_t position = static_cast<std::size_t>(relative) - 1;
    int results = 0;
    while (*format != '\0')
    {
        int size = 0;
        int padding = 0;
        PackOption const option = ReadDetails(header, position, format, size, padding);
        // position never exceeds length, so the subtraction cannot wrap. Every case below has to
        // keep that true.
        if (static_cast<std::size_t>(padding) + static_cast<std::size_t>(size) > length - position)
            luaL_argerror(state, 2, "data string too short");
        position += static_cast<std::size_t>(padding);
        // Room for this value and for the final position pushed after the loop.
        luaL_checkstack(state, 2, "too many results");
        ++results;
        switch (option)
        {
        case PackOption::Int:
        case PackOption::Unsigned:
        {
            std::uint64_t const value = ReadInteger(state, data + position, header.little, size, option == PackOption::Int);
            // Numbers are doubles, so magnitudes above 2^53 may be rounded.
            lua_pushnumber(state, option == PackOption::Int ? static_cast<lua_Number>(static_cast<std::int64_t>(value))
                                                        : static_cast<lua_Number>(value));
            break;
        }
        case PackOption::Float:
        {
            char raw[8];
            // Copying to a local buffer also means the data need not be aligned for its type.
            CopyWithEndian(raw, data + position, size, header.little);
            if (size == 4)
            {
                float narrow = 0;
                std::memcpy(&narrow, raw, 4);
                lua_pushnumber(state, narrow);
            }
            else
            {
                double wide = 0;
                std::memcpy(&wide, raw, 8);
                lua_pushnumber(state, wide);
            }
            break;
        }
        case PackOption::Chars: lua_pushlstring(state, data + position, static_cast<std::size_t>(size)); break;
        case PackOption::String:
        {
            std::uint64_t const count = ReadInteger(state, data + position, header.little, size, false);
            // The prefix itself was checked above, so the right side cannot go below zero. The
            // prefix is still ahead of position and is skipped by the common step after the
            // switch.
            luaL_argcheck(state, count <= length - position - static_cast<std::size_t>(size), 2,
                          "data string too short");
            lua_pushlstring(state, data + position + size, static_cast<std::size_t>(count));
            position += static_cast<std::size_t>(count);
            break;
        }
        case PackOption::ZeroString:
        {
            // The text's end must lie inside the data.
            void const* end = std::memchr(data + position, '\0', length - position);
            luaL_argcheck(state, end != nullptr, 2, "unfinished string for format 'z'");
            std::size_t const count = static_cast<std::size_t>(static_cast<char const*>(end) - (data + position));
            lua_pushlstring(state, data + position, count);
            // Steps over the terminator as well. size is 0 here, so the common step adds nothing
            // more.
            position += count + 1;
            break;
        }
        case PackOption::Padding:
        case PackOption::PadAlign:
        // These yield no value, so the count taken before the switch is undone.
        case PackOption::None: --results; break;
        }
        position += static_cast<std::size_t>(size);
    }
    // One-based, so it can be passed straight back as the start of the next call.
    lua_pushnumber(state, static_cast<lua_Number>(position + 1));
    return results + 1;
}

} // namespace

// Needs the global string table to exist, and replaces any fields already stored under these three
// names.
void OpenPack(lua_State* state)
{
    lua_getglobal(state, "string");
    lua_pushcfunction(state, StringPack);
    lua_setfield(state, -2, "pack");
    lua_pushcfunction(state, StringPackSize);
    lua_setfield(state, -2, "packsize");
    lua_pushcfunction(state, StringUnpack);
    lua_setfield(state, -2, "unpack");
    lua_pop(state, 1);
}

} // namespace foundation::script::luau::detail
