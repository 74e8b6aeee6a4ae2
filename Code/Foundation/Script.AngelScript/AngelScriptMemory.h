#pragma once
// The one heap of every AngelScript engine in the process, held to a cap: the
// library's memory functions and the script string's storage come from here.
// The count is atomic; everything else runs on the main thread.
#include "Foundation/Core/Base.h"

namespace foundation::script::angelscript::memory
{

using core::u64;

// 536870912 until a manager sets it.
inline constexpr u64 kDefaultCap = 536870912;

// Null when the block would lift the process total above the cap (the count
// then stays as it was) or the heap has none. 16-byte aligned.
void* Allocate(u64 size);
// Null does nothing.
void Free(void* pointer);

// For a forked child of a process with other threads: a lock one of them
// held in the process's allocator at the fork stays held in the child, so
// from here on blocks come from pages of the child's own and Free gives
// nothing back (the child ends without tearing its state down). The cap
// still holds.
void AllocateFromOwnPages();

// Hands Allocate and Free to the library; only the first call does anything,
// and it must come before the first engine is made.
void Install();

// Lowering the cap keeps what is held; only new requests fail.
void SetCap(u64 bytes);
u64 Cap();
// Bytes held by blocks of Allocate, headers not counted.
u64 HeldBytes();
// What a request may still take without passing the cap (0 when it is passed).
u64 RemainingBytes();

} // namespace foundation::script::angelscript::memory
