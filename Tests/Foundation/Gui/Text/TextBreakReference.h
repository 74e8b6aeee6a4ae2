#pragma once
// ICU's break iterators as the outside reference of the text tests, run
// through Python: the boundaries of texts as byte offsets.
#include "Foundation/Core/Base.h"
#include "Support/PythonPeer.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace foundation::gui::testing
{

// Byte offsets of the break iterator's boundaries, one line per text given
// in hexadecimal; the first argument names the iterator.
inline constexpr char const* kBreakScript = R"(
import sys
import icu
makers = {"grapheme": icu.BreakIterator.createCharacterInstance,
          "word": icu.BreakIterator.createWordInstance,
          "wordstart": icu.BreakIterator.createWordInstance,
          "line": icu.BreakIterator.createLineInstance}
with open(sys.argv[-1], "w") as out:
    for hexed in sys.argv[2:-1]:
        text = bytes.fromhex(hexed).decode("utf-8")
        iterator = makers[sys.argv[1]](icu.Locale.getRoot())
        iterator.setText(text)
        byte_of = {}
        units = 0
        length = 0
        for character in text:
            byte_of[units] = length
            units += 2 if ord(character) > 0xFFFF else 1
            length += len(character.encode("utf-8"))
        byte_of[units] = length
        marks = [iterator.first()]
        starts = []
        while True:
            at = iterator.nextBoundary()
            if at == -1:
                break
            # Number, letter, kana and ideograph segments are words.
            if iterator.getRuleStatus() >= 100:
                starts.append(marks[-1])
            marks.append(at)
        if sys.argv[1] == "wordstart":
            marks = starts
        out.write(" ".join(str(byte_of[at]) for at in marks) + "\n")
)";

inline std::string Hexadecimal(std::string const& text)
{
    std::string out;
    char digits[3];
    for (unsigned char byte : text)
    {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        out += digits;
    }
    return out;
}

// `kind` is "grapheme", "word" or "line" for every boundary, "wordstart" for
// the starts of word segments only; empty when the peer is missing.
inline std::vector<std::vector<core::u64>> ReferenceBreaks(char const* kind, std::vector<std::string> const& texts)
{
    std::vector<std::string> arguments{kind};
    for (std::string const& text : texts)
        arguments.push_back(Hexadecimal(text));
    std::vector<std::vector<core::u64>> answers;
    for (std::string const& line : ::foundation::testing::PythonPeerLines(kBreakScript, arguments))
    {
        std::istringstream in(line);
        std::vector<core::u64>& offsets = answers.emplace_back();
        for (core::u64 offset = 0; in >> offset;)
            offsets.push_back(offset);
    }
    return answers;
}

inline std::string Described(std::vector<core::u64> const& offsets)
{
    std::ostringstream out;
    for (core::u64 offset : offsets)
        out << offset << ' ';
    return out.str();
}

} // namespace foundation::gui::testing
