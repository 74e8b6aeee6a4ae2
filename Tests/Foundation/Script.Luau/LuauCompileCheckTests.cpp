/*
 * Tests how a Luau script manager checks and compiles source text, and how the compiled blob is
 * stored and loaded again. Check answers true or false and sends its reports to an error handler,
 * which the tests read back entry by entry. CompileToBlob takes no handler, so a refusal shows
 * only in the error code it returns. The last test sends one blob through binary and XML
 * serialization, compares the copies by their bytes and runs them in script contexts.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Script.Luau/FrontEnd/Compiler.h"
#include "Foundation/Xml/Document.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/LogCapture.h"
#include "Support/LuauContextFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace foundation::script::testing
{
namespace
{

using core::ErrorCode;
using core::TypeInfo;

struct Gadget
{
    int size = 0;
};

// A reflected type the program has; managers bind it or not.
TypeInfo const& GadgetType()
{
    // Built and registered on the first call only; later calls return the same TypeInfo, so each
    // fixture can call this freely.
    static core::TypeData const data = []
    {
        // Scripts see the `scriptName` attribute, `Gadget`, and not the type's own name,
        // `LuauCheckGadget`. The reports below quote the script name.
        core::TypeData built =
            core::TypeBuilder<Gadget>("LuauCheckGadget", "rtti::luautest").Attribute("scriptName", "Gadget").Build();
        core::GlobalTypeRegistry().Register(built.info);
        return built;
    }();
    return data.info;
}

class LuauCheck : public ::testing::Test
{
protected:
    // Members are initialized before this body runs, so in the first test the manager already
    // exists when the type enters the global registry. Registering it there does not bind it to
    // the manager.
    LuauCheck() { GadgetType(); }

    bool Check(std::string_view source, IScriptManager& checker)
    {
        // Reports pile up in `errors` from call to call, so a test that checks twice has to clear
        // them in between.
        return checker.Check(View(source), u8"Checked", errors);
    }

    core::RefPtr<IScriptManager> manager = CreateLuauScriptManager(core::DefaultAllocator());
    RecordingErrorHandler errors;
};

TEST_F(LuauCheck, OneSyntaxErrorIsOneReportAtItsLine)
{
    EXPECT_FALSE(Check("local a = 1\nlocal b = 2\nlocal c = = 3\nlocal d = 4\n", *manager));
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].kind, ScriptErrorKind::Compile);
    EXPECT_EQ(errors.errors[0].section, "Checked");
    EXPECT_EQ(errors.errors[0].line, 3);
    // The source was never run, so there is no call stack to report.
    EXPECT_TRUE(errors.errors[0].stack.empty());
}

TEST_F(LuauCheck, EveryGlobalUseOfAnUnboundTypeIsReportedButLocalsAreNot)
{
    char const* const source = "local made = Gadget.new()\n"
                               "local function again()\n"
                               "  return Gadget\n"
                               "end\n"
                               "local Gadget = 1\n"
                               "print(Gadget)\n";
    EXPECT_FALSE(Check(source, *manager));
    ASSERT_EQ(errors.errors.size(), 2u);
    for (RecordingErrorHandler::Entry const& error : errors.errors)
    {
        EXPECT_EQ(error.kind, ScriptErrorKind::Compile);
        EXPECT_EQ(error.text, "'Gadget' is not available here: its type is not registered on this surface");
    }
    EXPECT_EQ(errors.errors[0].line, 1);
    EXPECT_EQ(errors.errors[1].line, 3);

    // Bound here: no report.
    errors.errors.clear();
    core::RefPtr<IScriptManager> binding = CreateLuauScriptManager(core::DefaultAllocator());
    binding->RegisterType(GadgetType());
    // The source is the same as before, so the type registered on this manager is what turns the
    // answer to true.
    EXPECT_TRUE(Check(source, *binding));
    EXPECT_TRUE(errors.errors.empty());
}

TEST_F(LuauCheck, ASourceThatLoadsIsTrueWithoutReports)
{
    EXPECT_TRUE(Check("local t = {}\nfor i = 1, 3 do t[i] = i * 2 end\nreturn t", *manager));
    EXPECT_TRUE(errors.errors.empty());
}

TEST_F(LuauCheck, ALoadFailureIsReportedWithTheLineOfItsMessage)
{
    // Past LuaJIT's 200 locals of one function: the source parses but the
    // lowered text does not load.
    std::string source;
    // Each local is on a line of its own, and 210 of them pass the limit with some room.
    for (int i = 0; i < 210; ++i)
        source += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    EXPECT_FALSE(Check(source, *manager));
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_NE(errors.errors[0].text.find("200"), std::string::npos) << errors.errors[0].text;
    // The expected line is read out of the message itself, so the test holds wherever LuaJIT
    // places the error, as long as the line is above 0.
    EXPECT_EQ(errors.errors[0].line, LuauScriptContext::MessageLine(View(errors.errors[0].text)));
    EXPECT_GT(errors.errors[0].line, 0);
}

TEST_F(LuauCheck, CompileToBlobHoldsExactlyTheCompilersBytes)
{
    char const* const source = "function greet(name) return 'hello ' .. name end";
    auto blob = manager->CompileToBlob(View(source), u8"Greeter");
    ASSERT_TRUE(blob.HasValue());
    auto const& luau = static_cast<LuauScriptBlob&>(*blob.Value());
    // Compile is given no chunk name, so equal bytes also mean that the name `Greeter` leaves no
    // trace in the blob.
    luau::Bytecode const expected = luau::Compile(View(source));
    // The sizes must match before memcmp, which reads `expected.Size()` bytes from both sides.
    ASSERT_EQ(luau.Bytecode().Size(), expected.Size());
    EXPECT_EQ(std::memcmp(luau.Bytecode().Data(), expected.Data(), expected.Size()), 0);
}

TEST_F(LuauCheck, CompileToBlobOfASourceThatDoesNotLoadIsRefusedSilently)
{
    foundation::testing::LogCapture log;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    auto const blob = manager->CompileToBlob(u8"local x = = 1", u8"Broken");
    // Both captures are ended before the first ASSERT, which could leave the test early with the
    // streams still redirected.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(blob.HasValue());
    EXPECT_EQ(blob.Error(), ErrorCode::InvalidArgument);
    EXPECT_TRUE(log.lines.empty());
}

// The bytes the binary serializer writes for a blob.
std::vector<std::byte> BinaryOf(IScriptBlob& blob)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::BinarySerializer writer(stream, core::SerializeMode::Write);
    blob.Serialize(writer);
    // This has to be EXPECT: ASSERT returns without a value, which a function returning a vector
    // cannot do.
    EXPECT_TRUE(writer.IsPayloadOk());
    return std::vector<std::byte>(stream.Bytes().begin(), stream.Bytes().end());
}

using LuauBlobForms = LuauContextFixture;

TEST_F(LuauBlobForms, ABlobRoundTripsThroughTheBinaryAndXmlFormsAndThenLoads)
{
    auto compiled = manager->CompileToBlob(u8"stored = 'it loads'", u8"Stored");
    ASSERT_TRUE(compiled.HasValue());
    // These bytes are the measure for both copies: a copy is equal when it serializes to the same
    // bytes again.
    std::vector<std::byte> const bytes = BinaryOf(*compiled.Value());

    core::RefPtr<IScriptBlob> fromBinary = manager->CreateBlob();
    {
        core::MemoryStream stream(core::DefaultAllocator());
        stream.Write(bytes.data(), bytes.size());
        // Writing leaves the stream at its end, so it must go back to the start or the reader
        // would find nothing.
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        core::BinarySerializer reader(stream, core::SerializeMode::Read);
        fromBinary->Serialize(reader);
        ASSERT_TRUE(reader.IsPayloadOk());
    }
    EXPECT_EQ(BinaryOf(*fromBinary), bytes);

    core::String text;
    {
        xml::XmlSerializer writer(core::DefaultAllocator());
        compiled.Value()->Serialize(writer);
        ASSERT_TRUE(writer.IsPayloadOk());
        writer.GetOutput(text);
    }
    EXPECT_NE(Text(text.View()).find("bytecode"), std::string::npos);
    core::RefPtr<IScriptBlob> fromXml = manager->CreateBlob();
    {
        xml::XmlDocument document(core::DefaultAllocator());
        ASSERT_EQ(document.Parse(text.View()), xml::XmlResult::Ok);
        xml::XmlSerializer reader(document);
        fromXml->Serialize(reader);
        ASSERT_TRUE(reader.IsPayloadOk());
    }
    EXPECT_EQ(BinaryOf(*fromXml), bytes);

    // Finding `stored` afterwards shows that the chunk was run and not just loaded.
    EXPECT_EQ(context->LoadBlob(*fromXml), ErrorCode::Ok);
    EXPECT_EQ(TextOf(context->GetGlobal(u8"stored")), "it loads");
    // The first context already holds `stored` from the XML copy, so reading it there would prove
    // nothing about the binary copy.
    core::RefPtr<LuauScriptContext> second = MakeContext();
    EXPECT_EQ(second->LoadBlob(*fromBinary), ErrorCode::Ok);
    EXPECT_EQ(TextOf(second->GetGlobal(u8"stored")), "it loads");
}

} // namespace
} // namespace foundation::script::testing
