#include "Engine/Script/ScriptRunHost.h"

#include "Foundation/Run/RunBase.h"
#include "Support/LogCapture.h"
#include "Support/Script/TestScriptBackend.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

namespace core = foundation::core;
namespace script = foundation::script;
using engine::script::ScriptRunHost;
using script::testing::TestScriptCall;

std::vector<std::string> Lines(std::vector<std::string> lines)
{
    return lines;
}

class ScriptRunHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_catalog.functions["fail"] = [](TestScriptCall& call, core::Span<core::Variant>)
        { return core::Result<core::Variant, core::ErrorCode>(call.Fail("it broke")); };
        script::testing::TestScriptOptions const options{&m_catalog, 0};
        script::ScriptBackendRegistry::Get().Register(script::testing::TestScriptBackendDesc(options));
        script::ScriptBackendDesc other = script::testing::TestScriptBackendDesc(options);
        other.language = core::String(u8"other");
        other.extensions.Clear();
        other.extensions.PushBack(core::String(u8"other"));
        script::ScriptBackendRegistry::Get().Register(std::move(other));
    }

    std::vector<std::string> ScriptErrors() const { return m_log.Messages(core::LogLevel::Error, "Script"); }

    script::testing::TestScriptCatalog m_catalog;
    foundation::testing::LogCapture m_log;
    ScriptRunHost m_host{core::DefaultAllocator()};
};

TEST_F(ScriptRunHostTest, TheExtensionAfterTheLastDotOfTheFileNamePicksTheLanguage)
{
    struct Case
    {
        char const* path;
        bool found;
    } const cases[] = {{"levels/one.test", true}, {"one.TEST", false}, {"scripts.test/one", false}, {"one.", false},
                       {"plain", false}};
    for (Case const& c : cases)
    {
        ScriptRunHost host(core::DefaultAllocator());
        m_log.lines.clear();
        script::IScriptContext* context = host.EnsureContextForFile(reinterpret_cast<char8_t const*>(c.path));
        EXPECT_EQ(context != nullptr, c.found) << c.path;
        if (c.found)
            EXPECT_EQ(foundation::testing::Text(host.Language()), "test");
        else
            EXPECT_EQ(ScriptErrors(), Lines({std::string("no script backend matches '") + c.path + "'"})) << c.path;
    }
}

TEST_F(ScriptRunHostTest, ARunHasOneLanguageAndSaysSoOncePerContext)
{
    script::IScriptContext* context = m_host.EnsureContext(u8"test");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(m_host.EnsureContext(u8"test"), context);
    EXPECT_EQ(m_host.EnsureContext(u8"other"), nullptr);
    EXPECT_EQ(m_host.EnsureContext(u8"other"), nullptr);
    std::string const mismatch = "behavior language 'other' differs from the run context's 'test' - one gameplay "
                                 "context per run; these behaviors stay disabled";
    EXPECT_EQ(ScriptErrors(), Lines({mismatch}));

    m_host.Teardown();
    EXPECT_FALSE(m_host.IsActive());
    ASSERT_NE(m_host.EnsureContext(u8"other"), nullptr);
    EXPECT_EQ(m_host.EnsureContext(u8"test"), nullptr);
    EXPECT_EQ(ScriptErrors().size(), 2u);
}

TEST_F(ScriptRunHostTest, AnUnknownLanguageMakesNoContext)
{
    EXPECT_EQ(m_host.EnsureContext(u8"cobol"), nullptr);
    EXPECT_EQ(m_log.Messages(core::LogLevel::Warning, "Script"),
              Lines({"no script backend registered for language 'cobol'"}));
    EXPECT_EQ(ScriptErrors(), Lines({"no script backend for language 'cobol'"}));
    EXPECT_EQ(m_host.Manager(), nullptr);
}

TEST_F(ScriptRunHostTest, ServicesComeFromTheBindingThenTheRunThenTheApplication)
{
    foundation::run::RunBase run(core::DefaultAllocator(), u8"Game");
    int fromRun = 0;
    int fromApplication = 0;
    run.Register<int>(fromRun);
    m_host.Binding().run = &run;
    m_host.SetApplicationServices(
        [&](core::u64 id) -> void*
        {
            if (id == core::TypeOf<float>().id || id == core::TypeOf<int>().id)
                return &fromApplication;
            return nullptr;
        });
    script::IScriptContext* context = m_host.EnsureContext(u8"test");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->FindService<script::ScriptRuntimeBinding>(), &m_host.Binding());
    EXPECT_EQ(context->FindService<int>(), &fromRun);
    EXPECT_EQ(static_cast<void*>(context->FindService<float>()), static_cast<void*>(&fromApplication));
    EXPECT_EQ(context->FindService<double>(), nullptr);
}

TEST_F(ScriptRunHostTest, TheLastErrorIsTakenOnceAndWarningsNeverReplaceIt)
{
    script::IScriptContext* context = m_host.EnsureContext(u8"test");
    ASSERT_NE(context, nullptr);
    script::testing::RecordingErrorHandler external;
    m_host.SetExternalErrorSink(&external);

    EXPECT_NE(context->Load(u8"error broken", u8"bad.test", {}), core::ErrorCode::Ok);
    EXPECT_EQ(ScriptErrors(), Lines({"bad.test:1: broken"}));
    EXPECT_EQ(context->Load(u8"warning careful", u8"warn.test", {}), core::ErrorCode::Ok);
    EXPECT_EQ(m_log.Messages(core::LogLevel::Warning, "Script"), Lines({"warn.test:1: careful"}));
    EXPECT_EQ(foundation::testing::Text(m_host.TakeLastError().View()), "bad.test (line 1): broken");
    EXPECT_TRUE(m_host.TakeLastError().IsEmpty());

    ASSERT_EQ(context->Load(u8"function fail", u8"run.test", {}), core::ErrorCode::Ok);
    EXPECT_FALSE(context->Call(u8"fail", core::Span<core::Variant>()).HasValue());
    EXPECT_EQ(ScriptErrors().back(), "run.test (line 1): it broke\n  at fail (run.test:1)");
    EXPECT_EQ(foundation::testing::Text(m_host.TakeLastError().View()), "run.test (line 1): it broke");
    EXPECT_EQ(external.errors.size(), 3u);
}

TEST_F(ScriptRunHostTest, AdvancingCountsScriptTimeWhichANewContextStartsAgain)
{
    m_host.Advance(0.5f);
    ASSERT_NE(m_host.EnsureContext(u8"test"), nullptr);
    EXPECT_EQ(m_host.Binding().time, 0.0);
    m_host.Advance(0.25f);
    m_host.Advance(0.5f);
    EXPECT_EQ(m_host.Binding().time, 0.75);
    EXPECT_EQ(m_host.Binding().delta, 0.5f);
    core::u32 const first = m_host.Binding().random.NextU32();

    m_host.Teardown();
    ASSERT_NE(m_host.EnsureContext(u8"test"), nullptr);
    EXPECT_EQ(m_host.Binding().time, 0.0);
    EXPECT_EQ(m_host.Binding().delta, 0.0f);
    EXPECT_EQ(m_host.Binding().random.NextU32(), first);
}

} // namespace
