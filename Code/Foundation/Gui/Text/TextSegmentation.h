#pragma once
// Grapheme-cluster and word boundaries in UTF-8 text, at byte offsets: where
// a caret may stand, where word moves and word deletes go, and what a
// double-click selects. Stateless; offsets past the end clamp to the length.
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

// A byte range; begin <= end from the word functions, either order allowed.
struct TextRange
{
    core::u64 begin = 0;
    core::u64 end = 0;

    bool IsEmpty() const { return begin == end; }
};

bool IsGraphemeBoundary(core::StringView text, core::u64 offset);
core::u64 PrevGrapheme(core::StringView text, core::u64 offset);
core::u64 NextGrapheme(core::StringView text, core::u64 offset);

core::u64 NextWordBoundary(core::StringView text, core::u64 offset);
core::u64 PrevWordBoundary(core::StringView text, core::u64 offset);
TextRange WordRangeAt(core::StringView text, core::u64 offset);

namespace detail
{

enum class WordClass : core::u8
{
    Word = 0,
    Space = 1,
    Punctuation = 2,
    Newline = 3,
};

// Lenient UTF-8: a broken sequence reads as U+FFFD and takes the bytes read
// up to the fault (at least one); overlong forms and surrogates pass.
char32_t DecodeAt(core::StringView text, core::u64 offset, core::u64& length);
bool IsExtend(char32_t codePoint);
// The code point that ends before `offset`; `start` receives where it begins.
char32_t CodepointBefore(core::StringView text, core::u64 offset, core::u64& start);
WordClass ClassOf(char32_t codePoint);
// `offset` must lie inside the text.
WordClass ClassAt(core::StringView text, core::u64 offset);

} // namespace detail

} // namespace foundation::gui
