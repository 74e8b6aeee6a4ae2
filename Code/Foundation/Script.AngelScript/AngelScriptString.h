#pragma once
// The script `string`: the declarations of the library's string add-on over
// storage from the capped script heap, so that strings count against the
// memory cap and a growth past it is the script exception "Out of memory"
// instead of heap use beyond the cap.
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script.AngelScript/AngelScriptForward.h"

namespace foundation::script::angelscript
{

using core::u32;
using core::u64;
using core::usize;

// Bytes, always followed by a NUL. Up to 15 need no storage of their own.
// The engine places values on its stack at 4-byte boundaries and may move
// none of them: the layout needs no more alignment than that and holds no
// pointer into itself.
class ScriptString
{
public:
    static constexpr u32 kInlineCapacity = 15;
    // The length is a script uint.
    static constexpr u64 kMaxSize = 0xFFFFFFFEu;

    ScriptString() noexcept { m_storage[0] = '\0'; }
    ScriptString(ScriptString&& other) noexcept;
    ~ScriptString() { ReleaseStorage(); }
    ScriptString(ScriptString const&) = delete;
    ScriptString& operator=(ScriptString const&) = delete;
    ScriptString& operator=(ScriptString&&) = delete;

    char const* Data() const noexcept { return IsInline() ? m_storage : Heap(); }
    char* Data() noexcept { return IsInline() ? m_storage : Heap(); }
    u32 Size() const noexcept { return m_size; }
    u32 Capacity() const noexcept { return m_capacity; }
    bool IsEmpty() const noexcept { return m_size == 0; }
    core::StringView View() const noexcept
    {
        return core::StringView(reinterpret_cast<char8_t const*>(Data()), m_size);
    }

    // Each answers false, leaving the text as it was, when the cap refuses
    // the storage. The bytes may lie inside this string.
    bool Assign(char const* data, u64 size);
    bool Append(char const* data, u64 size);
    // `position` at most the size.
    bool Insert(u64 position, char const* data, u64 size);
    // New bytes are NULs.
    bool Resize(u64 size);
    bool Reserve(u64 capacity);
    // `position` at most the size; the count is cut at the end.
    void Erase(u64 position, u64 count) noexcept;
    // Keeps the storage.
    void Clear() noexcept;

private:
    bool IsInline() const noexcept { return m_capacity == kInlineCapacity; }
    char* Heap() const noexcept;
    void SetHeap(char* block) noexcept;
    void ReleaseStorage() noexcept;
    // Takes over the other's text and leaves it empty.
    void TakeFrom(ScriptString& other) noexcept;

    // The inline bytes, or the heap block's address.
    char m_storage[kInlineCapacity + 1];
    u32 m_size = 0;
    u32 m_capacity = kInlineCapacity;
};

// Raises "Out of memory" on the running script, if any.
void RaiseOutOfMemory();

// Registers "string" (constructors, operators, methods and the format and
// parse functions of the add-on, under the same declarations) and its string
// factory. Answers the type id, or the engine's negative code.
int RegisterScriptString(asIScriptEngine* engine);

} // namespace foundation::script::angelscript
