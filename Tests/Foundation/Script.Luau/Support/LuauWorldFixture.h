#pragma once
// A Luau manager that binds the types of BindingWorld.h, one context with
// recorded errors, and the script helpers the binding, coroutine and
// debugger tests share: `try(f, ...)` ("ok" or the error's message without
// its position) and `note(text)`, whose notes the engine reads as one
// comma-separated line.
#include "BindingWorld.h"
#include "LuauContextFixture.h"

#include <string>
#include <string_view>
#include <vector>

namespace foundation::script::testing
{

inline constexpr char kWorldPrelude[] = R"(
function try(f, ...)
  local ok, err = pcall(f, ...)
  if ok then return "ok" end
  return (string.gsub(tostring(err), "^[^:]*:%d+: ", ""))
end
notes = {}
function note(text) notes[#notes + 1] = tostring(text) end
function takeNotes() local line = table.concat(notes, ",") notes = {} return line end
)";

class LuauWorldFixture : public ::testing::Test
{
protected:
    LuauWorldFixture()
    {
        manager = CreateLuauScriptManager(core::DefaultAllocator());
        for (core::TypeInfo const* type : BindingTypes())
            manager->RegisterType(*type);
        manager->FinalizeTypes();
        luau = static_cast<LuauScriptManager*>(manager.Get());
        context = MakeContext();
    }

    ~LuauWorldFixture() override { SignalHandler() = nullptr; }

    core::RefPtr<LuauScriptContext> MakeContext()
    {
        core::RefPtr<IScriptContext> made = manager->CreateContext();
        EXPECT_TRUE(made);
        auto* context = static_cast<LuauScriptContext*>(made.Get());
        context->SetErrorHandler(&errors);
        EXPECT_EQ(context->Load(View(kWorldPrelude), u8"prelude", {}), core::ErrorCode::Ok);
        return core::RefPtr<LuauScriptContext>(context);
    }

    // Loads a chunk that must succeed.
    void Define(std::string_view source, std::string_view name = "test", LuauScriptContext* into = nullptr)
    {
        LuauScriptContext& target = into != nullptr ? *into : *context;
        ASSERT_EQ(target.Load(View(source), View(name), {}), core::ErrorCode::Ok)
            << (errors.errors.empty() ? std::string() : errors.errors.back().text);
    }

    core::Result<core::Variant, core::ErrorCode> Call(std::string_view name, std::vector<core::Variant> args = {},
                                                      LuauScriptContext* on = nullptr)
    {
        LuauScriptContext& target = on != nullptr ? *on : *context;
        return target.Call(View(name), core::Span<core::Variant>(args.data(), args.size()));
    }

    // The notes scripts took since the last call, comma-separated.
    std::string Notes(LuauScriptContext* of = nullptr) { return TextOf(Call("takeNotes", {}, of).Value()); }

    std::vector<std::string> ErrorTexts() const
    {
        std::vector<std::string> texts;
        for (auto const& error : errors.errors)
            texts.push_back(error.text);
        return texts;
    }

    core::RefPtr<IScriptManager> manager;
    LuauScriptManager* luau = nullptr;
    RecordingErrorHandler errors;
    core::RefPtr<LuauScriptContext> context;
};

} // namespace foundation::script::testing
