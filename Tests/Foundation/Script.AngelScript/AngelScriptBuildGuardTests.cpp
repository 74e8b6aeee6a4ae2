// What the back end refuses before or instead of the library's own build,
// judged against the library itself: its compiler runs on the same source in
// a child process, where an assertion or a crash ends only the child.
#include "Support/ContextWorld.h"

#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.AngelScript/AngelScriptTrialBuild.h"

#include <algorithm>
#include <angelscript.h>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace foundation::script::angelscript
{
namespace
{

using AngelScript::asUINT;
using core::ErrorCode;
using testing::ContextWorld;
using testing::ErrorList;
using foundation::testing::View;

// ---- names the engine binds returning nothing, used by scripts for their own ----

bool EngineBindsVoid(asIScriptEngine const& engine, std::string const& name)
{
    auto const isVoid = [&](asIScriptFunction const* function)
    { return function != nullptr && function->GetReturnTypeId() == AngelScript::asTYPEID_VOID && name == function->GetName(); };
    for (asUINT i = 0; i < engine.GetGlobalFunctionCount(); ++i)
    {
        if (isVoid(engine.GetGlobalFunctionByIndex(i)))
            return true;
    }
    for (asUINT i = 0; i < engine.GetObjectTypeCount(); ++i)
    {
        asITypeInfo const* type = engine.GetObjectTypeByIndex(i);
        for (asUINT m = 0; m < type->GetMethodCount(); ++m)
        {
            if (isVoid(type->GetMethodByIndex(m, false)))
                return true;
        }
    }
    return false;
}

struct OwnNameProgram
{
    // A name the engine binds as a function or method returning nothing.
    char const* registered;
    char const* source;
    // What "string run()" returns, as the language defines it.
    char const* expected;
};

OwnNameProgram const kOwnNamePrograms[] = {
    // A global function.
    {"reverse",
     "string reverse(const string &in s) { string r; for (int i = int(s.length()) - 1; i >= 0; --i) r += s.substr(i, 1);"
     " return r; }\nstring run() { return reverse(\"hello\") + \" \" + reverse(\"ab\"); }",
     "olleh ba"},
    {"wait", "int wait(int a) { return a * 2; }\nstring run() { return \"\" + (wait(3) | 1) + (wait(1) << 2); }", "78"},
    // A method, and an override that calls the base's through "Base::name()".
    {"sortAsc",
     "class Shape { string name = \"shape\"; int area() const { return 0; }\n"
     "  string sortAsc() const { return name + \" area=\" + area(); } }\n"
     "class Rect : Shape { Rect() { name = \"rect\"; } int area() const override { return 6; }\n"
     "  string sortAsc() const override { return \"[\" + Shape::sortAsc() + \"]\"; } }\n"
     "string run() { Rect r; Shape s; return r.sortAsc() + \"|\" + s.sortAsc(); }",
     "[rect area=6]|shape area=0"},
    {"insertLast",
     "class Bag { int n = 0; int insertLast(int v) { n += v; return n; } }\n"
     "string run() { Bag b; b.insertLast(2); return \"\" + (b.insertLast(3) | 8); }",
     "13"},
    // Through a handle, and a method of one class named like a void one of another.
    {"removeAt",
     "class Keep { string removeAt(uint i) { return \"k\" + i; } }\nclass Drop { void removeAt(uint i) {} }\n"
     "string run() { Keep@ k = Keep(); Drop d; d.removeAt(0); return k.removeAt(4) + \"!\"; }",
     "k4!"},
    // A function in a namespace.
    {"reverse", "namespace Text { string reverse(const string &in s) { return s + \"~\"; } }\n"
                "string run() { return Text::reverse(\"a\") + \"b\"; }",
     "a~b"},
    // Properties: a virtual one and a plain member.
    {"resize", "class Pos { int resize { get { return 4; } } int removeAt = 5; }\n"
               "string run() { Pos p; return \"\" + (p.resize * 2 + 1) + \",\" + (p.removeAt << 1); }",
     "9,10"},
    // A handle of a function that returns a value, held under the name.
    {"startCoroutine",
     "funcdef int Maker();\nint seven() { return 7; }\n"
     "string run() { Maker@ startCoroutine = @seven; return \"\" + (startCoroutine() + 1); }",
     "8"},
};

TEST(AngelScriptBuild, ProgramsNamingTheirOwnFunctionsLikeRegisteredOnesBuildAndRun)
{
    ContextWorld world;
    for (OwnNameProgram const& row : kOwnNamePrograms)
    {
        ASSERT_TRUE(EngineBindsVoid(*world.Manager().Engine(), row.registered)) << row.registered;
        world.errors = {};
        ASSERT_EQ(world.Load(row.source, "own.as"), ErrorCode::Ok)
            << row.source << ": " << (world.errors.texts.empty() ? "" : world.errors.texts[0]);
        core::Result<core::Variant, core::ErrorCode> const result = world.Call("run");
        ASSERT_TRUE(result.HasValue()) << row.source;
        EXPECT_EQ(world.Text(result.Value()), row.expected) << row.source;
    }
}

// ---- deep nesting ----

TEST(AngelScriptBuild, DeepNestingIsACompileErrorNamingTheScriptAndLine)
{
    ContextWorld world;
    std::string const deep =
        "int f()\n{\n  return " + std::string(10000, '(') + "1" + std::string(10000, ')') + ";\n}\n";
    EXPECT_EQ(world.Load(deep, "deep.as"), ErrorCode::InvalidArgument);
    ASSERT_EQ(world.errors.texts.size(), 1u);
    EXPECT_EQ(world.errors.sections[0], "deep.as");
    EXPECT_EQ(world.errors.lines[0], 3);
    EXPECT_EQ(world.errors.kinds[0], ScriptErrorKind::Compile);
    EXPECT_EQ(world.errors.texts[0], "brackets nested 257 deep; at most 256 are allowed");

    ErrorList checked;
    EXPECT_FALSE(world.manager->Check(View(deep), u8"deep.as", checked));
    ASSERT_EQ(checked.lines.size(), 1u);
    EXPECT_EQ(checked.lines[0], 3);
    core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> const blob = world.manager->CompileToBlob(View(deep), u8"deep.as");
    ASSERT_FALSE(blob.HasValue());
    EXPECT_EQ(blob.Error(), ErrorCode::InvalidArgument);

    // Nesting a script may well hold, in blocks, calls and indexes, builds.
    std::string fine = "int g(int v) { return v; }\nint h()\n{\n  array<int> a = {3};\n  int r = 0;\n";
    for (int i = 0; i < 40; ++i)
        fine += "  if (r >= 0) {\n";
    fine += "  r = g(" + std::string(100, '(') + "a[(a[0] - 3)]" + std::string(100, ')') + ") + 1;\n";
    fine += std::string(40, '}') + "\n  return r;\n}\n";
    world.errors = {};
    ASSERT_EQ(world.Load(fine, "fine.as"), ErrorCode::Ok) << (world.errors.texts.empty() ? "" : world.errors.texts[0]);
    EXPECT_EQ(world.Number("h"), 4.0);
}

// The library's parser recurses once for each "?" of a chain; no bracket
// nests, and nothing the scan knows explains the stop.
TEST(AngelScriptBuild, ASourceTheLibraryStopsOnIsACompileErrorAndTheContextGoesOn)
{
    ContextWorld world;
    std::string chain = "int pick(bool b)\n{\n  return ";
    for (int i = 0; i < 40000; ++i)
        chain += "b ? 1 : ";
    chain += "0;\n}\n";
    EXPECT_EQ(world.Load(chain, "chain.as"), ErrorCode::InvalidArgument);
    ASSERT_EQ(world.errors.texts.size(), 1u);
    EXPECT_EQ(world.errors.texts[0], "the compiler ended abnormally on this source; it is not built");
    EXPECT_EQ(world.errors.sections[0], "chain.as");
    EXPECT_EQ(world.errors.lines[0], 1);
    EXPECT_EQ(world.errors.kinds[0], ScriptErrorKind::Compile);
    ASSERT_EQ(world.Load("int alive() { return 7; }"), ErrorCode::Ok);
    EXPECT_EQ(world.Number("alive"), 7.0);
}

// ---- the trial child ----

// Children of this process still in the process table, ended ones included.
int ChildrenOfThisProcess()
{
    int count = 0;
    std::string const self = std::to_string(getpid());
    for (std::filesystem::directory_entry const& entry : std::filesystem::directory_iterator("/proc"))
    {
        std::string const name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        std::size_t const close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        std::string parent;
        fields >> state >> parent;
        count += parent == self ? 1 : 0;
    }
    return count;
}

// A build answers once the child's build returned, before the child is gone;
// every child is still reaped, the ones that ended inside the library too.
TEST(AngelScriptBuild, EveryTrialChildIsReapedOnceItsBuildAnswered)
{
    ContextWorld world;
    int const before = ChildrenOfThisProcess();
    std::string stopping = "int pick(bool b)\n{\n  return ";
    for (int i = 0; i < 40000; ++i)
        stopping += "b ? 1 : ";
    stopping += "0;\n}\n";
    for (int round = 0; round < 4; ++round)
    {
        std::string const source = "int twice() { return " + std::to_string(round) + " * 2; }";
        ASSERT_EQ(world.Load(source, "twice.as"), ErrorCode::Ok);
        EXPECT_EQ(world.Number("twice"), round * 2.0);
        ErrorList checked;
        EXPECT_TRUE(world.manager->Check(View("int three() { return 3; }"), u8"three.as", checked));
        world.errors = {};
        EXPECT_EQ(world.Load(stopping, "chain.as"), ErrorCode::InvalidArgument);
    }
    int left = ChildrenOfThisProcess();
    for (int waited = 0; waited < 1000 && left > before; ++waited)
    {
        usleep(10000);
        left = ChildrenOfThisProcess();
    }
    EXPECT_EQ(left, before);
}

// The player builds scripts while its workers load assets. Those threads
// take the allocator's locks all the time; one held at the fork is held in
// the child for good, and a child that waits on it gives no answer. Rounds
// with a compile error raise messages in the child too.
TEST(AngelScriptBuild, ATrialBuildAnswersWhileOtherThreadsAllocate)
{
    ContextWorld world;
    asIScriptEngine* engine = static_cast<AngelScriptManager*>(world.manager.Get())->Engine();
    std::string clean;
    for (int f = 0; f < 60; ++f)
        clean += "int f" + std::to_string(f) + "(int x) { string s = \"a\" + x; return s.length() + x * " +
                 std::to_string(f) + "; }\n";
    std::string const broken = clean + "int g() { return missing; }\n";

    // Batches of mixed sizes overflow the per-thread caches, so the shared
    // size-class locks are taken again and again.
    std::atomic<bool> stop{false};
    std::vector<std::thread> allocating;
    for (unsigned t = 0; t < 6; ++t)
        allocating.emplace_back(
            [&stop, seed = 1234u + t]() mutable
            {
                std::vector<void*> blocks;
                blocks.reserve(4096);
                while (!stop.load(std::memory_order_relaxed))
                {
                    for (int i = 0; i < 4096; ++i)
                    {
                        seed = seed * 1664525u + 1013904223u;
                        blocks.push_back(std::malloc(16 + (seed >> 20) % 2048));
                    }
                    for (void* block : blocks)
                        std::free(block);
                    blocks.clear();
                }
            });
    int answered = 0;
    for (int round = 0; round < 100; ++round)
    {
        asIScriptModule* module = engine->GetModule("trial", AngelScript::asGM_ALWAYS_CREATE);
        module->AddScriptSection("trial.as", (round % 2 == 0 ? clean : broken).c_str());
        TrialBuild const trial = TrialBuildInChild(module, 5000);
        module->Discard();
        if (trial != TrialBuild::Finished)
        {
            ADD_FAILURE() << "round " << round << ": the child gave " << (trial == TrialBuild::Unknown ? "no answer" : "up");
            break;
        }
        ++answered;
    }
    stop = true;
    for (std::thread& thread : allocating)
        thread.join();
    EXPECT_EQ(answered, 100);
}

// ---- the library as the reference ----

enum class Reference
{
    Clean,
    Refused,
    // Ended by an assertion, a signal or a sanitizer.
    Stopped,
};

constexpr int kCleanExit = 40;
constexpr int kRefusedExit = 41;

// The library's build of the source with the manager's registrations, run
// in a child process.
Reference CompileInChild(AngelScriptManager& manager, std::string const& source)
{
    pid_t const child = fork();
    if (child == 0)
    {
        for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP})
        {
            struct sigaction plain = {};
            plain.sa_handler = SIG_DFL;
            sigaction(signal, &plain, nullptr);
        }
        rlimit const noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        int const quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        dup2(quiet, STDOUT_FILENO);
        alarm(60);
        asIScriptEngine* engine = manager.Engine();
        engine->SetEngineProperty(AngelScript::asEP_INIT_GLOBAL_VARS_AFTER_BUILD, 0);
        asIScriptModule* module = engine->GetModule("reference", AngelScript::asGM_ALWAYS_CREATE);
        module->AddScriptSection("reference.as", source.data(), source.size());
        core::StringView const prelude = AngelScriptCoroutineModulePrelude();
        module->AddScriptSection("__coroutine_support", reinterpret_cast<char const*>(prelude.Data()), prelude.Size());
        manager.BeginMessageCapture();
        _exit(module->Build() >= 0 ? kCleanExit : kRefusedExit);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
    {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCleanExit)
        return Reference::Clean;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kRefusedExit)
        return Reference::Refused;
    return Reference::Stopped;
}

std::string ReadFile(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Unescaped(std::string const& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        static char const* const kEntities[][2] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
        bool replaced = false;
        for (auto const& entity : kEntities)
        {
            size_t const length = std::char_traits<char>::length(entity[0]);
            if (text.compare(i, length, entity[0]) == 0)
            {
                out += entity[1];
                i += length - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i];
    }
    return out;
}

// The project's own scripts: the fuzz target's seeds, the sample's classes
// written in this language and the programs above.
std::vector<std::string> ScriptCorpus()
{
    std::vector<std::string> corpus;
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    std::filesystem::path const base = root != nullptr ? root : ".";
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator(base / "Tests/Fuzz/AngelScriptCheckFuzz/Corpus", ignored))
        corpus.push_back(ReadFile(entry.path()));
    for (auto const& entry : std::filesystem::directory_iterator(base / "Samples/Starter/Content/Scripts", ignored))
    {
        std::string const asset = ReadFile(entry.path());
        if (asset.find("<string name=\"language\">angelscript</string>") == std::string::npos)
            continue;
        std::string const open = "<string name=\"source\">";
        size_t const start = asset.find(open);
        size_t const end = start == std::string::npos ? start : asset.find("</string>", start);
        if (end != std::string::npos)
            corpus.push_back(Unescaped(asset.substr(start + open.size(), end - start - open.size())));
    }
    for (OwnNameProgram const& row : kOwnNamePrograms)
        corpus.emplace_back(row.source);
    return corpus;
}

// The source cut into words, numbers, strings and single symbols, with the
// white space between them kept on the token after it.
std::vector<std::string> Tokens(std::string const& source)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < source.size())
    {
        size_t const start = i;
        while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i])))
            ++i;
        if (i < source.size() && (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '_'))
        {
            while (i < source.size() && (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '_'))
                ++i;
        }
        else if (i < source.size() && source[i] == '"')
        {
            ++i;
            while (i < source.size() && source[i] != '"' && source[i] != '\n')
                ++i;
            i = i < source.size() ? i + 1 : i;
        }
        else if (i < source.size())
        {
            ++i;
        }
        tokens.push_back(source.substr(start, i - start));
    }
    return tokens;
}

// Token edits that reach the constructs the library is touchy about: void
// calls as operands, literals beside bitwise and identity operators,
// handles, markers after members and accessors.
std::vector<std::string> Mutants(std::string const& seed, int count, std::mt19937& random)
{
    static char const* const kWords[] = {
        " reverse", " insertLast", " sortAsc", " wait", " f", "(", ")", "{", "}", ";", " +", " |", " <<", " >>>",
        " is", " !is", " null", " @", " true", " \"s\"", " 1", " void", " int", " string", " final", " override",
        " get", " set", "::", ".", " class", " funcdef", " =", " ?", " :", " <", " >", " ==", " &&", " ~", " -",
        " f()", " a()", " opCall", " const", " return"};
    std::vector<std::string> const tokens = Tokens(seed);
    std::vector<std::string> mutants;
    if (tokens.empty())
        return mutants;
    static char const* const kVoidNames[] = {"reverse", "insertLast", "sortAsc", "wait", "removeAt", "resize",
                                             "startCoroutine"};
    auto const isWord = [](std::string const& token)
    {
        size_t const start = token.find_first_not_of(" \t\r\n");
        return start != std::string::npos && (std::isalpha(static_cast<unsigned char>(token[start])) || token[start] == '_');
    };
    auto const word = [](std::string const& token)
    {
        size_t const start = token.find_first_not_of(" \t\r\n");
        return start == std::string::npos ? std::string() : token.substr(start);
    };
    for (int m = 0; m < count; ++m)
    {
        std::vector<std::string> edited = tokens;
        if (m % 3 == 0)
        {
            // One name renamed everywhere to one the engine binds returning
            // nothing: a sound program stays sound.
            std::string from;
            for (int tries = 0; tries < 16 && from.empty(); ++tries)
            {
                std::string const& token = tokens[random() % tokens.size()];
                from = isWord(token) ? word(token) : std::string();
            }
            std::string const to = kVoidNames[random() % std::size(kVoidNames)];
            for (std::string& token : edited)
            {
                if (isWord(token) && word(token) == from)
                    token = token.substr(0, token.size() - from.size()) + to;
            }
            std::string text;
            for (std::string const& token : edited)
                text += token;
            mutants.push_back(std::move(text));
            continue;
        }
        int const edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits && !edited.empty(); ++e)
        {
            size_t const at = random() % edited.size();
            switch (random() % 4)
            {
            case 0: edited.erase(edited.begin() + static_cast<long>(at)); break;
            case 1: edited.insert(edited.begin() + static_cast<long>(at), edited[random() % edited.size()]); break;
            case 2: edited[at] = kWords[random() % std::size(kWords)]; break;
            default: edited.insert(edited.begin() + static_cast<long>(at), kWords[random() % std::size(kWords)]); break;
            }
        }
        std::string text;
        for (std::string const& token : edited)
            text += token;
        mutants.push_back(std::move(text));
    }
    return mutants;
}

// The deepest the source's brackets nest, strings aside.
int BracketDepth(std::string const& source)
{
    int depth = 0;
    int deepest = 0;
    for (std::string const& token : Tokens(source))
    {
        char const last = token.empty() ? ' ' : token.back();
        if (token.find('"') != std::string::npos)
            continue;
        if (last == '(' || last == '[' || last == '{')
            deepest = std::max(deepest, ++depth);
        else if ((last == ')' || last == ']' || last == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

int MutantsPerSeed()
{
    // A longer run can ask for more.
    char const* asked = std::getenv("QUORAVEL_ANGELSCRIPT_MUTANTS");
    return asked != nullptr ? std::atoi(asked) : 6;
}

TEST(AngelScriptBuild, RefusesOnlyWhatTheLibraryDoesNotBuildCleanly)
{
    ContextWorld world;
    AngelScriptManager& manager = world.Manager();
    // Types bound only once a source names them are bound for the child too.
    manager.CompleteBinding();
    std::vector<std::string> inputs = ScriptCorpus();
    ASSERT_GT(inputs.size(), 20u) << "the project's scripts were not found";
    std::mt19937 random(146);
    size_t const seeds = inputs.size();
    for (size_t i = 0; i < seeds; ++i)
    {
        for (std::string& mutant : Mutants(inputs[i], MutantsPerSeed(), random))
            inputs.push_back(std::move(mutant));
    }
    size_t clean = 0;
    size_t stopped = 0;
    for (std::string const& source : inputs)
    {
        ErrorList errors;
        bool const built = manager.Check(View(source), u8"input.as", errors);
        // The one refusal of what the library may build: nesting past the
        // limit, which a deeper source would overflow the stack with.
        if (!built && !errors.texts.empty() && errors.texts[0].starts_with("brackets nested "))
        {
            EXPECT_GT(BracketDepth(source), 256) << source;
            continue;
        }
        Reference const reference = CompileInChild(manager, source);
        clean += reference == Reference::Clean ? 1 : 0;
        stopped += reference == Reference::Stopped ? 1 : 0;
        EXPECT_EQ(built, reference == Reference::Clean)
            << (errors.texts.empty() ? "" : errors.texts[0]) << "\n--- source:\n" << source;
        if (!built)
        {
            ASSERT_FALSE(errors.texts.empty()) << source;
            EXPECT_EQ(errors.sections[0], "input.as") << source;
            EXPECT_GE(errors.lines[0], 1) << source;
        }
    }
    std::printf("%zu inputs: %zu the library builds, %zu it stops on\n", inputs.size(), clean, stopped);
    EXPECT_GT(clean, 0u);
    EXPECT_LT(clean, inputs.size());
}

} // namespace
} // namespace foundation::script::angelscript
