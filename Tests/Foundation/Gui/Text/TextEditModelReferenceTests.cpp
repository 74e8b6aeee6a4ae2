// The edit model against a plain model of its stated rules on seeded random
// sessions: typing, pasting, deleting either way, moving and selecting by
// grapheme, undo and redo, with pauses shorter and longer than a second and
// a short history. The plain model steps by the grapheme boundaries of ICU's
// character break iterator; after every step both agree on the text, caret,
// anchor and history lengths, the caret and anchor stand on boundaries and
// the text is whole UTF-8.

#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Text/TextEditModel.h"

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// A clipboard held in memory. HasText answers true even for an empty string, so that answer does
// not keep an empty paste from being tried.
struct PasteClipboard final : IClipboard
{
    bool HasText() const override { return true; }
    core::String GetText() const override { return core::String(View(text)); }
    void SetText(core::StringView value) override { text = Text(value); }
    std::string text;
};

// Grapheme boundaries as byte offsets, by ICU.
std::vector<std::size_t> Boundaries(icu::BreakIterator& iterator, std::string const& text)
{
    // ICU counts UTF-16 units while the edit model counts bytes, so byteOf translates. For "a" and
    // a four-byte emoji it holds 0, 1, 0, 5: the second half of a surrogate pair keeps its 0,
    // which is never read because no grapheme boundary falls there.
    icu::UnicodeString const units = icu::UnicodeString::fromUTF8(text);
    std::vector<std::size_t> byteOf(units.length() + 1, 0);
    std::size_t bytes = 0;
    for (int32_t index = 0; index < units.length();)
    {
        UChar32 const codepoint = units.char32At(index);
        byteOf[index] = bytes;
        bytes += codepoint < 0x80 ? 1 : codepoint < 0x800 ? 2 : codepoint < 0x10000 ? 3 : 4;
        index += U16_LENGTH(codepoint);
    }
    // The end of the text is a boundary too, hence the extra entry. Empty text yields the single
    // boundary 0.
    byteOf[units.length()] = bytes;
    // The iterator refers to this local string, so after the return it must be given new text
    // before it is used again; each call here does that first.
    iterator.setText(units);
    std::vector<std::size_t> out;
    for (int32_t at = iterator.first(); at != icu::BreakIterator::DONE; at = iterator.next())
        out.push_back(byteOf[at]);
    return out;
}

// Ill-formed bytes turn into U+FFFD on the way in and so do not survive the round trip. The second
// test also refuses a U+FFFD really present in the text, which would survive it.
bool WholeUtf8(std::string const& text)
{
    icu::UnicodeString const units = icu::UnicodeString::fromUTF8(text);
    std::string back;
    units.toUTF8String(back);
    return back == text && units.indexOf(static_cast<UChar>(0xFFFD)) < 0;
}

// The stated rules, on std::string: one snapshot per step of history,
// consecutive edits of one kind within a second merged.
struct PlainEditModel
{
    // None means that no run is open, so the next edit of whatever kind starts a new history step.
    // Discrete edits never merge, not even with each other.
    enum Kind
    {
        None,
        Typing,
        Backward,
        Forward,
        Discrete
    };
    // The state before an edit, or the state an undo or redo is about to leave.
    struct Snapshot
    {
        std::string text;
        std::size_t caret = 0;
        std::size_t anchor = 0;
    };

    // The test fills the iterator and maxEntries by position in braces, so these two must stay the
    // first members.
    icu::BreakIterator& iterator;
    std::size_t maxEntries;
    std::string text;
    std::size_t caret = 0;
    std::size_t anchor = 0;
    // While a run is open the redo list is empty: the edit that opened it cleared the list, and a
    // step through history closes the run.
    Kind run = None;
    double time = 0.0;
    double lastEdit = 0.0;
    std::vector<Snapshot> undo;
    std::vector<Snapshot> redo;

    // The first boundary strictly after the position, which need not be a boundary itself; at the
    // end of the text it stays there.
    std::size_t Next(std::size_t at) const
    {
        for (std::size_t b : Boundaries(iterator, text))
            if (b > at)
                return b;
        return text.size();
    }
    // Boundaries rise, so the last one below the position wins; at 0 the answer stays 0.
    std::size_t Prev(std::size_t at) const
    {
        std::size_t answer = 0;
        for (std::size_t b : Boundaries(iterator, text))
            if (b < at)
                answer = b;
        return answer;
    }
    bool Selected() const { return caret != anchor; }
    void Append(std::vector<Snapshot>& list, Snapshot entry) const
    {
        // Drops the oldest entry to make room, for undo and redo alike: with a limit of 6 the
        // seventh entry pushes out the first. The limit must be at least 1.
        if (list.size() >= maxEntries)
            list.erase(list.begin());
        list.push_back(std::move(entry));
    }
    void Replace(std::size_t begin, std::size_t end, std::string const& with, Kind kind)
    {
        // Replacing a selection is always a step of its own. This has to be asked before caret and
        // anchor change below.
        if (Selected())
            kind = Discrete;
        // The pause is measured from the last edit, not from the start of the run, so typing with
        // gaps of 0.9 seconds merges for as long as it goes on. A merged edit stores nothing, so
        // one undo returns to the state before the run.
        if (kind == Discrete || kind != run || time - lastEdit > 1.0)
        {
            redo.clear();
            Append(undo, Snapshot{text, caret, anchor});
        }
        run = kind;
        lastEdit = time;
        text = text.substr(0, begin) + with + text.substr(end);
        caret = begin + with.size();
        // What the edit joined into one grapheme keeps the caret after it.
        std::vector<std::size_t> const boundaries = Boundaries(iterator, text);
        // Typing regional indicator D in front of an E leaves the caret at byte 4, inside a flag
        // of 8 bytes; Next moves it to 8. A deletion that brings two such halves together does the
        // same.
        if (std::find(boundaries.begin(), boundaries.end(), caret) == boundaries.end())
            caret = Next(caret);
        anchor = caret;
    }
    void Insert(std::string const& typed, Kind kind)
    {
        Replace(std::min(caret, anchor), std::max(caret, anchor), typed, kind);
    }
    // Target may lie on either side of the caret, so one method serves both directions. A
    // selection takes precedence and the target is then ignored.
    void Delete(std::size_t target, Kind kind)
    {
        std::size_t const begin = Selected() ? std::min(caret, anchor) : std::min(caret, target);
        std::size_t const end = Selected() ? std::max(caret, anchor) : std::max(caret, target);
        if (begin == end)
        {
            // Deleting at the edge of the text stores no history and keeps the redo list, yet it
            // closes the run.
            run = None;
            return;
        }
        Replace(begin, end, "", kind);
    }
    void Move(std::size_t to, bool extend)
    {
        caret = to;
        if (!extend)
            anchor = to;
        // Closes the run even when the caret was already there, as with a move left at the start
        // of the text.
        run = None;
    }
    void Step(bool back)
    {
        std::vector<Snapshot>& from = back ? undo : redo;
        std::vector<Snapshot>& to = back ? redo : undo;
        // Returns before the run is closed: a redo with nothing to redo, between two typed
        // letters, does not keep them from merging.
        if (from.empty())
            return;
        // The current state goes to the opposite list before it is overwritten, which is what lets
        // the step be reversed.
        Append(to, Snapshot{text, caret, anchor});
        Snapshot const entry = from.back();
        from.pop_back();
        text = entry.text;
        caret = std::min(entry.caret, text.size());
        anchor = std::min(entry.anchor, text.size());
        run = None;
    }
};

TEST(TextEditModelReference, RandomSessionsFollowThePlainModelOfTheMergeRules)
{
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the boundaries independent of the machine's language settings.
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    // Letters of one to four bytes, a combining acute, regional indicators D
    // and E, a skin tone, a space.
    char const* const typed[] = {"a",
                                 "b",
                                 " ",
                                 "\xC3\xA9",
                                 "\xE4\xB8\xAD",
                                 "\xF0\x9F\x98\x80",
                                 "\xCC\x81",
                                 "\xF0\x9F\x87\xA9",
                                 "\xF0\x9F\x87\xAA",
                                 "\xF0\x9F\x8F\xBD"};
    // A whole flag, an e with a combining accent and the empty string test graphemes that arrive
    // complete as well as a paste of nothing.
    char const* const pasted[] = {"xy", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "e\xCC\x81", ""};
    double const pauses[] = {0.2, 0.6, 0.9, 1.4};
    // A fixed seed repeats the same sessions on every run. All choices draw from this one
    // generator, so an added or removed draw changes everything after it.
    std::mt19937 random(20261);
    int mismatches = 0;
    for (int session = 0; session < 60 && mismatches < 3; ++session)
    {
        TextEditModel model;
        // The same limit as the plain model's; 80 steps are enough to overflow it, so the dropping
        // of old entries is compared too.
        model.GetUndoStack().SetMaxEntries(6);
        PlainEditModel plain{*iterator, 6};
        PasteClipboard clipboard;
        std::string log;
        for (int step = 0; step < 80 && mismatches < 3; ++step)
        {
            // Time passes before every step, edit or not, and both models get the same clock. Two
            // typed letters with an empty paste between them can thus be 0.6 + 0.6 = 1.2 seconds
            // apart and no longer merge.
            plain.time += pauses[random() % std::size(pauses)];
            model.SetTime(plain.time);
            switch (random() % 11)
            {
            case 0:
            case 1:
            case 2:
            {
                std::string const piece = typed[random() % std::size(typed)];
                log += " type:" + piece;
                model.Insert(View(piece));
                plain.Insert(piece, PlainEditModel::Typing);
                break;
            }
            case 3:
                log += " backspace";
                model.Run(TextEditCommand::DeleteBackward, nullptr);
                plain.Delete(plain.Prev(plain.caret), PlainEditModel::Backward);
                break;
            case 4:
                log += " delete";
                model.Run(TextEditCommand::DeleteForward, nullptr);
                plain.Delete(plain.Next(plain.caret), PlainEditModel::Forward);
                break;
            case 5:
            {
                bool const left = random() % 2 == 0;
                log += left ? " left" : " right";
                model.Run(left ? TextEditCommand::MoveLeft : TextEditCommand::MoveRight, nullptr);
                // Moving with a selection only collapses it to the edge on that side; without one
                // the caret goes one grapheme.
                if (plain.Selected())
                    plain.Move(left ? std::min(plain.caret, plain.anchor) : std::max(plain.caret, plain.anchor), false);
                else
                    plain.Move(left ? plain.Prev(plain.caret) : plain.Next(plain.caret), false);
                break;
            }
            case 6:
            {
                bool const left = random() % 2 == 0;
                log += left ? " select-left" : " select-right";
                model.Run(left ? TextEditCommand::SelectLeft : TextEditCommand::SelectRight, nullptr);
                // The anchor stays, so the selection grows, shrinks or turns around it.
                plain.Move(left ? plain.Prev(plain.caret) : plain.Next(plain.caret), true);
                break;
            }
            case 7:
            case 8:
                log += " undo";
                model.Run(TextEditCommand::Undo, nullptr);
                plain.Step(true);
                break;
            case 9:
                log += " redo";
                model.Run(TextEditCommand::Redo, nullptr);
                plain.Step(false);
                break;
            default:
            {
                clipboard.text = pasted[random() % std::size(pasted)];
                log += " paste:" + clipboard.text;
                model.Run(TextEditCommand::Paste, &clipboard);
                // Pasting nothing deletes the selection, else changes nothing.
                if (!clipboard.text.empty() || plain.Selected())
                    plain.Insert(clipboard.text, PlainEditModel::Discrete);
                break;
            }
            }
            // Taken from the model's own text, so the placement check holds by itself even where
            // the two models disagree.
            std::vector<std::size_t> const boundaries = Boundaries(*iterator, Text(model.GetText()));
            bool const agree = Text(model.GetText()) == plain.text && model.GetCaret() == plain.caret &&
                               model.GetAnchor() == plain.anchor &&
                               model.GetUndoStack().UndoCount() == plain.undo.size() &&
                               model.GetUndoStack().RedoCount() == plain.redo.size();
            bool const placed = std::count(boundaries.begin(), boundaries.end(), model.GetCaret()) == 1 &&
                                std::count(boundaries.begin(), boundaries.end(), model.GetAnchor()) == 1;
            // The counter rises only on a failed step, as the last operand. The log holds every
            // action since the session began, enough to replay it by hand.
            if ((!agree || !placed || !WholeUtf8(Text(model.GetText()))) && ++mismatches <= 3)
                ADD_FAILURE() << "session " << session << " after" << log << ": the model has \""
                              << Text(model.GetText()) << "\" caret " << model.GetCaret() << " anchor "
                              << model.GetAnchor() << " history " << model.GetUndoStack().UndoCount() << "/"
                              << model.GetUndoStack().RedoCount() << "; the plain model \"" << plain.text << "\" caret "
                              << plain.caret << " anchor " << plain.anchor << " history " << plain.undo.size() << "/"
                              << plain.redo.size();
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
