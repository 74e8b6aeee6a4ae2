#pragma once
// A game instance whose game scripts run on the tests' own script back end:
// the class Game and the global function "probe" are C++ tables the tests
// fill, and Probe runs a body as script code of the instance's context, so
// that facades called from it find this run's services.
#include "Engine/GameInstance/GameInstance.h"
#include "Engine/GameInstance/Run.h"
#include "Engine/Domain/DomainModule.h"
#include "Support/LogCapture.h"
#include "Support/Script/TestScriptBackend.h"
#include "Support/StdText.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::runtime::testing
{

namespace core = foundation::core;
namespace script = foundation::script;
using script::testing::TestHandler;
using script::testing::TestScriptCall;

// The value a handler returns when it did its work.
inline core::Result<core::Variant, core::ErrorCode> Done()
{
    return core::Variant();
}

class GameScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The run domain's facades are bound when a context is made.
        RunDomain()->registerScriptFacades();
        m_catalog.functions["probe"] = [this](TestScriptCall& call, core::Span<core::Variant>)
        {
            m_probe(call);
            return Done();
        };
        UseBackend(0);
        m_instance = std::make_unique<GameInstance>();
    }

    void TearDown() override { m_instance.reset(); }

    // The test back end, with these capability bits, as the only "test" one.
    void UseBackend(core::u32 capabilities)
    {
        script::ScriptBackendRegistry::Get().Register(
            script::testing::TestScriptBackendDesc(script::testing::TestScriptOptions{&m_catalog, capabilities}));
    }

    // A Game class whose handlers (besides the recorded launch, update and
    // exit) are `handlers`; each call is written to m_calls as the handler's
    // name and its argument count.
    void DefineGame(std::map<std::string, TestHandler> handlers = {})
    {
        script::testing::TestScriptClass& game = m_catalog.classes["Game"];
        game.handlers = std::move(handlers);
        for (char const* name : {"launch", "update", "exit"})
            if (game.handlers.count(name) == 0)
                game.handlers[name] = [](TestScriptCall&, core::Span<core::Variant>) { return Done(); };
        for (auto& [name, handler] : game.handlers)
            handler = [this, name = name, inner = handler](TestScriptCall& call, core::Span<core::Variant> args)
            {
                m_calls.push_back(name + "/" + std::to_string(args.Size()));
                if (name == "update" && args.Size() == 1 && args[0].Is<float>())
                    m_updateTimes.push_back(*static_cast<float const*>(args[0].Data()));
                return inner(call, args);
            };
    }

    // Starts "class Game" and "function probe" under the given handler names.
    bool StartGame(std::vector<char const*> handlers = {}, char const* sourceName = "game.test")
    {
        core::Array<core::String> names;
        for (char const* handler : handlers)
            names.PushBack(core::String(reinterpret_cast<char8_t const*>(handler)));
        return m_instance->StartScript(u8"class Game\nfunction probe", reinterpret_cast<char8_t const*>(sourceName),
                                       names, core::Span<script::ScriptSection const>());
    }

    // Runs `body` as a call of the script function "probe".
    void Probe(std::function<void(TestScriptCall&)> body)
    {
        m_probe = std::move(body);
        script::IScriptContext* context = m_instance->ScriptContext();
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->Call(u8"probe", core::Span<core::Variant>()).HasValue());
    }

    script::testing::TestScriptCatalog m_catalog;
    std::function<void(TestScriptCall&)> m_probe = [](TestScriptCall&) {};
    std::vector<std::string> m_calls;
    std::vector<float> m_updateTimes;
    foundation::testing::LogCapture m_log;
    std::unique_ptr<GameInstance> m_instance;
};

// The value a static facade call gave, as T.
template <class T>
T ValueOf(core::Result<core::Variant, core::ErrorCode> const& result)
{
    EXPECT_TRUE(result.HasValue());
    if (!result.HasValue() || !result.Value().Is<T>() || result.Value().Data() == nullptr)
    {
        ADD_FAILURE() << "the call gave no value of the expected type";
        return T{};
    }
    return *static_cast<T const*>(result.Value().Data());
}

} // namespace engine::runtime::testing
