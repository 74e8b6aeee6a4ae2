// The script string against the library's own string add-on: the same
// declarations, and the same results for the same scripts, while its storage
// counts against the cap.
#include "Foundation/Script.AngelScript/AngelScriptScript.h"
#include "Support/BuiltFiles.h"
#include "Support/CommandOutput.h"
#include "Support/ScriptRun.h"
#include "Support/TempFolder.h"

#include <angelscript.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace foundation::script::angelscript
{
namespace
{

using namespace AngelScript;
using testing::AsManager;
using testing::ScriptModule;
using testing::Text;

// The add-on's answers come from a program of their own (Fixtures/
// AddOnReference.cpp says why).
std::string RunReference(std::string const& arguments)
{
    // The arguments are appended as they are, without quoting, so a path given here must not hold
    // spaces or shell characters.
    std::string const command =
        std::string(::foundation::testing::BuiltFile(QUORAVEL_ANGELSCRIPT_ADDON_REFERENCE)) + " " + arguments;
    return ::foundation::testing::RunCommand(command).text;
}

// Sends all bodies to the reference program in one run and returns its answers in the same order,
// so that answer i belongs to body i.
std::vector<std::string> ReferenceResults(std::vector<std::string> const& bodies)
{
    std::string const folder = foundation::testing::MakeTemporaryFolder("angelscript-string");
    std::string const path = folder + "/bodies";
    {
        // The inner block ends the stream's life, which flushes and closes the file before the
        // program opens it.
        std::ofstream file(path, std::ios::binary);
        // The one extra byte is the zero that c_str() ends with. It separates the bodies in the
        // file, so a body must not contain a zero byte itself.
        for (std::string const& body : bodies)
            file.write(body.c_str(), static_cast<std::streamsize>(body.size() + 1));
    }
    // The output is complete when this returns, so the folder can be removed on the next line.
    std::string const output = RunReference("run " + path);
    std::filesystem::remove_all(folder);
    std::vector<std::string> results;
    std::size_t start = 0;
    // Each answer has to end in a zero byte: "ab", zero, "cd", zero gives two results. An empty
    // answer still counts as one, while text after the last zero is dropped, so an answer cut
    // short shows up as a missing result.
    for (std::size_t end = output.find('\0'); end != std::string::npos; end = output.find('\0', start))
    {
        results.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return results;
}

// Folds every outcome into one string: the returned text, "build failed", or "exception: " and its
// message. A script that is expected to throw can thus be compared in the same way as one that
// returns.
std::string RunOurs(AngelScriptManager& manager, std::string const& body)
{
    ScriptModule module(manager, "string f() { " + body + " }");
    if (!module.Built())
        return "build failed";
    testing::RunOutcome const outcome = module.Run("string f()");
    if (!outcome.Finished())
        return "exception: " + outcome.exception;
    // f() is declared to return a string, and the script string is stored as a core::String, so
    // the raw result data can be read as one. This holds only for a finished run, hence the check
    // before it.
    return Text(static_cast<core::String const*>(outcome.result.Data())->View());
}

// Lines as the reference program prints them.
std::set<std::string> StringDeclarations(asIScriptEngine* engine)
{
    // A set makes the comparison independent of the order in which the functions were registered.
    std::set<std::string> declarations;
    asITypeInfo* type = engine->GetTypeInfoByName("string");
    for (asUINT i = 0; i < type->GetBehaviourCount(); ++i)
    {
        asEBehaviours behaviour;
        asIScriptFunction* function = type->GetBehaviourByIndex(i, &behaviour);
        // The behaviour's number goes in front of the declaration, so the same signature
        // registered for another behaviour counts as a difference.
        declarations.insert("behaviour " + std::to_string(static_cast<int>(behaviour)) + " " +
                            function->GetDeclaration(true, true, true));
    }
    for (asUINT i = 0; i < type->GetMethodCount(); ++i)
        declarations.insert(type->GetMethodByIndex(i)->GetDeclaration(true, true, true));
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i)
    {
        // The engine's other global functions are left out. The space in front of "format" and
        // "parse" matches where a name starts after its return type, not in the middle of a name.
        std::string const declaration = engine->GetGlobalFunctionByIndex(i)->GetDeclaration(true, true, true);
        if (declaration.find(" format") != std::string::npos || declaration.find(" parse") != std::string::npos)
            declarations.insert(declaration);
    }
    // Only the value type bit and the constructor, destructor, assignment and copy constructor
    // bits are compared; a difference in other flags is masked out.
    declarations.insert("flags " + std::to_string(type->GetFlags() & (asOBJ_VALUE | asOBJ_APP_CLASS_CDAK)));
    return declarations;
}

// Only text ended by a line break becomes a line, so an unfinished last line is ignored, and
// repeated lines fall together.
std::set<std::string> Lines(std::string const& text)
{
    std::set<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
    {
        lines.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(AngelScriptString, KeepsTheAddOnsDeclarations)
{
    core::RefPtr<IScriptManager> manager = CreateScriptManager(core::DefaultAllocator());
    std::set<std::string> const expected = Lines(RunReference("declarations"));
    std::set<std::string> const ours = StringDeclarations(AsManager(manager).Engine());
    EXPECT_EQ(ours, expected);
    // Equality alone would also accept two short lists, so the reference has to have printed more
    // than 45 lines.
    EXPECT_GT(expected.size(), 45u);
}

TEST(AngelScriptString, GivesTheAddOnsResults)
{
    core::RefPtr<IScriptManager> manager = CreateScriptManager(core::DefaultAllocator());
    // Each body becomes the inside of string f(). A body that works out numbers or truth values
    // begins with '' + so that the whole sum is a string and can be returned.
    std::vector<std::string> const bodies = {
        // operators and numbers as text
        "return 'abc' + 'def';",
        "return 'x' + 1.5;",
        "return 'x' + 3.14159265;",
        "return 1e20 + 'y';",
        "return 'x' + 1e-5 + ',' + 123456789.0;",
        "double d = 0; return 'x' + (1 / d) + ',' + (-1 / d);",
        "return 'n' + int64(-42);",
        "return 'u' + uint64(18446744073709551615);",
        "return 'b' + true + false;",
        "return 'f' + 0.1f;",
        "return 1 + 'x';",
        "return true + 'x';",
        "string s = 'hello'; s += 2.5; s += int64(-3); s += uint64(4); s += true; s += 0.5f; return s;",
        "string s; s = 2.5; string t; t = int64(7); string u; u = false; string v; v = 1.25f; return s + t + u + v;",
        "string s = 'ab'; s += s; s += s; return s;",
        "string s = 'abc'; string t = s; t += 'd'; return s + t;",
        "string s = 'a long text that does not fit inline'; string t = s; s = 'short'; return s + '|' + t;",
        // comparison
        "return '' + ('abc' < 'abd') + ('b' > 'abc') + ('abc' == 'abc') + ('abc' != 'ab') + 'abc'.opCmp('abd');",
        "return '' + (''.isEmpty()) + ('a'.isEmpty()) + 'hello'.length();",
        // substrings and searching
        "return 'hello'.substr(1, 3) + '|' + 'hello'.substr(2) + '|' + 'hello'.substr(10) + '|' + "
        "'hello'.substr(1, 0) + '|' + 'hello'.substr(1, -5);",
        "return '' + 'hello'.findFirst('l') + ',' + 'hello'.findFirst('l', 3) + ',' + 'hello'.findLast('l') + ',' + "
        "'hello'.findLast('l', 2) + ',' + 'hello'.findFirst('z') + ',' + 'hello'.findFirst('', 9);",
        "return '' + 'hello'.findFirstOf('lo') + ',' + 'hello'.findFirstNotOf('he') + ',' + 'hello'.findLastOf('h') + "
        "',' + 'hello'.findLastNotOf('o') + ',' + 'hello'.findLastOf('lo', 2) + ',' + 'hello'.findFirstOf('x', 1);",
        // editing
        "string s = 'hello'; s.insert(2, 'XY'); s.insert(7, '!'); s.insert(0, ''); return s;",
        "string s = 'abc'; s.insert(1, s); return s;",
        "string s = 'hello world'; s.erase(1, 2); string t = 'hello'; t.erase(2); string u = 'abc'; u.erase(0, -1); "
        "string v = 'abc'; v.erase(3); return s + '|' + t + '|' + u + '|' + v;",
        "string s = 'abc'; s.resize(5); string t = 'abcdef'; t.resize(2); return '' + s.length() + formatInt(s[4]) + "
        "t;",
        "string s = 'abc'; s[1] = 66; return s;",
        "string s = 'abc'; uint8 c = s[5]; return 'no';",
        // formatting and parsing
        "return formatInt(42, 'l', 6) + '|' + formatInt(-42, '0', 8) + '|' + formatInt(255, 'h') + '|' + "
        "formatInt(255, 'H', 4) + '|' + formatInt(7, '+') + '|' + formatInt(7, ' ', 3) + '|' + formatInt(-9, 'l0', 5);",
        "return formatUInt(42, ' ', 5) + '|' + formatUInt(18446744073709551615) + '|' + formatUInt(255, 'h0', 6);",
        "return formatFloat(3.14159, '', 0, 3) + '|' + formatFloat(-2.5, '0', 10, 2) + '|' + "
        "formatFloat(1234.5, 'e', 0, 2) + '|' + formatFloat(1234.5, 'E') + '|' + formatFloat(0.5, '+', 8, 1) + '|' + "
        "formatFloat(2.5, 'l', 7, 1) + '|';",
        "return '' + parseInt('123abc') + ',' + parseInt('-77') + ',' + parseInt('ff', 16) + ',' + parseInt('12', 8) + "
        "',' + parseInt('+5') + ',' + parseInt('') + ',' + parseInt('-') + ',' + parseInt('99999999999999999999');",
        "uint n = 9; int64 v = parseInt('42xyz', 10, n); uint m = 9; int64 w = parseInt('12', 8, m); "
        "return '' + v + ',' + n + ',' + w + ',' + m;",
        "uint n = 0; uint64 v = parseUInt('FFz', 16, n); return '' + parseUInt('18446744073709551615') + ',' + v + ',' "
        "+ "
        "n + ',' + parseUInt('-3');",
        "uint n = 0; double a = parseFloat('3.25e2xyz', n); uint m = 0; double b = parseFloat('abc', m); "
        "return '' + a + ',' + n + ',' + b + ',' + m + ',' + parseFloat('  -1.5') + ',' + parseFloat('0x10');",
        // the string with the array add-on
        "array<string> a = {'b', 'a', 'c'}; a.sortAsc(); return a[0] + a[1] + a[2] + a.find('c') + a.find('z');",
        "array<string> a(3, 'x'); a.insertLast('y'); a.removeAt(0); string s; for (uint i = 0; i < a.length(); ++i) "
        "s += a[i]; return s;",
    };
    std::vector<std::string> const expected = ReferenceResults(bodies);
    // The loop below indexes expected by the position of the body, so the test has to stop here
    // when an answer is missing.
    ASSERT_EQ(expected.size(), bodies.size()) << "the reference program answered every body";
    for (std::size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(RunOurs(AsManager(manager), bodies[i]), expected[i]) << bodies[i];
}

TEST(AngelScriptString, RefusesEditsPastTheEndAsOutOfRange)
{
    core::RefPtr<IScriptManager> manager = CreateScriptManager(core::DefaultAllocator());
    // 'abc' has length 3, so position 4 is the first one refused, for insert and for erase alike.
    EXPECT_EQ(RunOurs(AsManager(manager), "string s = 'abc'; s.insert(4, 'x'); return s;"), "exception: Out of range");
    EXPECT_EQ(RunOurs(AsManager(manager), "string s = 'abc'; s.erase(4, 1); return s;"), "exception: Out of range");
    // The end itself is a valid position: insert(3) appends and gives 'abcx' with length 4, and
    // erase(4) then has nothing to remove.
    EXPECT_EQ(RunOurs(AsManager(manager), "string s = 'abc'; s.insert(3, 'x'); s.erase(4); return s;"), "abcx");
}

TEST(AngelScriptString, GrowsOnlyWithinTheCap)
{
    core::RefPtr<IScriptManager> manager = CreateScriptManager(core::DefaultAllocator());
    // 4u << 20 is 4194304 bytes, which lies between the 8000000 characters refused below and the
    // 1000000 accepted.
    manager->SetBudget({5.0, 4u << 20, 0.0005});
    EXPECT_EQ(RunOurs(AsManager(manager), "string s = 'x'; s.resize(8000000); return 'grew';"),
              "exception: Out of memory");
    // The width and the precision come from the script and ask for storage too. 4000000000 still
    // fits an unsigned 32-bit number, so it arrives as a huge width and has to end in a script
    // exception.
    EXPECT_EQ(RunOurs(AsManager(manager), "return formatInt(1, '', 4000000000);"), "exception: Out of memory");
    EXPECT_EQ(RunOurs(AsManager(manager), "return formatFloat(1, '', 0, 3000000000);"), "exception: Out of memory");
    // A million characters fit under the cap. Coming after the three refusals, this also shows
    // that a refused request does not use up the budget.
    EXPECT_EQ(RunOurs(AsManager(manager), "string s = 'x'; s.resize(1000000); return '' + s.length();"), "1000000");
    manager->SetBudget(ScriptBudget{});
}

TEST(AngelScriptString, FormatsLargeNumbersInFull)
{
    // The add-on writes into 50 bytes more than the width and precision.
    core::RefPtr<IScriptManager> manager = CreateScriptManager(core::DefaultAllocator());
    // 1e308 has 309 digits before the point; with the point and two decimals that makes 312
    // characters, and the buffer has room for them and the closing zero.
    char expected[400];
    std::snprintf(expected, sizeof(expected), "%.2f", 1e308);
    // The expected text comes from the C library with the same two decimals, so every digit is
    // compared and not just the length.
    EXPECT_EQ(RunOurs(AsManager(manager), "return formatFloat(1e308, '', 0, 2);"), expected);
    EXPECT_EQ(std::string(expected).size(), 312u);
}

} // namespace
} // namespace foundation::script::angelscript
