/*
 * Gives each test a fresh manager and context, so no script state passes from one test to the
 * next. Types are finalized before the first context is made, and every context made here reports
 * to the one `errors` recorder, which Define reads to explain a failed load. The free functions
 * turn std text, arrays and Variants into the forms the script API takes, or back.
 */
#pragma once
// A Luau manager with one context whose errors are recorded, and the small
// conversions the Luau tests share.
#include "Foundation/Script.Luau/LuauScript.h"
#include "Support/Script/TestScriptBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace foundation::script::testing
{

inline core::StringView View(std::string_view text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

template <class T, core::usize N>
core::Span<T> SpanOf(T (&items)[N])
{
    return core::Span<T>(items, N);
}

inline std::string TextOf(core::Variant const& value)
{
    if (!value.Is<core::String>())
        return "(not a string)";
    return Text(static_cast<core::String const*>(value.Data())->View());
}

inline double NumberOf(core::Variant const& value)
{
    // Only a double is read; a value of another type gives -12345.0, so the comparison fails with
    // a number that stands out.
    return value.Is<double>() ? *static_cast<double const*>(value.Data()) : -12345.0;
}

class LuauContextFixture : public ::testing::Test
{
protected:
    LuauContextFixture()
    {
        manager = CreateLuauScriptManager(core::DefaultAllocator());
        manager->FinalizeTypes();
        context = MakeContext();
    }

    core::RefPtr<LuauScriptContext> MakeContext()
    {
        core::RefPtr<IScriptContext> made = manager->CreateContext();
        EXPECT_TRUE(made);
        auto* luau = static_cast<LuauScriptContext*>(made.Get());
        luau->SetErrorHandler(&errors);
        return core::RefPtr<LuauScriptContext>(luau);
    }

    // Loads a chunk that must succeed.
    void Define(std::string_view source, std::string_view name = "test")
    {
        ASSERT_EQ(context->Load(View(source), View(name), {}), core::ErrorCode::Ok)
            << (errors.errors.empty() ? std::string() : errors.errors.back().text);
    }

    core::Result<core::Variant, core::ErrorCode> Call(std::string_view name, std::vector<core::Variant> args = {})
    {
        return context->Call(View(name), core::Span<core::Variant>(args.data(), args.size()));
    }

    void SetBudgetSeconds(double seconds)
    {
        // Starts from the current budget, so only the call time changes and the other limits stay.
        ScriptBudget budget = manager->Budget();
        budget.callSeconds = seconds;
        manager->SetBudget(budget);
    }

    core::RefPtr<IScriptManager> manager;
    RecordingErrorHandler errors;
    // Declared last and so destroyed first, while the manager and the error handler it points to
    // still exist.
    core::RefPtr<LuauScriptContext> context;
};

} // namespace foundation::script::testing
