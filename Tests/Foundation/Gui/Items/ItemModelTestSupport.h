/*
 * Turns model notifications into short strings, so that a test can compare a whole sequence with
 * one vector, and converts text between core strings and std::string. Calls are appended in the
 * order heard until the test clears them.
 */
#pragma once
// What the item model tests share: texts as std::string and a client that
// writes down every notification it hears.
#include "Foundation/Gui/Items/ItemModel.h"

#include <string>
#include <vector>

namespace foundation::gui::testing
{

inline std::string ModelText(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

inline core::String ModelString(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

class ModelLog final : public IModelClient
{
public:
    void OnModelReset() override { heard.push_back("reset"); }
    void OnRowsInserted(ModelIndex const& parent, int first, int count) override { Note("insert", parent, first, count); }
    void OnRowsRemoved(ModelIndex const& parent, int first, int count) override { Note("remove", parent, first, count); }
    void OnRowsMoved(ModelIndex const& parent, int first, int count, int to) override
    {
        Note("move", parent, first, count);
        // Note has just pushed the line, so back() is this move's. Moving one row from 0 to 2
        // reads "move 0 1 2".
        heard.back() += " " + std::to_string(to);
    }
    void OnRowsChanged(ModelIndex const& parent, int first, int count) override { Note("change", parent, first, count); }

    std::vector<std::string> heard;

private:
    void Note(char const* what, ModelIndex const& parent, int first, int count)
    {
        std::string line = what;
        // Root changes name no parent: "insert 1 2". Under row 3 with id 7 the line is "insert in
        // 3:7 1 2".
        if (parent.IsValid())
            line += " in " + std::to_string(parent.row) + ":" + std::to_string(parent.id);
        heard.push_back(line + " " + std::to_string(first) + " " + std::to_string(count));
    }
};

} // namespace foundation::gui::testing
