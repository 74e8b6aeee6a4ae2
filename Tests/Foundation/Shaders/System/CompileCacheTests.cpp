// Compiled modules kept in a folder between shader systems: a later system
// gets the same bytes without compiling, while any change to what the compile
// read (source, flags, an include's text) or a damaged file compiles again.
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "Foundation/Shaders/System/SystemTestSupport.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Support/TempFolder.h"

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

namespace foundation::shaders
{
namespace
{

using namespace testing;

// Tests run a shader system, or a bare compile cache, over one temporary folder and check what it
// serves, stores and logs. The simpler ones go through Lit, which builds a new ShaderSystem, asks
// it for the "lit" vertex variant and destroys it again, so that only the folder can carry a
// compiled module from one call to the next. Between calls a test edits the scripted provider or
// the stored file, then reads the hit flag to learn whether the module came from the folder. The
// folder is listed only after its writer has ended, because entries are written on another thread.
std::string const kCacheLitSource = "// variants: SKINNED\n"
                                    "#include \"Common.hlsli\"\n"
                                    "float4 main(float3 p : POSITION) : SV_Position\n"
                                    "{\n"
                                    "#ifdef SKINNED\n"
                                    "    return float4(Scale(p) * 2.0, 1.0);\n"
                                    "#else\n"
                                    "    return float4(Scale(p), 1.0);\n"
                                    "#endif\n"
                                    "}\n";
// With this text the plain variant returns p * 0.5 and the SKINNED one p * 0.5 * 2.0, which is p.
// Both variants depend on the include, and their compiled words differ.
std::string const kCacheInclude = "float3 Scale(float3 p) { return p * 0.5; }\n";

class CompileCacheTest : public NullDeviceCompilerTest
{
protected:
    void SetUp() override
    {
        NullDeviceCompilerTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // fixture would go on without a usable device or compiler.
        if (HasFatalFailure())
            return;
        m_folder = foundation::testing::MakeTemporaryFolder("shader-cache");
        ASSERT_FALSE(m_folder.empty());
        m_provider.Set("lit", ShaderStage::Vertex, kCacheLitSource);
        m_provider.SetInclude("Common.hlsli", kCacheInclude);
    }
    void TearDown() override
    {
        std::error_code error;
        // The overload taking an error code does not throw, so a folder that is already gone or
        // still held open cannot stop the base TearDown from running.
        std::filesystem::remove_all(m_folder, error);
        NullDeviceCompilerTest::TearDown();
    }

    // Passing false leaves the include resolver unset, so the system has no way to learn which
    // include texts a compile read. The provider, compiler and device belong to the fixture and
    // outlive the returned system.
    std::unique_ptr<ShaderSystem> MakeSystem(bool withResolver = true)
    {
        auto system = std::make_unique<ShaderSystem>(*m_compiler, *m_device);
        system->SetSourceProvider(&m_provider);
        if (withResolver)
            system->SetIncludeResolver(&m_provider);
        system->SetCompileCacheFolder(foundation::testing::View(m_folder));
        return system;
    }

    // The module's words and whether it came from the folder.
    std::pair<std::vector<std::uint32_t>, bool> Lit(ShaderFlags flags, bool withResolver = true)
    {
        // The system lives only for this call. The words and the hit count are copied into the
        // result before it is destroyed, and its end is also what makes the folder complete for a
        // following Entries().
        std::unique_ptr<ShaderSystem> system = MakeSystem(withResolver);
        rhi::ShaderModule* const module = system->GetVariant(u8"lit", ShaderStage::Vertex, flags);
        // A failed request gives empty words but still reports the hit flag, so a test can tell
        // "no module" from "served from the folder".
        if (module == nullptr)
            return {{}, system->CompileCacheHits() != 0};
        return {m_device->Words(module), system->CompileCacheHits() != 0};
    }

    // Lists whatever stands directly in the folder, a leftover temporary file included, in no
    // promised order. The iterator throws if the folder does not exist.
    std::vector<std::filesystem::path> Entries() const
    {
        std::vector<std::filesystem::path> entries;
        for (auto const& entry : std::filesystem::directory_iterator(m_folder))
            entries.push_back(entry.path());
        return entries;
    }

    RhiLogCapture m_log;
    ScriptedProvider m_provider;
    std::string m_folder;
};

TEST_F(CompileCacheTest, ALaterSystemGetsTheSameModuleWithoutCompiling)
{
    auto const [compiled, compiledHit] = Lit(0);
    ASSERT_FALSE(compiled.empty()) << (m_log.errors.empty() ? "" : m_log.errors[0]);
    EXPECT_FALSE(compiledHit);
    // One compile leaves exactly one file, and the count stays at one after the second call, so
    // being served adds nothing to the folder.
    ASSERT_EQ(Entries().size(), 1u);

    auto const [served, servedHit] = Lit(0);
    EXPECT_TRUE(servedHit);
    EXPECT_EQ(served, compiled);
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_TRUE(m_log.errors.empty());
}

TEST_F(CompileCacheTest, AChangeToWhatTheCompileReadCompilesAgain)
{
    struct Case
    {
        char const* what;
        // A plain function pointer holds the change, so the lambdas in the table cannot capture
        // and get the provider as their argument.
        void (*change)(ScriptedProvider&);
        ShaderFlags flags;
        // False means the changed input can no longer be compiled, and the request must then give
        // no module rather than the stored one.
        bool compiles;
    };
    Case const cases[] = {
        {"nothing", [](ScriptedProvider&) {}, 0, true},
        {"the include's text", [](ScriptedProvider& p) { p.SetInclude("Common.hlsli", "float3 Scale(float3 p) { return p * 0.25; }\n"); }, 0, true},
        {"the source", [](ScriptedProvider& p) {
             std::string text = kCacheLitSource;
             // The searched text is 13 characters long and matches only the #else branch, since
             // the SKINNED line has "* 2.0" after Scale(p). The plain variant's last component
             // thus goes from 1.0 to 0.5, which changes the compiled words.
             text.replace(text.find("Scale(p), 1.0"), 13, "Scale(p), 0.5");
             p.Set("lit", ShaderStage::Vertex, text);
         }, 0, true},
        {"a declared flag", [](ScriptedProvider&) {}, kFlagSkinned, true},
        {"the include gone", [](ScriptedProvider& p) { p.includes.clear(); }, 0, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Folder, source and include are all put back for each case, so the changes do not add up.
        // The folder itself is removed too, and the "nothing" case can only hit if the system
        // creates it again before storing.
        std::filesystem::remove_all(m_folder);
        m_provider.Set("lit", ShaderStage::Vertex, kCacheLitSource);
        m_provider.SetInclude("Common.hlsli", kCacheInclude);
        auto const [before, beforeHit] = Lit(0);
        ASSERT_FALSE(before.empty());

        c.change(m_provider);
        // The comparison goes through std::string because two char pointers would compare by
        // address. This row is the control: it must hit and give equal words, while each other row
        // must miss.
        bool const unchanged = std::string(c.what) == "nothing";
        auto const [after, afterHit] = Lit(c.flags);
        EXPECT_EQ(afterHit, unchanged);
        EXPECT_EQ(!after.empty(), c.compiles);
        if (!c.compiles)
            continue;
        // Besides missing the cache, a real change has to show in the output, so a row added here
        // must alter the compiled words and not just a comment or a space in the source.
        EXPECT_EQ(after == before, unchanged);
        // What was compiled anew serves the next system.
        auto const [again, againHit] = Lit(c.flags);
        EXPECT_TRUE(againHit);
        EXPECT_EQ(again, after);
    }
}

TEST_F(CompileCacheTest, ADamagedEntryIsCompiledAgainAndWrittenWhole)
{
    auto const [compiled, compiledHit] = Lit(0);
    ASSERT_FALSE(compiled.empty());
    ASSERT_EQ(Entries().size(), 1u);
    // The same request is stored under the same file name again, so this path stays valid for
    // every round of damage below.
    std::filesystem::path const entry = Entries()[0];
    std::ifstream in(entry, std::ios::binary);
    std::vector<char> const whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The table below cuts at byte 30 and flips a byte 20 from the end. A file longer than 64
    // bytes keeps both offsets inside it and apart from each other.
    ASSERT_GT(whole.size(), 64u);

    struct Damage
    {
        char const* what;
        std::vector<char> bytes;
    };
    std::vector<char> flippedCode = whole;
    // Flipping one bit leaves the length as it was, so a size check alone would accept this entry;
    // the contents have to be checked as well.
    flippedCode[whole.size() - 20] ^= 0x10;
    std::vector<char> flippedMagic = whole;
    flippedMagic[0] ^= 1;
    std::vector<Damage> const damages = {
        {"empty", {}},
        {"the magic only", std::vector<char>(whole.begin(), whole.begin() + 4)},
        {"cut in the includes", std::vector<char>(whole.begin(), whole.begin() + 30)},
        {"cut by one byte", std::vector<char>(whole.begin(), whole.end() - 1)},
        {"a byte longer", [&] { auto longer = whole; longer.push_back(0); return longer; }()},
        {"a code byte flipped", flippedCode},
        {"another magic", flippedMagic},
    };
    for (Damage const& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        // The stream is a temporary that is flushed and closed at the end of this statement,
        // before Lit opens the file. Truncating first matters for the shorter cases, which would
        // otherwise keep the old tail.
        std::ofstream(entry, std::ios::binary | std::ios::trunc).write(damage.bytes.data(), std::streamsize(damage.bytes.size()));
        auto const [again, againHit] = Lit(0);
        EXPECT_FALSE(againHit);
        EXPECT_EQ(again, compiled);
        // A second request proves the miss above also repaired the file: it must now hit and give
        // the first compile's words.
        auto const [served, servedHit] = Lit(0);
        EXPECT_TRUE(servedHit);
        EXPECT_EQ(served, compiled);
    }
    // Damage counts as an ordinary miss, so none of the rounds may leave an error line.
    EXPECT_TRUE(m_log.errors.empty());
}

TEST_F(CompileCacheTest, NothingIsKeptForAFailedCompileOrIncludesTheSystemCannotSee)
{
    // The name missingValue is declared nowhere, so the compile fails and there is no module to
    // store.
    m_provider.Set("lit", ShaderStage::Vertex, "float4 main() : SV_Position { return missingValue; }\n");
    EXPECT_TRUE(Lit(0).first.empty());
    EXPECT_TRUE(Entries().empty());

    // Without a resolver the compiler reads includes on its own.
    m_provider.Set("lit", ShaderStage::Vertex, "float4 main() : SV_Position { return 1; }\n");
    // This source compiles and has no include at all, yet nothing may be stored: without a
    // resolver the system cannot vouch for what was read.
    EXPECT_FALSE(Lit(0, false).first.empty());
    EXPECT_TRUE(Entries().empty());
}

// Include reads that take a while, so that a compile started ahead still
// runs when its variant is asked for, or when its system ends.
class SlowIncludes final : public IShaderIncludeResolver
{
public:
    // Keeps a reference only, so the wrapped resolver must outlive this object and any compile
    // still reading through it.
    explicit SlowIncludes(IShaderIncludeResolver& inner) : m_inner(inner) {}
    bool LoadInclude(StringView name, String& text) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return m_inner.LoadInclude(name, text);
    }

private:
    IShaderIncludeResolver& m_inner;
};

// What asking for a list of variants left: each answer's words (empty for
// none), the error lines, the cache folder's files and the hits.
struct Asked
{
    std::vector<std::vector<std::uint32_t>> words;
    std::vector<std::string> errors;
    // File name to file contents, so comparing two maps checks the entries' names and their bytes
    // together.
    std::map<std::string, std::string> files;
    u64 hits = 0;
};

// Entries go to their files on the cache's own thread: once the cache is
// gone every entry it was handed stands in its file (no temporary left) and
// serves a later cache as stored, and one asked for right after it was stored
// is served whole all the same.
TEST_F(CompileCacheTest, StoredEntriesAreAllInPlaceOnceTheCacheIsGoneAndServedAtOnce)
{
    std::vector<std::vector<u8>> codes;
    for (usize size : {4u, 8u, 64u, 1024u, 4096u, 12u, 40000u, 16u})
    {
        std::vector<u8> code(size);
        // The start value depends on the entry's index: entry 0 begins 1, 132, 7, 138 and entry 1
        // begins with 8. An entry served under the wrong key would therefore not compare equal.
        for (usize i = 0; i < size; ++i)
            code[i] = u8((i * 131u + codes.size() * 7u + 1u) & 0xFFu);
        codes.push_back(std::move(code));
    }
    // Rounds do not overlap while the index stays below 0x1000: round 1 uses 0x1000 to 0x1007 for
    // the eight codes and round 2 uses 0x2000 to 0x2007.
    auto const keyOf = [](u64 round, usize index)
    { return ShaderCompileCache::Key{round * 0x1000u + index, 0xC0FFEEu + index}; };
    auto const span = [](std::vector<u8> const& code) { return core::Span<u8 const>(code.data(), code.size()); };
    // A miss comes back as an empty vector. No code in the list is empty, so a miss can never pass
    // for a match.
    auto const served = [&](ShaderCompileCache const& cache, u64 round, usize index)
    {
        core::Array<u8> code;
        if (!cache.Load(keyOf(round, index), m_provider, code))
            return std::vector<u8>();
        return std::vector<u8>(code.Data(), code.Data() + code.Size());
    };
    {
        // The inner scope ends the cache before the folder is listed; listing earlier could catch
        // entries still waiting to be written.
        ShaderCompileCache cache;
        cache.SetFolder(foundation::testing::View(m_folder));
        for (usize index = 0; index < codes.size(); ++index)
            cache.Store(keyOf(1, index), {}, span(codes[index]));
    }
    std::vector<std::filesystem::path> const entries = Entries();
    EXPECT_EQ(entries.size(), codes.size());
    for (std::filesystem::path const& entry : entries)
        EXPECT_EQ(entry.extension(), ".spv") << entry;
    ShaderCompileCache later;
    later.SetFolder(foundation::testing::View(m_folder));
    for (usize index = 0; index < codes.size(); ++index)
    {
        EXPECT_EQ(served(later, 1, index), codes[index]) << "entry " << index << " of the earlier cache";
        // Storing and loading back to back, under a key the folder does not hold yet, asks for the
        // entry while its write may still be pending.
        later.Store(keyOf(2, index), {}, span(codes[index]));
        EXPECT_EQ(served(later, 2, index), codes[index]) << "entry " << index << " asked for at once";
    }
}

// Variants started ahead on the job system and then asked for in turn leave
// what asking in turn alone leaves, on an empty cache folder and on the one
// that asking filled: the same modules, failure lines, cache files and hits.
// The include reads are slow, so each answer has to wait for its compile; a
// system that ends with compiles still running waits for them and keeps
// nothing of them.
TEST_F(CompileCacheTest, VariantsStartedAheadLeaveWhatAskingInTurnLeaves)
{
    m_provider.Set("plain", ShaderStage::Fragment, "#include \"Common.hlsli\"\n"
                                                   "float4 main() : SV_Target0 { return float4(Scale(1), 1); }\n");
    m_provider.Set("broken", ShaderStage::Vertex, "float4 main() : SV_Position { return missingValue; }\n");
    using Request = ShaderSystem::VariantRequest;
    // Six requests leave three files: lit plain, lit SKINNED and plain. "broken" fails with the
    // one expected error line, "absent" has no source, and the last request adds no file because
    // lit's variants line does not declare INSTANCED, so it shares the SKINNED result.
    Request const requests[] = {
        {u8"lit", ShaderStage::Vertex, 0},        {u8"lit", ShaderStage::Vertex, kFlagSkinned},
        {u8"broken", ShaderStage::Vertex, 0},     {u8"plain", ShaderStage::Fragment, 0},
        {u8"absent", ShaderStage::Vertex, 0},     {u8"lit", ShaderStage::Vertex, kFlagSkinned | kFlagInstanced},
    };
    // Only a job system started here may be shut down here, so this is remembered for the last
    // part of the test.
    bool const ownJobs = !core::HasGlobalJobSystem();
    if (ownJobs)
        core::InitGlobalJobSystem(3);
    ASSERT_NE(core::GlobalJobs(), nullptr);
    ASSERT_GT(core::GlobalJobs()->WorkerCount(), 0u);
    // Declared ahead of every system in this test, so it is still alive when a system being
    // destroyed waits for compiles that read through it.
    SlowIncludes slow(m_provider);
    auto const ask = [&](bool ahead)
    {
        Asked asked;
        m_log.errors.clear();
        std::unique_ptr<ShaderSystem> system = MakeSystem();
        system->SetIncludeResolver(&slow);
        if (ahead)
            system->PrepareVariants(core::Span<Request const>(requests, sizeof(requests) / sizeof(requests[0])));
        for (Request const& request : requests)
        {
            rhi::ShaderModule* const module = system->GetVariant(request.name, request.stage, request.flags);
            asked.words.push_back(module == nullptr ? std::vector<std::uint32_t>() : m_device->Words(module));
        }
        // The count has to be read while the system exists. Errors and files are gathered after
        // the reset, when pending writes have reached the folder.
        asked.hits = system->CompileCacheHits();
        system.reset();
        asked.errors = m_log.errors;
        for (std::filesystem::path const& entry : Entries())
        {
            std::ifstream file(entry, std::ios::binary);
            asked.files[entry.filename().string()] = std::string(std::istreambuf_iterator<char>(file), {});
        }
        return asked;
    };
    auto const expectSame = [](Asked const& ahead, Asked const& inTurn)
    {
        EXPECT_EQ(ahead.words, inTurn.words);
        EXPECT_EQ(ahead.errors, inTurn.errors);
        EXPECT_EQ(ahead.files, inTurn.files);
        EXPECT_EQ(ahead.hits, inTurn.hits);
    };
    auto const clearFolder = [&]
    {
        // Entries() returns a finished list, so removing files does not disturb a running
        // directory iteration. The folder itself stays, which later Entries() calls need.
        for (std::filesystem::path const& entry : Entries())
            std::filesystem::remove(entry);
    };

    // The baseline run needs the folder SetUp left empty; the other runs are measured against it.
    Asked const inTurn = ask(false);
    ASSERT_FALSE(inTurn.words[0].empty());
    ASSERT_FALSE(inTurn.words[3].empty());
    ASSERT_EQ(inTurn.errors.size(), 1u);
    ASSERT_EQ(inTurn.files.size(), 3u);
    clearFolder();
    {
        SCOPED_TRACE("an empty folder");
        expectSame(ask(true), inTurn);
    }
    Asked const laterInTurn = ask(false);
    // Four of the six requests give a module but only three count as hits, as the two that share
    // the SKINNED result load one entry.
    EXPECT_EQ(laterInTurn.hits, 3u);
    {
        SCOPED_TRACE("the folder asking filled");
        expectSame(ask(true), laterInTurn);
    }

    // Ended with its compiles running: nothing is stored or logged.
    clearFolder();
    m_log.errors.clear();
    {
        std::unique_ptr<ShaderSystem> system = MakeSystem();
        system->SetIncludeResolver(&slow);
        system->PrepareVariants(core::Span<Request const>(requests, sizeof(requests) / sizeof(requests[0])));
    }
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(m_log.errors.empty());
    if (!ownJobs)
        return;

    // The job system ends before the asking, its workers having run the
    // compiles: the asking takes them as made.
    {
        m_log.errors.clear();
        Asked asked;
        std::unique_ptr<ShaderSystem> system = MakeSystem();
        system->SetIncludeResolver(&slow);
        system->PrepareVariants(core::Span<Request const>(requests, sizeof(requests) / sizeof(requests[0])));
        // Shutting down between preparing and asking leaves no workers for the requests below. The
        // folder was empty before this block, so the results are compared with the first run and
        // not with the cached one.
        core::ShutdownGlobalJobSystem();
        for (Request const& request : requests)
        {
            rhi::ShaderModule* const module = system->GetVariant(request.name, request.stage, request.flags);
            asked.words.push_back(module == nullptr ? std::vector<std::uint32_t>() : m_device->Words(module));
        }
        system.reset();
        EXPECT_EQ(asked.words, inTurn.words);
        EXPECT_EQ(m_log.errors, inTurn.errors);
        EXPECT_EQ(Entries().size(), inTurn.files.size());
    }
}

} // namespace
} // namespace foundation::shaders
