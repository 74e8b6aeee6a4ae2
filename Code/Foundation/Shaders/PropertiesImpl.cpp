#include "Foundation/Shaders/Properties.h"

#include "Foundation/Core/Text/Format.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORAVEL_SHADERS_AVX2_SCAN 1
#endif

namespace foundation::shaders
{

namespace
{

// The byte classes of the block grammar, one table look-up each: the
// declaration parser tests a byte a dozen times per declaration.
constexpr u8 kBlankClass = 1;
constexpr u8 kIdentifierStartClass = 2;
constexpr u8 kIdentifierPartClass = 4;

struct ByteClasses
{
    u8 of[256] = {};

    constexpr ByteClasses() noexcept
    {
        of[u8' '] = of[u8'\t'] = of[u8'\r'] = kBlankClass;
        for (unsigned unit = 0; unit < 256; ++unit)
        {
            bool const start = (unit >= u8'a' && unit <= u8'z') || (unit >= u8'A' && unit <= u8'Z') || unit == u8'_';
            if (start)
                of[unit] |= kIdentifierStartClass | kIdentifierPartClass;
            if (unit >= u8'0' && unit <= u8'9')
                of[unit] |= kIdentifierPartClass;
        }
    }
};

constexpr ByteClasses kByteClasses;

constexpr bool IsBlank(char8_t unit) noexcept
{
    return (kByteClasses.of[unit] & kBlankClass) != 0;
}

constexpr bool IsIdentifierStart(char8_t unit) noexcept
{
    return (kByteClasses.of[unit] & kIdentifierStartClass) != 0;
}

constexpr bool IsIdentifierPart(char8_t unit) noexcept
{
    return (kByteClasses.of[unit] & kIdentifierPartClass) != 0;
}

constexpr bool IsDigit(char8_t unit) noexcept
{
    return unit >= u8'0' && unit <= u8'9';
}

StringView Concat(String& storage, std::initializer_list<StringView> parts)
{
    storage.Clear();
    for (StringView part : parts)
        storage.Append(part);
    return storage.View();
}

usize FindByte(StringView text, usize from, char8_t unit) noexcept
{
    if (from >= text.Size())
        return text.Size();
    void const* hit = std::memchr(text.Data() + from, unit, text.Size() - from);
    return hit == nullptr ? text.Size() : static_cast<usize>(static_cast<char8_t const*>(hit) - text.Data());
}

usize CountLineFeeds(StringView text, usize from, usize to) noexcept
{
    usize count = 0;
    for (usize i = from; i < to; ++i)
        count += text.Data()[i] == u8'\n' ? 1 : 0;
    return count;
}

// The high bit of each byte of `word` that is not zero, exactly: no sum
// carries out of its byte.
constexpr u64 NonZeroBytes(u64 word) noexcept
{
    return (((word & 0x7F7F7F7F7F7F7F7Fu) + 0x7F7F7F7F7F7F7F7Fu) | word) & 0x8080808080808080u;
}

// The text before the first "//"; a one-byte text is not searched. Every
// line of a block goes through here: sixteen places are tested at once.
StringView CutComment(StringView text) noexcept
{
    usize const size = text.Size();
    if (size < 2)
        return text;
    char8_t const* const data = text.Data();
    usize i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (size >= 9 && size < 17)
    {
        // An effect's header and other short texts: the places 0 to 7 and
        // the last eight in two overlapping words each, every byte of a
        // word that is a slash followed by one marked by its high bit.
        auto const pairsAt = [data](usize from) noexcept
        {
            u64 here;
            u64 next;
            std::memcpy(&here, data + from, 8);
            std::memcpy(&next, data + from + 1, 8);
            u64 const other = (here ^ 0x2F2F2F2F2F2F2F2Fu) | (next ^ 0x2F2F2F2F2F2F2F2Fu);
            return ~NonZeroBytes(other) & 0x8080808080808080u;
        };
        if (u64 const early = pairsAt(0); early != 0)
            return text.SubStr(0, static_cast<usize>(__builtin_ctzll(early)) / 8);
        if (u64 const late = pairsAt(size - 9); late != 0)
            return text.SubStr(0, size - 9 + static_cast<usize>(__builtin_ctzll(late)) / 8);
        return text;
    }
#endif
#if defined(__SSE2__)
    __m128i const slash = _mm_set1_epi8('/');
    for (; i + 17 <= size; i += 16)
    {
        __m128i const here = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + i));
        __m128i const next = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + i + 1));
        int const mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, slash), _mm_cmpeq_epi8(next, slash)));
        if (mask != 0)
            return text.SubStr(0, i + static_cast<usize>(__builtin_ctz(static_cast<unsigned>(mask))));
    }
    // The last sixteen places, overlapping those already tested: none of
    // those held a pair, so the first bit set is still the first pair.
    if (i > 0 && i + 1 < size)
    {
        usize const last = size - 17;
        __m128i const here = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + last));
        __m128i const next = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + last + 1));
        int const mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, slash), _mm_cmpeq_epi8(next, slash)));
        if (mask != 0)
            return text.SubStr(0, last + static_cast<usize>(__builtin_ctz(static_cast<unsigned>(mask))));
        return text;
    }
#endif
    for (; i + 1 < size; ++i)
        if (data[i] == u8'/' && data[i + 1] == u8'/')
            return text.SubStr(0, i);
    return text;
}

// A block line's text before any "//", and where its feed is (the text's
// end when it has none). Block lines are short: one look at 64 bytes finds
// the feed and the first slash pair of nearly every one, where a search for
// the feed and then one for the comment cost a call and a loop each.
inline StringView BlockLine(StringView source, usize begin, usize& feed) noexcept
{
#if defined(__SSE2__)
    char8_t const* const data = source.Data() + begin;
    if (begin + 65 <= source.Size())
    {
        __m128i const lineFeed = _mm_set1_epi8('\n');
        __m128i const slash = _mm_set1_epi8('/');
        u64 feeds = 0;
        u64 slashes = 0;
        for (usize quarter = 0; quarter < 4; ++quarter)
        {
            __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + quarter * 16));
            feeds |= u64(static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed)))) << (quarter * 16);
            slashes |= u64(static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, slash)))) << (quarter * 16);
        }
        if (feeds != 0)
        {
            usize const length = static_cast<usize>(__builtin_ctzll(feeds));
            feed = begin + length;
            // A slash followed by a slash; the feed ends the line first, so
            // the one past the window never counts.
            u64 const pairs = slashes & (slashes >> 1) & ((u64(1) << length) - 1u);
            usize const cut = pairs != 0 ? static_cast<usize>(__builtin_ctzll(pairs)) : length;
            // The indent's leading spaces, up to eight, in one word: the
            // caller's trim then has at most the rest to walk. The byte at
            // `cut` is a feed or a slash, so the spaces never pass it.
            u64 word;
            std::memcpy(&word, data, 8);
            u64 const other = word ^ 0x2020202020202020u;
            u64 const nonSpace = NonZeroBytes(other);
            usize const spaces = nonSpace == 0 ? 8 : static_cast<usize>(__builtin_ctzll(nonSpace)) / 8;
            return StringView(data + spaces, cut - spaces);
        }
    }
#endif
    feed = FindByte(source, begin, u8'\n');
    return CutComment(source.SubStr(begin, feed - begin));
}

StringView TrimBlanks(StringView text) noexcept
{
    usize first = 0;
    usize last = text.Size();
    while (first < last && IsBlank(text.Data()[first]))
        ++first;
    while (last > first && IsBlank(text.Data()[last - 1]))
        --last;
    return text.SubStr(first, last - first);
}

// CountLineFeeds sixteen bytes at a time, for the long stretches between
// effect blocks.
usize CountFeedsWide(char8_t const* data, usize from, usize to) noexcept
{
    usize count = 0;
    usize at = from;
#if defined(__SSE2__)
    // Each block's feeds as ones, summed into two wide lanes (no bit-count
    // instruction is assumed).
    __m128i const feed = _mm_set1_epi8('\n');
    __m128i const one = _mm_set1_epi8(1);
    __m128i sums = _mm_setzero_si128();
    for (; at + 16 <= to; at += 16)
    {
        __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + at));
        __m128i const ones = _mm_and_si128(_mm_cmpeq_epi8(bytes, feed), one);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(ones, _mm_setzero_si128()));
    }
    count = static_cast<usize>(_mm_cvtsi128_si64(sums)) + static_cast<usize>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    // The rest eight bytes a word: a feed's byte marked by its high bit, the
    // marks summed into the top byte by one multiply.
    for (; at + 8 <= to; at += 8)
    {
        u64 word;
        std::memcpy(&word, data + at, 8);
        u64 const feeds = ~NonZeroBytes(word ^ 0x0A0A0A0A0A0A0A0Au) & 0x8080808080808080u;
        count += static_cast<usize>(((feeds >> 7) * 0x0101010101010101u) >> 56);
    }
    for (; at < to; ++at)
        count += data[at] == u8'\n' ? 1 : 0;
    return count;
}

// True when the keyword at `at` is its line's first word: only blanks
// between it and the line's start (or `from`, itself a line start), and no
// identifier byte right after it. The line's start goes to `lineStart`.
bool FirstWordAt(char8_t const* data, usize size, usize from, usize at, usize length, usize& lineStart) noexcept
{
    if (at + length < size && IsIdentifierPart(data[at + length]))
        return false;
    usize start = at;
    while (start > from && data[start - 1] != u8'\n')
    {
        if (!IsBlank(data[start - 1]))
            return false;
        --start;
    }
    lineStart = start;
    return true;
}

#if defined(QUORAVEL_SHADERS_AVX2_SCAN)
[[gnu::target("avx2")]] inline usize SumLanes(__m256i values) noexcept
{
    __m128i const half = _mm_add_epi64(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
    return static_cast<usize>(_mm_cvtsi128_si64(half)) +
           static_cast<usize>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}

// The feeds of two compares to a feed added: each feed is all ones.
[[gnu::target("avx2")]] inline usize FeedsOf(__m256i sum) noexcept
{
    __m256i const zero = _mm256_setzero_si256();
    return SumLanes(_mm256_sad_epu8(_mm256_sub_epi8(zero, sum), zero));
}

// A round's candidates, in order, and the line feeds of the round.
struct MaskedRound
{
    u64 mask;
    usize feeds;
};

// The keyword search's rounds on processors that have the wide registers:
// the search is most of the parse of a large source, and the baseline's
// sixteen-byte registers halve its speed. From `position` up to the first
// 64-byte round that holds a candidate, whose mask and feeds are handed
// back with `position` at the round and `passed` grown by the feeds before
// it; false at the rounds' end, with `position` where the narrower rounds
// go on. The candidates are tested by the caller, outside this function:
// across a call from here into the baseline's code the compiler may keep
// values in the wide registers (it knows the callee spares them), so their
// upper halves stay in use, and on some processors the next baseline vector
// instruction and the next wide one after it then each cost a state change
// of about a hundred cycles, once per block found.
template <bool kCopy>
[[gnu::target("avx2"), gnu::noinline]] bool NextWideRound(char8_t const* data, usize size, usize length,
                                                          char8_t firstByte, char8_t lastByte, usize& position,
                                                          usize& passed, MaskedRound& round, detail::PassedText& copy)
{
    // Locals, not the references, which the rounds would store every round.
    usize at = position;
    usize counted = passed;
    // The copy's target in locals too: a byte store may alias any field.
    char8_t* const copyTo = copy.to;
    usize const copyFrom = copy.from;
    __m256i const first = _mm256_set1_epi8(static_cast<char>(firstByte));
    __m256i const last = _mm256_set1_epi8(static_cast<char>(lastByte));
    __m256i const feed = _mm256_set1_epi8('\n');
    __m256i const zero = _mm256_setzero_si256();
    // 128 bytes a round, with one test for any candidate: the masks are
    // made only in the rare round that has one. Each lane gains up to four
    // a round, so the lanes are summed after every batch of 63 rounds.
    usize const reach = (length - 1) + 128;
    while (at + reach <= size)
    {
        usize const left = (size - reach - at) / 128 + 1;
        usize const batchEnd = at + (left < 63 ? left : 63) * 128;
        __m256i lanes = zero;
        for (; at != batchEnd; at += 128)
        {
            char8_t const* const pair = data + at;
            __m256i const heads0 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(pair));
            __m256i const heads1 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(pair + 32));
            __m256i const heads2 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(pair + 64));
            __m256i const heads3 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(pair + 96));
            if constexpr (kCopy)
            {
                char8_t* const to = copyTo + (at - copyFrom);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), heads0);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), heads1);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 64), heads2);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 96), heads3);
            }
            char8_t const* const tails = pair + length - 1;
            __m256i const hits0 = _mm256_and_si256(
                _mm256_cmpeq_epi8(heads0, first),
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(tails)), last));
            __m256i const hits1 = _mm256_and_si256(
                _mm256_cmpeq_epi8(heads1, first),
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(tails + 32)), last));
            __m256i const hits2 = _mm256_and_si256(
                _mm256_cmpeq_epi8(heads2, first),
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(tails + 64)), last));
            __m256i const hits3 = _mm256_and_si256(
                _mm256_cmpeq_epi8(heads3, first),
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(tails + 96)), last));
            __m256i const feeds0 = _mm256_cmpeq_epi8(heads0, feed);
            __m256i const feeds1 = _mm256_cmpeq_epi8(heads1, feed);
            __m256i const any = _mm256_or_si256(_mm256_or_si256(hits0, hits1), _mm256_or_si256(hits2, hits3));
            if (!_mm256_testz_si256(any, any)) [[unlikely]]
            {
                if constexpr (kCopy)
                    copy.reached = at + 128;
                counted += SumLanes(_mm256_sad_epu8(lanes, zero));
                u64 const mask0 = static_cast<u32>(_mm256_movemask_epi8(hits0)) |
                                  (u64(static_cast<u32>(_mm256_movemask_epi8(hits1))) << 32);
                usize const count0 = FeedsOf(_mm256_add_epi8(feeds0, feeds1));
                if (mask0 != 0)
                {
                    round = MaskedRound{mask0, count0};
                }
                else
                {
                    counted += count0;
                    at += 64;
                    round = MaskedRound{static_cast<u32>(_mm256_movemask_epi8(hits2)) |
                                            (u64(static_cast<u32>(_mm256_movemask_epi8(hits3))) << 32),
                                        FeedsOf(_mm256_add_epi8(_mm256_cmpeq_epi8(heads2, feed),
                                                                _mm256_cmpeq_epi8(heads3, feed)))};
                }
                position = at;
                passed = counted;
                return true;
            }
            // A feed compares as all ones: subtracting adds one to its lane.
            lanes = _mm256_sub_epi8(lanes, feeds0);
            lanes = _mm256_sub_epi8(lanes, feeds1);
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(heads2, feed));
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(heads3, feed));
        }
        counted += SumLanes(_mm256_sad_epu8(lanes, zero));
    }
    // Fewer than 128 bytes are left here: at most one 64-byte round.
    for (; at + (length - 1) + 64 <= size; at += 64)
    {
        __m256i const heads0 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(data + at));
        __m256i const heads1 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(data + at + 32));
        if constexpr (kCopy)
        {
            char8_t* const to = copyTo + (at - copyFrom);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), heads0);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), heads1);
        }
        __m256i const tails0 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(data + at + length - 1));
        __m256i const tails1 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(data + at + length - 1 + 32));
        u64 const mask = static_cast<u32>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(heads0, first),
                                                                                _mm256_cmpeq_epi8(tails0, last)))) |
                         (u64(static_cast<u32>(_mm256_movemask_epi8(
                              _mm256_and_si256(_mm256_cmpeq_epi8(heads1, first), _mm256_cmpeq_epi8(tails1, last)))))
                          << 32);
        usize const count = FeedsOf(_mm256_add_epi8(_mm256_cmpeq_epi8(heads0, feed), _mm256_cmpeq_epi8(heads1, feed)));
        if (mask != 0) [[unlikely]]
        {
            if constexpr (kCopy)
                copy.reached = at + 64;
            round = MaskedRound{mask, count};
            position = at;
            passed = counted;
            return true;
        }
        counted += count;
    }
    if constexpr (kCopy)
        copy.reached = copy.reached > at ? copy.reached : at;
    position = at;
    passed = counted;
    return false;
}

// A round's candidates handed to `found` in order; the round's `roundFeeds`
// are added to `passed` when none is taken.
template <class Found>
bool RoundCandidates(usize round, u64 mask, usize roundFeeds, usize& at, usize& passed, Found const& found)
{
    at = round;
    while (mask != 0)
    {
        if (found(round, round + static_cast<usize>(__builtin_ctzll(mask)), passed))
            return true;
        mask &= mask - 1;
    }
    passed += roundFeeds;
    return false;
}

// True when `found` took a candidate; otherwise `at` stands where the
// narrower rounds go on and `feeds` holds the line feeds passed.
template <bool kCopy, class Found>
bool ScanKeywordWide(char8_t const* data, usize size, usize length, char8_t firstByte, char8_t lastByte, usize& at,
                     usize& feeds, detail::PassedText& copy, Found const& found)
{
    usize passed = 0;
    usize position = at;
    MaskedRound round;
    while (NextWideRound<kCopy>(data, size, length, firstByte, lastByte, position, passed, round, copy))
    {
        if (RoundCandidates(position, round.mask, round.feeds, at, passed, found))
            return true;
        position += 64;
    }
    at = position;
    feeds = passed;
    return false;
}

bool HasWideRegisters() noexcept
{
    static bool const wide = __builtin_cpu_supports("avx2");
    return wide;
}

// The same rounds where the processor compares sixty-four bytes into a mask
// register: a third of the instructions per round, the feeds counted by one
// population count instead of byte lanes summed now and then.
// The 64-byte rounds from `position` up to the first that holds a
// candidate, whose mask and feeds are handed back; false at the rounds' end.
// Two rounds are tested at once, 128 bytes with one test for any candidate:
// a candidate's last byte comes from a second load at the keyword's length,
// and the first-byte compare is masked by it, so a pair of rounds costs four
// loads and one branch where one round at a time cost a branch, two shifts
// by a variable count and a mask merge each. For keywords of 2 to 64 bytes.
// Kept apart from the candidates' test: with a call in the loop, the
// compiler kept the loop's constants on the stack and reloaded them every
// round.
template <bool kCopy>
[[gnu::target("avx512f,avx512bw,popcnt"), gnu::noinline]] bool NextMaskedRound(char8_t const* data, usize size,
                                                                               usize length, char8_t firstByte,
                                                                               char8_t lastByte, usize& position,
                                                                               usize& passed, MaskedRound& round,
                                                                               detail::PassedText& copy)
{
    // Locals, not the two references: those might be one variable, and the
    // loop stored and reloaded both every round.
    usize at = position;
    usize counted = passed;
    // The copy's target in locals too: a byte store may alias any field.
    char8_t* const copyTo = copy.to;
    usize const copyFrom = copy.from;
    __m512i const first = _mm512_set1_epi8(static_cast<char>(firstByte));
    __m512i const last = _mm512_set1_epi8(static_cast<char>(lastByte));
    __m512i const feed = _mm512_set1_epi8('\n');
    usize const tail = length - 1;
    __m512i const zero = _mm512_setzero_si512();
    __m512i const one = _mm512_set1_epi8(1);
    // Both tail loads of a pair stay inside the text. The feeds are counted
    // in byte lanes, one masked add per 64 bytes instead of a move, a count
    // and an add, and the lanes summed after each batch of at most 127
    // pairs (each lane gains up to two a pair) or at a candidate.
    while (at + tail + 128 <= size)
    {
        usize const left = (size - tail - 128 - at) / 128 + 1;
        usize const batchEnd = at + (left < 127 ? left : 127) * 128;
        __m512i lanes = zero;
        for (; at != batchEnd; at += 128)
        {
            char8_t const* const pair = data + at;
            __m512i const heads0 = _mm512_loadu_si512(pair);
            __m512i const heads1 = _mm512_loadu_si512(pair + 64);
            if constexpr (kCopy)
            {
                char8_t* const to = copyTo + (at - copyFrom);
                _mm512_storeu_si512(to, heads0);
                _mm512_storeu_si512(to + 64, heads1);
            }
            __mmask64 const hits0 = _mm512_mask_cmpeq_epi8_mask(
                _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(pair + tail), last), heads0, first);
            __mmask64 const hits1 = _mm512_mask_cmpeq_epi8_mask(
                _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(pair + tail + 64), last), heads1, first);
            __mmask64 const feeds0 = _mm512_cmpeq_epi8_mask(heads0, feed);
            __mmask64 const feeds1 = _mm512_cmpeq_epi8_mask(heads1, feed);
            if (!_kortestz_mask64_u8(hits0, hits1)) [[unlikely]]
            {
                if constexpr (kCopy)
                    copy.reached = at + 128;
                counted += static_cast<usize>(_mm512_reduce_add_epi64(_mm512_sad_epu8(lanes, zero)));
                usize const count0 = static_cast<usize>(__builtin_popcountll(feeds0));
                if (hits0 != 0)
                {
                    round = MaskedRound{static_cast<u64>(hits0), count0};
                }
                else
                {
                    counted += count0;
                    at += 64;
                    round = MaskedRound{static_cast<u64>(hits1), static_cast<usize>(__builtin_popcountll(feeds1))};
                }
                position = at;
                passed = counted;
                return true;
            }
            lanes = _mm512_mask_add_epi8(lanes, feeds0, lanes, one);
            lanes = _mm512_mask_add_epi8(lanes, feeds1, lanes, one);
        }
        counted += static_cast<usize>(_mm512_reduce_add_epi64(_mm512_sad_epu8(lanes, zero)));
    }
    if constexpr (kCopy)
        copy.reached = copy.reached > at ? copy.reached : at;
    position = at;
    passed = counted;
    return false;
}

template <bool kCopy, class Found>
[[gnu::target("avx512f,avx512bw,popcnt")]] bool ScanKeywordMasked(char8_t const* data, usize size, usize length,
                                                                  char8_t firstByte, char8_t lastByte, usize& at,
                                                                  usize& feeds, detail::PassedText& copy,
                                                                  Found const& found)
{
    usize passed = 0;
    usize position = at;
    MaskedRound round;
    while (length >= 2 && length <= 64 &&
           NextMaskedRound<kCopy>(data, size, length, firstByte, lastByte, position, passed, round, copy))
    {
        if (RoundCandidates(position, round.mask, round.feeds, at, passed, found))
            return true;
        position += 64;
    }
    __m512i const first = _mm512_set1_epi8(static_cast<char>(firstByte));
    __m512i const last = _mm512_set1_epi8(static_cast<char>(lastByte));
    __m512i const feed = _mm512_set1_epi8('\n');
    for (; position + (length - 1) + 64 <= size; position += 64)
    {
        __m512i const heads = _mm512_loadu_si512(data + position);
        if constexpr (kCopy)
        {
            _mm512_storeu_si512(copy.to + (position - copy.from), heads);
            copy.reached = position + 64;
        }
        __mmask64 const mask = _mm512_mask_cmpeq_epi8_mask(
            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(data + position + length - 1), last), heads, first);
        usize const roundFeeds = static_cast<usize>(__builtin_popcountll(_mm512_cmpeq_epi8_mask(heads, feed)));
        if (RoundCandidates(position, mask, roundFeeds, at, passed, found))
            return true;
    }
    at = position;
    feeds = passed;
    return false;
}

bool HasMaskRegisters() noexcept
{
    static bool const masked = __builtin_cpu_supports("avx512bw");
    return masked;
}
#endif

// Finds the first line at or after `from` (a line start, on line `fromLine`)
// whose first word is the keyword. Occurrences of the keyword are looked for
// sixteen bytes at a time by its first and last bytes, the line feeds passed
// counted on the way, and only those occurrences are checked for being a
// first word: most lines of a shader cannot hold it, and walking them one by
// one cost more than the rest of the parse. The earliest occurrence that is a
// first word lies on the earliest such line.
template <bool kCopy>
bool FindKeywordLine(StringView text, StringView keyword, usize from, u32 fromLine, usize& lineStart, u32& line,
                     detail::PassedText& copy)
{
    usize const size = text.Size();
    usize const length = keyword.Size();
    char8_t const* const data = text.Data();
    char8_t const* const word = keyword.Data();
    if (length == 0 || from >= size || size - from < length)
        return false;
    // `feeds` counts the line feeds in [from, at).
    auto const found = [&](usize at, usize candidate, usize feeds) noexcept
    {
        if (std::memcmp(data + candidate, word, length) != 0 ||
            !FirstWordAt(data, size, from, candidate, length, lineStart))
            return false;
        // Between a line's start and its first word lie only blanks.
        usize const before = lineStart > at ? CountFeedsWide(data, at, lineStart) : 0;
        line = fromLine + static_cast<u32>(feeds + before);
        return true;
    };
    usize const lastStart = size - length;
    usize at = from;
    usize feeds = 0;
#if defined(__SSE2__)
    __m128i const first = _mm_set1_epi8(static_cast<char>(word[0]));
    __m128i const last = _mm_set1_epi8(static_cast<char>(word[length - 1]));
    __m128i const feed = _mm_set1_epi8('\n');
    __m128i const one = _mm_set1_epi8(1);
    // Feeds of the blocks passed, in two wide lanes.
    __m128i sums = _mm_setzero_si128();
#if defined(QUORAVEL_SHADERS_AVX2_SCAN)
    if (HasMaskRegisters())
    {
        usize passed = 0;
        if (ScanKeywordMasked<kCopy>(data, size, length, word[0], word[length - 1], at, passed, copy, found))
            return true;
        sums = _mm_cvtsi64_si128(static_cast<long long>(passed));
    }
    else if (HasWideRegisters())
    {
        usize passed = 0;
        if (ScanKeywordWide<kCopy>(data, size, length, word[0], word[length - 1], at, passed, copy, found))
            return true;
        sums = _mm_cvtsi64_si128(static_cast<long long>(passed));
    }
#endif
    auto const total = [&]() noexcept
    {
        return static_cast<usize>(_mm_cvtsi128_si64(sums)) +
               static_cast<usize>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    };
    // Thirty-two bytes a round while both last-byte loads stay inside the
    // text, the feeds counted per byte lane and summed before a lane can wrap.
    {
        __m128i lanes = _mm_setzero_si128();
        u32 rounds = 0;
        for (; at + (length - 1) + 32 <= size; at += 32)
        {
            __m128i const heads0 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + at));
            __m128i const heads1 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + at + 16));
            __m128i const tails0 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + at + length - 1));
            __m128i const tails1 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + at + length - 1 + 16));
            unsigned mask =
                static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads0, first), _mm_cmpeq_epi8(tails0, last)))) |
                (static_cast<unsigned>(
                     _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads1, first), _mm_cmpeq_epi8(tails1, last))))
                 << 16);
            if (mask != 0) [[unlikely]]
            {
                __m128i const pending = _mm_sad_epu8(lanes, _mm_setzero_si128());
                usize const passed = total() + static_cast<usize>(_mm_cvtsi128_si64(pending)) +
                                     static_cast<usize>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pending, pending)));
                while (mask != 0)
                {
                    if (found(at, at + static_cast<usize>(__builtin_ctz(mask)), passed))
                        return true;
                    mask &= mask - 1;
                }
            }
            // A feed compares as all ones: subtracting adds one to its lane.
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(heads0, feed));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(heads1, feed));
            if (++rounds == 127)
            {
                sums = _mm_add_epi64(sums, _mm_sad_epu8(lanes, _mm_setzero_si128()));
                lanes = _mm_setzero_si128();
                rounds = 0;
            }
        }
        sums = _mm_add_epi64(sums, _mm_sad_epu8(lanes, _mm_setzero_si128()));
    }
    // Blocks whose last-byte load stays inside the text.
    for (; at + (length - 1) + 16 <= size; at += 16)
    {
        __m128i const heads = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + at));
        __m128i const tails = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + at + length - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
        while (mask != 0) [[unlikely]]
        {
            if (found(at, at + static_cast<usize>(__builtin_ctz(mask)), total()))
                return true;
            mask &= mask - 1;
        }
        __m128i const ones = _mm_and_si128(_mm_cmpeq_epi8(heads, feed), one);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(ones, _mm_setzero_si128()));
    }
    feeds = total();
#endif
    for (; at <= lastStart; ++at)
    {
        if (data[at] == word[0] && found(at, at, feeds))
            return true;
        feeds += data[at] == u8'\n' ? 1 : 0;
    }
    return false;
}

#if defined(__SSE2__)
// The variant flags by the first byte and length of their names, each name
// zero-padded to sixteen bytes: a header's flag is found by one look-up and
// one compare, where the search by length took a jump that the next block's
// flag, nearly always another, sent elsewhere.
constexpr u32 FlagSlotOf(StringView name, u32 factor) noexcept
{
    return (static_cast<u32>(name.Data()[0]) + static_cast<u32>(name.Size()) * factor) & 31u;
}

// The first factor that gives every flag a slot of its own.
constexpr u32 FindFlagSlotFactor() noexcept
{
    for (u32 factor = 1; factor < 64; ++factor)
    {
        bool distinct = true;
        for (usize i = 0; i < kShaderFlagNameCount; ++i)
            for (usize j = 0; j < i; ++j)
                distinct = distinct &&
                           FlagSlotOf(kShaderFlagNames[i].name, factor) != FlagSlotOf(kShaderFlagNames[j].name, factor);
        if (distinct)
            return factor;
    }
    return 0;
}

constexpr u32 kFlagSlotFactor = FindFlagSlotFactor();
static_assert(kFlagSlotFactor != 0, "the flag names need another slot formula");

struct FlagSlots
{
    struct Slot
    {
        alignas(16) char8_t name[16] = {};
        ShaderFlags flag = 0;
    };
    Slot of[32] = {};

    constexpr FlagSlots() noexcept
    {
        for (ShaderFlagName const& entry : kShaderFlagNames)
        {
            Slot& slot = of[FlagSlotOf(entry.name, kFlagSlotFactor)];
            for (usize i = 0; i < entry.name.Size() && i < 16; ++i)
                slot.name[i] = entry.name.Data()[i];
            slot.flag = entry.flag;
        }
    }
};

constexpr bool FlagNamesFitSlots() noexcept
{
    for (ShaderFlagName const& entry : kShaderFlagNames)
        if (entry.name.IsEmpty() || entry.name.Size() > 16)
            return false;
    return true;
}
static_assert(FlagNamesFitSlots());

constexpr FlagSlots kFlagSlots;

// The byte classes of sixteen bytes as bits, as the class table has them.
struct HeaderClasses
{
    u32 blank;
    u32 start;
    u32 part;
    u32 colon;
};

inline HeaderClasses ClassifySixteen(__m128i bytes) noexcept
{
    auto const bits = [](__m128i mask) noexcept { return static_cast<u32>(_mm_movemask_epi8(mask)); };
    __m128i const blank = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
    // Signed compares: a byte of 0x80 or above is below every bound.
    __m128i const lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    __m128i const letter =
        _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    __m128i const digit =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    __m128i const start = _mm_or_si128(letter, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')));
    return HeaderClasses{bits(blank), bits(start), bits(_mm_or_si128(start, digit)),
                         bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(':')))};
}

// The first place at or after `from` whose bit is set; `bits` has every bit
// from the text's end on set, so one is always found.
inline usize NextSet(u64 bits, usize from) noexcept
{
    return from + static_cast<usize>(__builtin_ctzll(bits >> from));
}
#endif

// An effect's header of the common shape, "<Name> : <FLAG>" between blanks,
// read at once from bit masks of its bytes: the byte loops' exits and the
// flag's search by length each depend on the names, which differ from one
// block to the next. Takes the name and flag and returns true only for a
// header that ParseEffectHeader reads without an error (a comment's slash
// has no place in the shape); anything else is left to it, with `effect`
// unchanged.
bool QuickEffectHeader(StringView source, StringView header, ShaderEffect& effect) noexcept
{
#if defined(__SSE2__)
    usize const size = header.Size();
    char8_t const* const data = header.Data();
    // The header's 32 bytes and a flag's 16 past any of them are read.
    if (size > 32 || static_cast<usize>(source.Data() + source.Size() - data) < 48)
        return false;
    HeaderClasses const low = ClassifySixteen(_mm_loadu_si128(reinterpret_cast<__m128i const*>(data)));
    HeaderClasses const high = ClassifySixteen(_mm_loadu_si128(reinterpret_cast<__m128i const*>(data + 16)));
    auto const join = [](u32 first, u32 second) noexcept { return u64(first) | (u64(second) << 16); };
    u64 const inside = (u64(1) << size) - 1;
    u64 const solid = ~join(low.blank, high.blank) | ~inside;
    u64 const breaks = ~join(low.part, high.part) | ~inside;
    u64 const start = join(low.start, high.start) & inside;
    u64 const colon = join(low.colon, high.colon) & inside;
    usize const nameAt = NextSet(solid, 0);
    if (((start >> nameAt) & 1) == 0)
        return false;
    usize const nameEnd = NextSet(breaks, nameAt + 1);
    usize const colonAt = NextSet(solid, nameEnd);
    if (((colon >> colonAt) & 1) == 0)
        return false;
    usize const flagAt = NextSet(solid, colonAt + 1);
    if (((start >> flagAt) & 1) == 0)
        return false;
    usize const flagEnd = NextSet(breaks, flagAt + 1);
    usize const flagSize = flagEnd - flagAt;
    if (NextSet(solid, flagEnd) != size || flagSize > 16)
        return false;
    FlagSlots::Slot const& slot = kFlagSlots.of[FlagSlotOf(StringView(data + flagAt, flagSize), kFlagSlotFactor)];
    __m128i const lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i const flag = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<__m128i const*>(data + flagAt)),
                                       _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(flagSize))));
    __m128i const same = _mm_cmpeq_epi8(flag, _mm_load_si128(reinterpret_cast<__m128i const*>(slot.name)));
    if (_mm_movemask_epi8(same) != 0xFFFF)
        return false;
    effect.name.Assign(StringView(data + nameAt, nameEnd - nameAt));
    effect.flag = slot.flag;
    return true;
#else
    (void)source;
    (void)header;
    (void)effect;
    return false;
#endif
}

ShaderEffectBlock ParseEffectFrom(StringView source, usize from, u32 fromLine, detail::PassedText* copy)
{
    ShaderEffectBlock result;
    usize lineStart = 0;
    u32 line = 0;
    detail::PassedText none{nullptr, from, from};
    bool const found =
        copy != nullptr
            ? FindKeywordLine<true>(source, detail::kEffectGrammar.keyword, from, fromLine, lineStart, line, *copy)
            : FindKeywordLine<false>(source, detail::kEffectGrammar.keyword, from, fromLine, lineStart, line, none);
    if (!found)
        return result;

    ShaderPropertiesBlock block;
    detail::BlockParse parse;
    detail::ParseBlockAt(source, lineStart, line, detail::kEffectGrammar, block, parse);
    if (!QuickEffectHeader(source, parse.header, result.effect))
        detail::ParseEffectHeader(parse.header, line, result.effect, result.errors);
    for (ShaderPropertyError& error : block.errors)
        result.errors.PushBack(std::move(error));

    if (parse.closed && parse.markerCount == 0)
    {
        result.errors.PushBack(ShaderPropertyError{
            line, String(u8"an effect needs one float property marked (gate): the value that turns it on")});
    }
    else if (parse.gateCount > 1)
    {
        ShaderProperty const& first = block.properties[static_cast<usize>(parse.gates[0])];
        ShaderProperty const& second = block.properties[static_cast<usize>(parse.gates[1])];
        String message;
        result.errors.PushBack(ShaderPropertyError{
            second.line, String(Concat(message, {u8"an effect has one (gate); '", first.name, u8"' is it already"}))});
    }

    if (parse.gateCount != 0)
        result.effect.gate = static_cast<u32>(parse.gates[0]);
    result.effect.properties = std::move(block.properties);
    result.effect.dataSize = block.uniformSize;
    result.found = true;
    result.begin = block.begin;
    result.end = block.end;
    result.line = block.beginLine;
    result.endLine = block.endLine;
    return result;
}

void LayOut(ShaderPropertiesBlock& block)
{
    u32 cursor = 0;
    u32 textures = 0;
    u32 samplers = 0;
    bool anyUniform = false;
    for (ShaderProperty& property : block.properties)
    {
        if (detail::IsUniformType(property.type))
        {
            u32 const size = detail::kTypes[property.type].components * 4;
            // HLSL constant buffers never let a member straddle a 16-byte row.
            if (cursor / 16 != (cursor + size - 1) / 16)
                cursor = static_cast<u32>(core::AlignUp(cursor, 16));
            property.offset = cursor;
            property.size = size;
            cursor += size;
            anyUniform = true;
        }
        else if (property.type == kPropertySampler)
        {
            property.binding = samplers++;
        }
        else
        {
            property.binding = textures++;
        }
    }
    block.uniformSize = anyUniform ? static_cast<u32>(core::AlignUp(cursor, 16)) : 0;
}

} // namespace

ShaderProperty const* ShaderEffect::Gate() const noexcept
{
    return gate < properties.Size() ? &properties[gate] : nullptr;
}

ShaderProperty const* ShaderEffect::FindProperty(StringView propertyName) const noexcept
{
    for (ShaderProperty const& property : properties)
        if (property.name.View() == propertyName)
            return &property;
    return nullptr;
}

bool HasShaderEffect(StringView source) noexcept
{
    usize lineStart = 0;
    u32 line = 0;
    detail::PassedText none{nullptr, 0, 0};
    return FindKeywordLine<false>(source, detail::kEffectGrammar.keyword, 0, 1, lineStart, line, none);
}

ShaderEffectBlock ParseShaderEffect(StringView source, u64 start)
{
    // The first line that begins at or after `start`.
    usize from = 0;
    u32 line = 1;
    while (from < start)
    {
        usize const lineFeed = FindByte(source, from, u8'\n');
        if (lineFeed >= source.Size())
            return ShaderEffectBlock();
        from = lineFeed + 1;
        ++line;
    }
    return ParseEffectFrom(source, from, line, nullptr);
}

core::Array<ShaderEffectBlock> ParseShaderEffects(StringView source)
{
    core::Array<ShaderEffectBlock> blocks;
    usize from = 0;
    u32 line = 1;
    for (;;)
    {
        ShaderEffectBlock block = ParseEffectFrom(source, from, line, nullptr);
        if (!block.found)
            break;
        bool const advances = block.end > block.begin;
        // A block ends just past its closing line's feed, so the next search
        // starts on the following line.
        from = static_cast<usize>(block.end);
        line = block.endLine + 1;
        blocks.PushBack(std::move(block));
        if (!advances)
            break;
    }
    return blocks;
}

namespace
{

// The reader's steps as the declaration parser takes them, a dozen per
// line: inlined there instead of called.
[[gnu::always_inline]] inline void SkipReaderSpace(detail::LineReader& reader) noexcept
{
    char8_t const* const data = reader.text.Data();
    usize position = reader.position;
    while (position < reader.length && IsBlank(data[position]))
        ++position;
    reader.position = position;
}

[[gnu::always_inline]] inline bool TakeFromReader(detail::LineReader& reader, char8_t c) noexcept
{
    SkipReaderSpace(reader);
    if (c == 0)
        return reader.AtEnd();
    if (reader.position < reader.length && reader.text.Data()[reader.position] == c)
    {
        ++reader.position;
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline StringView IdentifierFromReader(detail::LineReader& reader) noexcept
{
    SkipReaderSpace(reader);
    char8_t const* const data = reader.text.Data();
    usize const start = reader.position;
    usize position = start;
    if (position >= reader.length || !IsIdentifierStart(data[position]))
        return StringView(data + start, 0);
    ++position;
    while (position < reader.length && IsIdentifierPart(data[position]))
        ++position;
    reader.position = position;
    return StringView(data + start, position - start);
}

// Up to 15 digits and one point, the value is an integer below 2^53 over a
// power of ten that a double holds exactly: their quotient is the correctly
// rounded value the full conversion gives too.
inline f32 ShortDecimal(u64 whole, u32 fraction, bool negative) noexcept
{
    static constexpr double kTens[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double const value = fraction == 0 ? static_cast<double>(whole) : static_cast<double>(whole) / kTens[fraction];
    return static_cast<f32>(negative ? -value : value);
}

[[gnu::noinline]] bool ReadNumber(detail::LineReader& reader, f32& out) noexcept
{
    SkipReaderSpace(reader);
    usize const length = reader.length;
    usize const start = reader.position;
    char8_t const* const data = reader.text.Data();
    usize i = start;
    if (i < length && (data[i] == u8'-' || data[i] == u8'+'))
        ++i;
    usize const mantissa = i;
    bool digit = false;
    // The digits as an integer, those after the point and the points seen.
    u64 whole = 0;
    u32 digits = 0;
    u32 fraction = 0;
    u32 points = 0;
    for (; i < length && (IsDigit(data[i]) || data[i] == u8'.'); ++i)
    {
        if (data[i] == u8'.')
        {
            ++points;
            continue;
        }
        digit = true;
        whole = whole * 10 + u64(data[i] - u8'0');
        ++digits;
        fraction += points;
    }
    if (!digit)
    {
        reader.position = start;
        return false;
    }
    bool const exponent = i < length && (data[i] == u8'e' || data[i] == u8'E');
    if (!exponent && digits <= 15 && points <= 1)
    {
        out = ShortDecimal(whole, fraction, data[start] == u8'-');
        reader.position = i;
        return true;
    }
    if (exponent)
    {
        ++i;
        if (i < length && (data[i] == u8'-' || data[i] == u8'+'))
            ++i;
        while (i < length && IsDigit(data[i]))
            ++i;
    }
    char const* first = reinterpret_cast<char const*>(data + (data[start] == u8'+' ? mantissa : start));
    char const* last = reinterpret_cast<char const*>(data + i);
    double value = 0.0;
    if (!core::detail::FloatFromChars(first, last, value))
    {
        reader.position = start;
        return false;
    }
    out = static_cast<f32>(value);
    reader.position = i;
    return true;
}

// The common case, a plain decimal of up to 15 digits, inlined where the
// declaration parser reads its numbers (ten or so per block); anything else
// goes through the whole reader.
[[gnu::always_inline]] inline bool NumberFromReader(detail::LineReader& reader, f32& out) noexcept
{
    SkipReaderSpace(reader);
    usize const length = reader.length;
    usize const start = reader.position;
    char8_t const* const data = reader.text.Data();
    usize i = start;
    if (i < length && data[i] == u8'-')
        ++i;
    u64 whole = 0;
    u32 digits = 0;
    u32 fraction = 0;
    u32 points = 0;
    for (; i < length; ++i)
    {
        u32 const digit = static_cast<u32>(data[i]) - u8'0';
        if (digit < 10)
        {
            whole = whole * 10 + digit;
            ++digits;
            fraction += points;
        }
        else if (data[i] == u8'.')
        {
            ++points;
        }
        else
        {
            break;
        }
    }
    bool const exponent = i < length && (data[i] == u8'e' || data[i] == u8'E');
    if (digits == 0 || exponent || digits > 15 || points > 1)
        return ReadNumber(reader, out);
    out = ShortDecimal(whole, fraction, data[start] == u8'-');
    reader.position = i;
    return true;
}

// The declaration reader's common case, read in one pass: a uniform with
// plain decimals, each token where the grammar wants it. A trimmed
// declaration that parses ends in its ";", and that byte stops every loop
// below (it is no blank, digit, point or identifier byte), so none of them
// tests for the end. Anything else, malformed or merely unusual (an
// exponent, a "+", a long number), is left to the full reader with nothing
// changed, which then gives the same result and the same error it always
// gave.
[[gnu::always_inline]] inline void SkipBlanksBeforeEnd(char8_t const*& at) noexcept
{
    while (IsBlank(*at))
        ++at;
}

[[gnu::always_inline]] inline char8_t const* IdentifierEndBeforeEnd(char8_t const* at) noexcept
{
    if (!IsIdentifierStart(*at))
        return at;
    ++at;
    while (IsIdentifierPart(*at))
        ++at;
    return at;
}

// The decimals that NumberFromReader converts itself, the same way.
[[gnu::always_inline]] inline bool QuickNumber(char8_t const*& at, f32& out) noexcept
{
    // A lone digit, the most common default and bound of all. `at` is
    // before the final ";" here, so the byte after the digit is there.
    u32 const lone = static_cast<u32>(at[0]) - u8'0';
    if (lone < 10 && static_cast<u32>(at[1]) - u8'0' >= 10 && at[1] != u8'.' && (at[1] | 0x20) != u8'e')
    {
        out = static_cast<f32>(lone);
        ++at;
        return true;
    }
    char8_t const* i = at;
    bool const negative = *i == u8'-';
    i += negative ? 1 : 0;
    u64 whole = 0;
    u32 digits = 0;
    u32 fraction = 0;
    u32 points = 0;
    for (;; ++i)
    {
        u32 const digit = static_cast<u32>(*i) - u8'0';
        if (digit < 10)
        {
            whole = whole * 10 + digit;
            ++digits;
            fraction += points;
        }
        else if (*i == u8'.')
        {
            ++points;
        }
        else
        {
            break;
        }
    }
    if (digits - 1u >= 15u || points > 1 || (*i | 0x20) == u8'e')
        return false;
    out = ShortDecimal(whole, fraction, negative);
    at = i;
    return true;
}

// The uniform type keyword at `at`, matched in place and passed; null for
// any other word, which the full reader then names. `last` is the final
// ";", so the byte after a keyword that fits before it can be read.
[[gnu::always_inline]] inline detail::PropertyType const* QuickUniformType(char8_t const*& at,
                                                                           char8_t const* last) noexcept
{
    usize const room = static_cast<usize>(last - at);
    if (room >= 5 && std::memcmp(at, "float", 5) == 0)
    {
        char8_t const digit = at[5];
        if (digit >= u8'2' && digit <= u8'4')
        {
            if (room < 6 || IsIdentifierPart(at[6]))
                return nullptr;
            at += 6;
            return &detail::kTypes[kPropertyFloat2 + (digit - u8'2')];
        }
        if (IsIdentifierPart(digit))
            return nullptr;
        at += 5;
        return &detail::kTypes[kPropertyFloat];
    }
    if (room >= 3 && std::memcmp(at, "int", 3) == 0 && !IsIdentifierPart(at[3]))
    {
        at += 3;
        return &detail::kTypes[kPropertyInt];
    }
    if (room >= 5 && std::memcmp(at, "Color", 5) == 0)
    {
        if (!IsIdentifierPart(at[5]))
        {
            at += 5;
            return &detail::kTypes[kPropertyColor];
        }
        if (room >= 8 && std::memcmp(at + 5, "Hdr", 3) == 0 && !IsIdentifierPart(at[8]))
        {
            at += 8;
            return &detail::kTypes[kPropertyColorHdr];
        }
    }
    return nullptr;
}

// `blank` is a default property, made once per block: an element copied
// from it costs no call and no zeroing of the whole element first.
//
// `last` stops every loop: the trimmed text's final ";", or, for a line read
// in place (kInPlace), the whole text's final feed. In place, the ";" must
// then be followed by blanks up to its line's feed, which goes to `feed`.
template <bool kInPlace>
[[gnu::always_inline]] inline bool QuickDeclarationAt(ShaderPropertiesBlock& block, char8_t const* at,
                                                      char8_t const* const last, u32 line,
                                                      detail::BlockGrammar const& grammar, detail::BlockParse& parse,
                                                      ShaderProperty const& blank, char8_t const*& feed)
{
    detail::PropertyType const* const type = QuickUniformType(at, last);
    if (type == nullptr)
        return false;
    SkipBlanksBeforeEnd(at);
    char8_t const* end = IdentifierEndBeforeEnd(at);
    StringView const name(at, static_cast<usize>(end - at));
    if (name.IsEmpty())
        return false;
    for (ShaderProperty const& existing : block.properties)
        if (existing.name.View() == name)
            return false;
    at = end;
    SkipBlanksBeforeEnd(at);

    f32 values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (type->code == kPropertyColor)
        values[0] = values[1] = values[2] = values[3] = 1.0f;
    else if (type->code == kPropertyColorHdr)
        values[3] = 1.0f;
    if (*at == u8'=')
    {
        ++at;
        SkipBlanksBeforeEnd(at);
        f32 read[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        u32 count = 0;
        if (*at == u8'(')
        {
            ++at;
            for (;;)
            {
                SkipBlanksBeforeEnd(at);
                if (!QuickNumber(at, read[count]))
                    return false;
                ++count;
                SkipBlanksBeforeEnd(at);
                if (*at == u8',')
                {
                    if (count == 4)
                        return false;
                    ++at;
                    continue;
                }
                if (*at != u8')')
                    return false;
                ++at;
                break;
            }
        }
        else
        {
            if (!QuickNumber(at, read[0]))
                return false;
            count = 1;
        }
        bool const colorWithoutAlpha = count == 3 && (type->code == kPropertyColor || type->code == kPropertyColorHdr);
        if (count != type->components && !colorWithoutAlpha)
            return false;
        for (u32 i = 0; i < 4; ++i)
            values[i] = read[i];
        if (colorWithoutAlpha)
            values[3] = 1.0f;
        SkipBlanksBeforeEnd(at);
    }

    bool range = false;
    f32 minimum = 0.0f;
    f32 maximum = 0.0f;
    if (*at == u8'[')
    {
        if (type->code != kPropertyFloat && type->code != kPropertyInt)
            return false;
        ++at;
        SkipBlanksBeforeEnd(at);
        if (!QuickNumber(at, minimum))
            return false;
        SkipBlanksBeforeEnd(at);
        if (*at != u8',')
            return false;
        ++at;
        SkipBlanksBeforeEnd(at);
        if (!QuickNumber(at, maximum))
            return false;
        SkipBlanksBeforeEnd(at);
        if (*at != u8']' || minimum > maximum)
            return false;
        ++at;
        range = true;
        SkipBlanksBeforeEnd(at);
    }

    bool gate = false;
    if (*at == u8'(')
    {
        if (!grammar.allowsMarkers || type->code != kPropertyFloat)
            return false;
        ++at;
        SkipBlanksBeforeEnd(at);
        end = IdentifierEndBeforeEnd(at);
        if (end - at != 4 || std::memcmp(at, "gate", 4) != 0)
            return false;
        at = end;
        SkipBlanksBeforeEnd(at);
        if (*at != u8')')
            return false;
        ++at;
        gate = true;
        SkipBlanksBeforeEnd(at);
    }
    if constexpr (kInPlace)
    {
        if (*at != u8';')
            return false;
        char8_t const* after = at + 1;
        SkipBlanksBeforeEnd(after);
        if (*after != u8'\n')
            return false;
        feed = after;
    }
    else
    {
        if (at != last)
            return false;
    }

    if (gate)
    {
        ++parse.markerCount;
        if (parse.gateCount < 2)
            parse.gates[parse.gateCount] = block.properties.Size();
        ++parse.gateCount;
    }
    ShaderProperty& property = block.properties.PushBack(blank);
    property.name.Assign(name);
    property.type = type->code;
    property.line = line;
    for (u32 i = 0; i < 4; ++i)
        property.defaultValue[i] = values[i];
    if (range)
    {
        property.hasRange = 1;
        property.rangeMin = minimum;
        property.rangeMax = maximum;
    }
    return true;
}

bool QuickDeclaration(ShaderPropertiesBlock& block, StringView text, u32 line, detail::BlockGrammar const& grammar,
                      detail::BlockParse& parse, ShaderProperty const& blank)
{
    usize const size = text.Size();
    if (size < 2 || text.Data()[size - 1] != u8';')
        return false;
    char8_t const* feed = nullptr;
    return QuickDeclarationAt<false>(block, text.Data(), text.Data() + size - 1, line, grammar, parse, blank, feed);
}

// The full reader: every declaration, with its errors.
void ReadDeclaration(ShaderPropertiesBlock& block, StringView text, u32 line, detail::BlockGrammar const& grammar,
                     detail::BlockParse& parse);

} // namespace

namespace detail
{

void LineReader::SkipSpace() noexcept
{
    SkipReaderSpace(*this);
}

bool LineReader::Take(char8_t c) noexcept
{
    return TakeFromReader(*this, c);
}

StringView LineReader::Identifier() noexcept
{
    return IdentifierFromReader(*this);
}

bool LineReader::Number(f32& out) noexcept
{
    return NumberFromReader(*this, out);
}

ShaderEffectBlock ParseNextEffect(StringView source, usize from, u32 fromLine)
{
    return ParseEffectFrom(source, from, fromLine, nullptr);
}

ShaderEffectBlock ParseNextEffect(StringView source, usize from, u32 fromLine, PassedText& copy)
{
    return ParseEffectFrom(source, from, fromLine, &copy);
}

PropertyType const* FindType(StringView keyword) noexcept
{
    // Sorted by length first, then compared with the one or two keywords of
    // that length: a compare of a few bytes each, not a walk over all ten.
    char8_t const* const text = keyword.Data();
    auto const is = [text](char const* word, usize length) noexcept { return std::memcmp(text, word, length) == 0; };
    switch (keyword.Size())
    {
    case 3:
        return is("int", 3) ? &kTypes[kPropertyInt] : nullptr;
    case 5:
        return is("float", 5) ? &kTypes[kPropertyFloat] : is("Color", 5) ? &kTypes[kPropertyColor] : nullptr;
    case 6:
        if (!is("float", 5))
            return nullptr;
        return text[5] == u8'2'   ? &kTypes[kPropertyFloat2]
               : text[5] == u8'3' ? &kTypes[kPropertyFloat3]
               : text[5] == u8'4' ? &kTypes[kPropertyFloat4]
                                  : nullptr;
    case 7:
        return is("Texture", 7) ? &kTypes[kPropertyTexture] : is("Sampler", 7) ? &kTypes[kPropertySampler] : nullptr;
    case 8:
        return is("ColorHdr", 8) ? &kTypes[kPropertyColorHdr] : nullptr;
    case 11:
        return is("TextureCube", 11) ? &kTypes[kPropertyTextureCube] : nullptr;
    default:
        return nullptr;
    }
}

void AddError(ShaderPropertiesBlock& block, u32 line, StringView message)
{
    block.errors.PushBack(ShaderPropertyError{line, String(message)});
}

void ParseBlockAt(StringView source, u64 position, u32 line, BlockGrammar const& grammar,
                  ShaderPropertiesBlock& block, BlockParse& parse)
{
    usize const size = source.Size();
    block.found = true;
    block.begin = position;
    block.beginLine = line;

    usize cursor = static_cast<usize>(position);
    while (cursor < size && IsBlank(source.Data()[cursor]))
        ++cursor;
    usize const headerStart = cursor + grammar.keyword.Size();
    usize const lineEnd = FindByte(source, headerStart, u8'\n');
    usize const brace = FindByte(source, headerStart, u8'{');
    parse.header = source.SubStr(headerStart, (brace < lineEnd ? brace : lineEnd) - headerStart);
    if (brace >= size)
    {
        String message;
        AddError(block, line, Concat(message, {grammar.keyword, u8" needs a { ... } block"}));
        block.end = size;
        block.endLine = line + static_cast<u32>(CountLineFeeds(source, headerStart, size));
        return;
    }

    // The header's own feed is already found; the brace is nearly always
    // on the header's line or the next.
    ShaderProperty const blank;
    u32 current = line;
    if (brace > lineEnd)
        current += 1 + static_cast<u32>(CountFeedsWide(source.Data(), lineEnd + 1, brace));
    usize lineBegin = brace + 1;
    // A text that ends in a feed stops every loop of the quick reader at
    // that feed at the latest, so its lines are first read in place: a blank
    // line, a bare closing line or a quick declaration, each up to its feed,
    // without the feed and a comment found and the line trimmed first. A
    // line of any other shape goes the general way from its start.
    char8_t const* const data = source.Data();
    char8_t const* const lastFeed = size != 0 && data[size - 1] == u8'\n' ? data + size - 1 : nullptr;
    for (;;)
    {
        usize feed = 0;
        char8_t const* inPlaceEnd = nullptr;
        if (lastFeed != nullptr && lineBegin < size)
        {
            char8_t const* at = data + lineBegin;
            SkipBlanksBeforeEnd(at);
            if (*at == u8'\n')
            {
                inPlaceEnd = at;
            }
            else if (*at == u8'}')
            {
                char8_t const* after = at + 1;
                SkipBlanksBeforeEnd(after);
                if (*after == u8'\n')
                {
                    block.endLine = current;
                    block.end = static_cast<usize>(after - data) + 1;
                    parse.closed = true;
                    LayOut(block);
                    return;
                }
            }
            else
            {
                QuickDeclarationAt<true>(block, at, lastFeed, current, grammar, parse, blank, inPlaceEnd);
            }
        }
        if (inPlaceEnd != nullptr)
        {
            feed = static_cast<usize>(inPlaceEnd - data);
        }
        else if (StringView const body = TrimBlanks(BlockLine(source, lineBegin, feed)); !body.IsEmpty())
        {
            if (body.Data()[0] == u8'}')
            {
                block.endLine = current;
                block.end = feed < size ? feed + 1 : size;
                if (body.Size() > 1)
                    AddError(block, current, u8"nothing may follow the block's }");
                parse.closed = true;
                LayOut(block);
                return;
            }
            if (!QuickDeclaration(block, body, current, grammar, parse, blank))
                ReadDeclaration(block, body, current, grammar, parse);
        }
        if (feed >= size)
            break;
        lineBegin = feed + 1;
        ++current;
    }
    String message;
    AddError(block, line, Concat(message, {u8"the ", grammar.keyword, u8" block has no closing }"}));
    block.end = size;
    block.endLine = current;
}

void ParseEffectHeader(StringView header, u32 line, ShaderEffect& effect, core::Array<ShaderPropertyError>& errors)
{
    LineReader reader(CutComment(header));
    StringView const name = IdentifierFromReader(reader);
    if (name.IsEmpty())
    {
        errors.PushBack(ShaderPropertyError{line, String(u8"an effect needs a name: effect <Name> : <FLAG>")});
        return;
    }
    effect.name.Assign(name);
    if (!TakeFromReader(reader, u8':'))
    {
        errors.PushBack(ShaderPropertyError{
            line, String(u8"an effect names its variant flag after a colon: effect <Name> : <FLAG>")});
        return;
    }
    StringView const flagName = IdentifierFromReader(reader);
    ShaderFlags const flag = FlagFromName(flagName);
    if (flag == 0)
    {
        String message(u8"unknown variant flag '");
        message.Append(flagName);
        message.Append(u8"' (");
        for (usize i = 0; i < kShaderFlagNameCount; ++i)
        {
            message.Append(kShaderFlagNames[i].name);
            if (i + 1 < kShaderFlagNameCount)
                message.Append(u8", ");
        }
        message.Append(u8")");
        errors.PushBack(ShaderPropertyError{line, std::move(message)});
        return;
    }
    effect.flag = flag;
    SkipReaderSpace(reader);
    if (!reader.AtEnd())
        errors.PushBack(ShaderPropertyError{line, String(u8"nothing may follow an effect's flag but its {")});
}

void ParseDeclaration(ShaderPropertiesBlock& block, StringView text, u32 line, BlockGrammar const& grammar,
                      BlockParse& parse)
{
    ShaderProperty const blank;
    if (!QuickDeclaration(block, text, line, grammar, parse, blank))
        ReadDeclaration(block, text, line, grammar, parse);
}

} // namespace detail

namespace
{

void ReadDeclaration(ShaderPropertiesBlock& block, StringView text, u32 line, detail::BlockGrammar const& grammar,
                     detail::BlockParse& parse)
{
    using namespace detail;
    detail::LineReader reader(text);
    StringView const keyword = IdentifierFromReader(reader);
    PropertyType const* type = FindType(keyword);
    if (type == nullptr)
    {
        String message;
        AddError(block, line,
                 Concat(message, {u8"unknown property type '", keyword,
                                  u8"' (float, float2, float3, float4, int, Color, ColorHdr, Texture, TextureCube, "
                                  u8"Sampler)"}));
        return;
    }
    bool const uniform = IsUniformType(type->code);
    if (!uniform && !grammar.allowsResources)
    {
        String message;
        AddError(block, line,
                 Concat(message, {u8"'", type->keyword,
                                  u8"' is not a uniform: an effect takes uniforms only (float, float2, float3, float4, "
                                  u8"int, Color, ColorHdr)"}));
        return;
    }
    StringView const name = IdentifierFromReader(reader);
    if (name.IsEmpty())
    {
        AddError(block, line, u8"a property needs a name after its type");
        return;
    }
    for (ShaderProperty const& existing : block.properties)
    {
        if (existing.name.View() == name)
        {
            String message;
            AddError(block, line, Concat(message, {u8"'", name, u8"' is declared twice"}));
            return;
        }
    }

    ShaderProperty property;
    property.name.Assign(name);
    property.type = type->code;
    property.line = line;
    if (type->code == kPropertyColor)
        property.defaultValue[0] = property.defaultValue[1] = property.defaultValue[2] = property.defaultValue[3] = 1.0f;
    else if (type->code == kPropertyColorHdr)
        property.defaultValue[3] = 1.0f;

    if (TakeFromReader(reader, u8'='))
    {
        if (!uniform)
        {
            AddError(block, line, u8"a texture or sampler takes no default");
            return;
        }
        f32 values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        u32 count = 0;
        if (TakeFromReader(reader, u8'('))
        {
            for (;;)
            {
                if (!NumberFromReader(reader, values[count]))
                {
                    AddError(block, line, u8"a default is a number or (a, b, ...)");
                    return;
                }
                ++count;
                if (TakeFromReader(reader, u8','))
                {
                    if (count == 4)
                    {
                        AddError(block, line, u8"a default is a number or (a, b, ...)");
                        return;
                    }
                    continue;
                }
                if (TakeFromReader(reader, u8')'))
                    break;
                AddError(block, line, u8"a default's ( has no )");
                return;
            }
        }
        else if (NumberFromReader(reader, values[0]))
        {
            count = 1;
        }
        else
        {
            AddError(block, line, u8"a default is a number or (a, b, ...)");
            return;
        }
        bool const colorWithoutAlpha =
            count == 3 && (type->code == kPropertyColor || type->code == kPropertyColorHdr);
        if (count != type->components && !colorWithoutAlpha)
        {
            String message(u8"'");
            message.Append(name);
            message.Append(u8"' is a ");
            message.Append(type->keyword);
            message.Append(u8": its default needs ");
            core::AppendValue(message, type->components);
            message.Append(type->components == 1 ? u8" value" : u8" values");
            AddError(block, line, message);
            return;
        }
        for (u32 i = 0; i < 4; ++i)
            property.defaultValue[i] = values[i];
        if (colorWithoutAlpha)
            property.defaultValue[3] = 1.0f;
    }

    if (TakeFromReader(reader, u8'['))
    {
        if (type->code != kPropertyFloat && type->code != kPropertyInt)
        {
            AddError(block, line, u8"a [min, max] range is for a float or an int");
            return;
        }
        f32 minimum = 0.0f;
        f32 maximum = 0.0f;
        if (!NumberFromReader(reader, minimum) || !TakeFromReader(reader, u8',') || !NumberFromReader(reader, maximum) || !TakeFromReader(reader, u8']'))
        {
            AddError(block, line, u8"a range is [min, max]");
            return;
        }
        if (minimum > maximum)
        {
            AddError(block, line, u8"a range's min is above its max");
            return;
        }
        property.hasRange = 1;
        property.rangeMin = minimum;
        property.rangeMax = maximum;
    }

    bool gate = false;
    if (grammar.allowsMarkers && TakeFromReader(reader, u8'('))
    {
        ++parse.markerCount;
        if (IdentifierFromReader(reader) != StringView(u8"gate") || !TakeFromReader(reader, u8')'))
        {
            AddError(block, line, u8"the only marker is (gate)");
            return;
        }
        if (type->code != kPropertyFloat)
        {
            AddError(block, line, u8"the (gate) is a float: the effect is on while it is above zero");
            return;
        }
        gate = true;
    }

    if (!TakeFromReader(reader, u8';'))
    {
        AddError(block, line, u8"a declaration ends with ;");
        return;
    }
    if (!TakeFromReader(reader, 0))
    {
        AddError(block, line, u8"one declaration per line");
        return;
    }
    if (gate)
    {
        if (parse.gateCount < 2)
            parse.gates[parse.gateCount] = block.properties.Size();
        ++parse.gateCount;
    }
    block.properties.PushBack(std::move(property));
}

} // namespace

} // namespace foundation::shaders
