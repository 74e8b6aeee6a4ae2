// Luau's buffer library: fixed-size byte arrays, read and written
// little-endian. A buffer is a full userdata whose first byte is kBufferTag
// (payloads carry 1 there, vectors 2) under one shared, locked metatable;
// typeof gives "buffer", type "userdata".
#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"

#include <lua.hpp>

#include <cstdint>
#include <cstring>

namespace foundation::script::luau::detail
{

namespace
{

constexpr unsigned char kBufferTag = 3;
// As Luau: a larger buffer is refused like a failed allocation.
constexpr std::size_t kMaxBufferSize = std::size_t(1) << 30;

// Only the address matters: as a light userdata it is a registry key that no other object in the
// process shares.
char const kMetatableKey = 0;

// Laid over the start of the userdata block. No constructor runs on that memory, so the
// initializers here do not apply and NewBuffer has to set both fields.
struct BufferHeader
{
    unsigned char tag = kBufferTag;
    std::uint32_t size = 0;
};

// The bytes follow the header, 8-byte aligned.
constexpr std::size_t kDataOffset = 8;
// A header that outgrew the offset would overlap the first data bytes.
static_assert(sizeof(BufferHeader) <= kDataOffset);

unsigned char* DataOf(BufferHeader* header)
{
    return reinterpret_cast<unsigned char*>(header) + kDataOffset;
}

void PushMetatable(lua_State* state)
{
    lua_pushlightuserdata(state, const_cast<char*>(&kMetatableKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
}

// Leaves the new userdata on top of the stack, which the callers return to the script, and answers
// its data pointer. That pointer is good only while the userdata stays reachable, so it must not
// be kept past the call.
unsigned char* NewBuffer(lua_State* state, std::size_t size)
{
    if (size > kMaxBufferSize)
        luaL_error(state, "memory allocation error: block too big");
    auto* header = static_cast<BufferHeader*>(lua_newuserdata(state, kDataOffset + size));
    header->tag = kBufferTag;
    header->size = static_cast<std::uint32_t>(size);
    // lua_newuserdata does not clear its block, and scripts can read every byte of a new buffer.
    std::memset(DataOf(header), 0, size);
    PushMetatable(state);
    lua_setmetatable(state, -2);
    return DataOf(header);
}

// Identity is proved by the metatable and then the tag, since payloads and vectors share the
// metatable. It pushes values before it reads the userdata again, so index has to be a positive
// one, not relative to the top.
unsigned char* CheckBuffer(lua_State* state, int index, std::size_t& size)
{
    if (lua_type(state, index) == LUA_TUSERDATA && lua_getmetatable(state, index))
    {
        PushMetatable(state);
        bool const same = lua_rawequal(state, -1, -2) != 0;
        lua_pop(state, 2);
        auto* header = static_cast<BufferHeader*>(lua_touserdata(state, index));
        // The tag is read only once the metatable matches, so a foreign userdata's bytes are not
        // interpreted.
        if (same && header->tag == kBufferTag)
        {
            size = header->size;
            return DataOf(header);
        }
    }
    // Raises a Lua error and does not come back; the return below only satisfies the signature.
    luaL_typerror(state, index, "buffer");
    return nullptr;
}

// Luau's integer arguments: the number truncated, with values outside the
// range (and NaN) taken as its least, which every bounds check refuses.
int CheckInteger(lua_State* state, int index)
{
    lua_Number const value = luaL_checknumber(state, index);
    // The test is written negated so that NaN, which fails both comparisons, lands here too. The
    // lower limit lets -2147483648.5 through, as it truncates to the least int.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int>(value);
}

int OptInteger(lua_State* state, int index, int fallback)
{
    return lua_isnoneornil(state, index) ? fallback : CheckInteger(state, index);
}

// Values written as integers wrap modulo 2^32, as Luau's unsigned argument.
std::uint32_t CheckUnsigned(lua_State* state, int index)
{
    lua_Number const value = luaL_checknumber(state, index);
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    // Going through a signed 64-bit integer keeps negatives defined: -1 becomes 0xFFFFFFFF,
    // whereas casting a negative double straight to unsigned would be undefined.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
}

// A negative offset reads as a huge one.
bool OutOfBounds(int offset, std::size_t size, std::size_t count)
{
    // Summed in 64 bits so nothing wraps. With size 8, offset 4 and count 4 pass as 8 > 8 is
    // false, while offset -1 reads as 4294967295 and fails. The count must not be a negative
    // number cast to unsigned, as the sum could then wrap back into range.
    return std::uint64_t(unsigned(offset)) + std::uint64_t(count) > std::uint64_t(size);
}

[[noreturn]] void OutOfBoundsError(lua_State* state)
{
    luaL_error(state, "buffer access out of bounds");
    __builtin_unreachable();
}

int Create(lua_State* state)
{
    int const size = CheckInteger(state, 1);
    luaL_argcheck(state, size >= 0, 1, "size");
    NewBuffer(state, static_cast<std::size_t>(size));
    return 1;
}

int FromString(lua_State* state)
{
    std::size_t length = 0;
    char const* text = luaL_checklstring(state, 1, &length);
    // The string stays at stack index 1, so text remains valid through this allocation even if it
    // runs the collector.
    unsigned char* data = NewBuffer(state, length);
    std::memcpy(data, text, length);
    return 1;
}

int ToString(lua_State* state)
{
    std::size_t size = 0;
    unsigned char const* data = CheckBuffer(state, 1, size);
    // The length is passed along, so zero bytes inside the buffer are kept.
    lua_pushlstring(state, reinterpret_cast<char const*>(data), size);
    return 1;
}

int Length(lua_State* state)
{
    std::size_t size = 0;
    CheckBuffer(state, 1, size);
    lua_pushnumber(state, static_cast<lua_Number>(size));
    return 1;
}

// One instance serves each numeric type. Every 32-bit integer and float fits a Lua number exactly,
// so the push loses nothing.
template <typename T>
int Read(lua_State* state)
{
    std::size_t size = 0;
    unsigned char const* data = CheckBuffer(state, 1, size);
    int const offset = CheckInteger(state, 2);
    if (OutOfBounds(offset, size, sizeof(T)))
        OutOfBoundsError(state);
    T value;
    // Any byte offset is allowed, so the address may be misaligned for T; memcpy copes where a
    // cast pointer would not.
    std::memcpy(&value, data + offset, sizeof(T));
    lua_pushnumber(state, static_cast<lua_Number>(value));
    return 1;
}

// All arguments are checked before the first byte is stored, so a failing call leaves the buffer
// as it was.
template <typename T>
int WriteInteger(lua_State* state)
{
    std::size_t size = 0;
    unsigned char* data = CheckBuffer(state, 1, size);
    int const offset = CheckInteger(state, 2);
    std::uint32_t const value = CheckUnsigned(state, 3);
    if (OutOfBounds(offset, size, sizeof(T)))
        OutOfBoundsError(state);
    // Keeps the low bits only: 300 written as 8 bits stores 44, and -1 as unsigned 16 bits stores
    // 65535.
    T const stored = static_cast<T>(value);
    std::memcpy(data + offset, &stored, sizeof(T));
    return 0;
}

template <typename T>
int WriteFloat(lua_State* state)
{
    std::size_t size = 0;
    unsigned char* data = CheckBuffer(state, 1, size);
    int const offset = CheckInteger(state, 2);
    // As float this rounds, so 0.1 does not read back as exactly 0.1.
    T const value = static_cast<T>(luaL_checknumber(state, 3));
    if (OutOfBounds(offset, size, sizeof(T)))
        OutOfBoundsError(state);
    std::memcpy(data + offset, &value, sizeof(T));
    return 0;
}

int ReadString(lua_State* state)
{
    std::size_t size = 0;
    unsigned char const* data = CheckBuffer(state, 1, size);
    int const offset = CheckInteger(state, 2);
    int const count = CheckInteger(state, 3);
    // Has to come before the bounds check: -1 cast to size_t is 2^64 - 1 on a 64-bit target, and
    // adding offset 5 would wrap to 4 and pass.
    luaL_argcheck(state, count >= 0, 3, "size");
    if (OutOfBounds(offset, size, static_cast<std::size_t>(count)))
        OutOfBoundsError(state);
    lua_pushlstring(state, reinterpret_cast<char const*>(data + offset), static_cast<std::size_t>(count));
    return 1;
}

int WriteString(lua_State* state)
{
    std::size_t size = 0;
    unsigned char* data = CheckBuffer(state, 1, size);
    int const offset = CheckInteger(state, 2);
    std::size_t length = 0;
    char const* text = luaL_checklstring(state, 3, &length);
    int const count = OptInteger(state, 4, static_cast<int>(length));
    luaL_argcheck(state, count >= 0, 4, "count");
    // Without an explicit count the whole string is written; a larger one would read past the end
    // of text.
    if (static_cast<std::size_t>(count) > length)
        luaL_error(state, "string length overflow");
    if (OutOfBounds(offset, size, static_cast<std::size_t>(count)))
        OutOfBoundsError(state);
    std::memcpy(data + offset, text, static_cast<std::size_t>(count));
    return 0;
}

int Copy(lua_State* state)
{
    std::size_t targetSize = 0;
    unsigned char* target = CheckBuffer(state, 1, targetSize);
    int const targetOffset = CheckInteger(state, 2);
    std::size_t sourceSize = 0;
    unsigned char const* source = CheckBuffer(state, 3, sourceSize);
    int const sourceOffset = OptInteger(state, 4, 0);
    // Checked before the default count is worked out, since the subtraction below would wrap for
    // an offset past the end. An offset equal to the size is allowed and leaves 0 bytes to copy;
    // size 10 with offset 4 leaves 6.
    if (unsigned(sourceOffset) > sourceSize)
        OutOfBoundsError(state);
    int const count = OptInteger(state, 5, static_cast<int>(sourceSize - unsigned(sourceOffset)));
    if (count < 0 || OutOfBounds(sourceOffset, sourceSize, static_cast<std::size_t>(count)) ||
        OutOfBounds(targetOffset, targetSize, static_cast<std::size_t>(count)))
        OutOfBoundsError(state);
    // The two may be one buffer.
    std::memmove(target + targetOffset, source + sourceOffset, static_cast<std::size_t>(count));
    return 0;
}

int Fill(lua_State* state)
{
    std::size_t size = 0;
    unsigned char* data = CheckBuffer(state, 1, size);
    int const offset = CheckInteger(state, 2);
    std::uint32_t const value = CheckUnsigned(state, 3);
    // Guards the default count's subtraction, as in Copy.
    if (unsigned(offset) > size)
        OutOfBoundsError(state);
    int const count = OptInteger(state, 4, static_cast<int>(size - unsigned(offset)));
    if (count < 0 || OutOfBounds(offset, size, static_cast<std::size_t>(count)))
        OutOfBoundsError(state);
    // Only the low byte is used, so 258 fills with 2.
    std::memset(data + offset, static_cast<int>(value & 0xFF), static_cast<std::size_t>(count));
    return 0;
}

// Bit offsets reach past an int's range for buffers of more than 256 MiB.
std::int64_t CheckBitOffset(lua_State* state, int index)
{
    lua_Number const value = luaL_checknumber(state, index);
    // The -1 stands for a negative, NaN or too large offset, and CheckBits reports it as out of
    // bounds. From 2^53 on, a double no longer holds every integer.
    if (!(value >= 0.0 && value < 9007199254740992.0))
        return -1;
    return static_cast<std::int64_t>(value);
}

// The bytes the bits lie in, as one little-endian number, and the shift of
// the first bit in it.
struct BitSpan
{
    std::size_t first = 0;
    std::size_t bytes = 0;
    unsigned shift = 0;
};

// Reads arguments 2 and 3, so both callers must keep the offset and count there. It raises an
// error unless the whole span lies inside the buffer.
BitSpan CheckBits(lua_State* state, std::size_t size, std::int64_t& bitOffset, int& bitCount)
{
    bitOffset = CheckBitOffset(state, 2);
    bitCount = CheckInteger(state, 3);
    if (bitCount < 0 || bitCount > 32)
        luaL_error(state, "bit count is out of range of [0; 32]");
    if (bitOffset < 0 || std::uint64_t(bitOffset) + std::uint64_t(bitCount) > std::uint64_t(size) * 8)
        OutOfBoundsError(state);
    BitSpan span;
    span.first = static_cast<std::size_t>(bitOffset / 8);
    span.shift = static_cast<unsigned>(bitOffset % 8);
    // Rounds up to whole bytes. Offset 13 with 6 bits gives first 1, shift 5 and (5 + 6 + 7) / 8 =
    // 2 bytes. The most is shift 7 with 32 bits, 5 bytes, which fits the 64-bit word of the
    // callers. Zero bits at the very end give 0 bytes, so nothing past the buffer is touched.
    span.bytes = (span.shift + static_cast<unsigned>(bitCount) + 7) / 8;
    return span;
}

int ReadBits(lua_State* state)
{
    std::size_t size = 0;
    unsigned char const* data = CheckBuffer(state, 1, size);
    std::int64_t bitOffset = 0;
    int bitCount = 0;
    BitSpan const span = CheckBits(state, size, bitOffset, bitCount);
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < span.bytes; ++i)
        word |= std::uint64_t(data[span.first + i]) << (8 * i);
    // The 1 is 64 bits wide because a count of 32 would be an undefined shift on a 32-bit value. A
    // count of 0 makes the mask 0 and the result 0. In the span above, bytes 0xA0 and 0x05 form
    // 0x05A0, and shifting by 5 gives 45.
    std::uint64_t const mask = (std::uint64_t(1) << bitCount) - 1;
    lua_pushnumber(state, static_cast<lua_Number>((word >> span.shift) & mask));
    return 1;
}

int WriteBits(lua_State* state)
{
    std::size_t size = 0;
    unsigned char* data = CheckBuffer(state, 1, size);
    std::int64_t bitOffset = 0;
    int bitCount = 0;
    BitSpan const span = CheckBits(state, size, bitOffset, bitCount);
    std::uint32_t const value = CheckUnsigned(state, 4);
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < span.bytes; ++i)
        word |= std::uint64_t(data[span.first + i]) << (8 * i);
    std::uint64_t const mask = ((std::uint64_t(1) << bitCount) - 1) << span.shift;
    // Bits outside the span keep their old values, and value bits beyond the count are dropped:
    // 0xFF written with 6 bits stores 0x3F. This is why the bytes are loaded before being stored
    // back.
    word = (word & ~mask) | ((std::uint64_t(value) << span.shift) & mask);
    for (std::size_t i = 0; i < span.bytes; ++i)
        data[span.first + i] = static_cast<unsigned char>(word >> (8 * i));
    return 0;
}

int BufferToString(lua_State* state)
{
    // Shows the address of the userdata block, so two live buffers print differently.
    lua_pushfstring(state, "buffer: %p", lua_touserdata(state, 1));
    return 1;
}

} // namespace

void OpenBuffer(lua_State* state)
{
    // The key goes first because lua_rawset takes the key from below the value, and the table is
    // filled on top of it. The metatable must be in the registry before any buffer is made, or
    // NewBuffer would attach nil and CheckBuffer would refuse the result.
    lua_pushlightuserdata(state, const_cast<char*>(&kMetatableKey));
    lua_createtable(state, 0, 3);
    lua_pushcfunction(state, BufferToString);
    lua_setfield(state, -2, "__tostring");
    lua_pushliteral(state, "buffer");
    lua_setfield(state, -2, "__type");
    lua_pushliteral(state, "The metatable is locked");
    // With this field set, a script's getmetatable gets the text instead of the table, and
    // setmetatable raises an error.
    lua_setfield(state, -2, "__metatable");
    lua_rawset(state, LUA_REGISTRYINDEX);

    static luaL_Reg const kFunctions[] = {
        {"create", Create},
        {"fromstring", FromString},
        {"tostring", ToString},
        {"len", Length},
        {"readi8", Read<std::int8_t>},
        {"readu8", Read<std::uint8_t>},
        {"readi16", Read<std::int16_t>},
        {"readu16", Read<std::uint16_t>},
        {"readi32", Read<std::int32_t>},
        {"readu32", Read<std::uint32_t>},
        {"readf32", Read<float>},
        {"readf64", Read<double>},
        {"writei8", WriteInteger<std::int8_t>},
        {"writeu8", WriteInteger<std::uint8_t>},
        {"writei16", WriteInteger<std::int16_t>},
        {"writeu16", WriteInteger<std::uint16_t>},
        {"writei32", WriteInteger<std::int32_t>},
        {"writeu32", WriteInteger<std::uint32_t>},
        {"writef32", WriteFloat<float>},
        {"writef64", WriteFloat<double>},
        {"readstring", ReadString},
        {"writestring", WriteString},
        {"copy", Copy},
        {"fill", Fill},
        {"readbits", ReadBits},
        {"writebits", WriteBits},
        {nullptr, nullptr},
    };
    luaL_register(state, "buffer", kFunctions);
    // luaL_register leaves the library table on the stack; dropping it restores the caller's stack
    // height.
    lua_pop(state, 1);
}

} // namespace foundation::script::luau::detail
