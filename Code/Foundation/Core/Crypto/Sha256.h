#pragma once
// The SHA-256 message digest of FIPS 180-4. Holds its block in place and
// allocates nothing; one object digests one message.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>

namespace foundation::core
{

namespace detail
{
extern u32 const kSha256Rounds[64];
} // namespace detail

// Each state word big-endian, first word first.
struct Sha256Digest
{
    static constexpr usize kSize = 32;

    u8 bytes[kSize] = {};

    // 64 lower-case hexadecimal digits, high nibble first.
    BasicString<char8_t> ToHex() const;

    friend bool operator==(Sha256Digest const&, Sha256Digest const&) noexcept = default;
};

class Sha256
{
public:
    Sha256() noexcept;

    void Update(Span<std::byte const> bytes) noexcept;
    // Pads and digests what was given. The object is spent afterwards: a new
    // message needs a new object.
    Sha256Digest Finish() noexcept;

    static Sha256Digest Of(Span<std::byte const> bytes) noexcept;

    // Folds the 64 bytes of the block into the state.
    void Compress() noexcept;

private:
    u32 m_state[8];
    u8 m_block[64];
    u64 m_used = 0;
    u64 m_length = 0;
};

} // namespace foundation::core
