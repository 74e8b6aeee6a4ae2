// Thread names: one thread-local record per thread, no lock needed because a
// thread reads and writes only its own.

#include "Foundation/Core/Threading/Thread.h"

#include <cstring>

namespace foundation::core
{

namespace
{

struct ThreadNameRecord
{
    char8_t name[32];
    u64 length;
};

ThreadNameRecord& LocalThreadName() noexcept
{
    static thread_local ThreadNameRecord record = {};
    return record;
}

} // namespace

void SetCurrentThreadName(BasicStringView<char8_t> name) noexcept
{
    ThreadNameRecord& record = LocalThreadName();
    usize const length = name.Size() < sizeof(record.name) - 1 ? name.Size() : sizeof(record.name) - 1;
    if (length != 0)
        std::memcpy(record.name, name.Data(), length);
    record.name[length] = u8'\0';
    record.length = length;
}

BasicStringView<char8_t> CurrentThreadName() noexcept
{
    ThreadNameRecord const& record = LocalThreadName();
    return BasicStringView<char8_t>(record.name, static_cast<usize>(record.length));
}

} // namespace foundation::core
