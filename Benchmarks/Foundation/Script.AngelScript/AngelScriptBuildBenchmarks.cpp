// A module of a game's size (a component class of about sixty lines) built
// through the back end's Check, which first builds it in a child process,
// beside the library's own build of the same sources on the same engine.
// The child's fork copies the process's page tables, so the back end's case
// also runs with a quarter of a gibibyte of heap touched, as a running
// player holds. Wall-clock time: the parent waits for the child.

#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"
#include "PeerRatio.h"

#include <angelscript.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

using namespace foundation;
using namespace AngelScript;
using script::angelscript::AngelScriptManager;

constexpr char kSource[] = R"as(
funcdef bool Handler(int code);
bool onPress(int code) { return code > 0; }
class Walker
{
    float speed = 2.5f;
    float travelled = 0;
    int steps = 0;
    array<float> marks;
    string label = "walker";
    Handler@ handler = @onPress;
    Walker() { marks.resize(4); }
    void onUpdate(float dt)
    {
        travelled += speed * dt;
        if (travelled > 10.0f)
        {
            travelled -= 10.0f;
            ++steps;
            marks[steps % 4] = travelled;
        }
        if (handler !is null && handler(steps))
            label = "walker " + steps;
    }
    float average() const
    {
        float sum = 0;
        for (uint i = 0; i < marks.length(); ++i)
            sum += marks[i];
        return marks.length() == 0 ? 0 : sum / marks.length();
    }
    string describe() const { return label + " at " + travelled + " (" + average() + ")"; }
}
class Runner : Walker
{
    Runner() { speed = 5.0f; }
    string describe() const override { return "[" + Walker::describe() + "]"; }
}
int total(array<int>@ values)
{
    int sum = 0;
    for (uint i = 0; i < values.length(); ++i)
        sum += values[i] * (i % 2 == 0 ? 1 : -1);
    return sum;
}
string reverse(const string &in s)
{
    string r;
    for (int i = int(s.length()) - 1; i >= 0; --i)
        r += s.substr(i, 1);
    return r;
}
)as";

class Silent final : public script::IScriptErrorHandler
{
public:
    void OnError(script::ScriptError const&) override { std::abort(); }
};

AngelScriptManager& Manager()
{
    static core::RefPtr<script::IScriptManager> manager = []
    {
        core::RegisterCoreTypes();
        core::RefPtr<script::IScriptManager> made = script::angelscript::CreateScriptManager(core::DefaultAllocator());
        made->FinalizeTypes();
        return made;
    }();
    return static_cast<AngelScriptManager&>(*manager);
}

void Touch(std::vector<char>& heap, benchmark::State& state)
{
    heap.resize(static_cast<size_t>(state.range(0)) << 20);
    // An empty vector's data() may be null, which memset must not be given.
    if (!heap.empty())
        std::memset(heap.data(), 1, heap.size());
}

void ModuleBuild_Quoravel(benchmark::State& state)
{
    std::vector<char> heap;
    Touch(heap, state);
    AngelScriptManager& manager = Manager();
    Silent errors;
    for (auto _ : state)
    {
        if (!manager.Check(core::StringView(reinterpret_cast<char8_t const*>(kSource), sizeof(kSource) - 1),
                           u8"walker.as", errors))
            std::abort();
    }
}

void ModuleBuild_Library(benchmark::State& state)
{
    std::vector<char> heap;
    Touch(heap, state);
    asIScriptEngine* engine = Manager().Engine();
    engine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, 0);
    core::StringView const prelude = script::angelscript::AngelScriptCoroutineModulePrelude();
    for (auto _ : state)
    {
        asIScriptModule* module = engine->GetModule("library", asGM_ALWAYS_CREATE);
        module->AddScriptSection("walker.as", kSource, sizeof(kSource) - 1);
        module->AddScriptSection("__coroutine_support", reinterpret_cast<char const*>(prelude.Data()), prelude.Size());
        if (module->Build() < 0)
            std::abort();
        module->Discard();
    }
    engine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, 1);
}

BENCHMARK(ModuleBuild_Quoravel)->Name("ModuleBuild/Quoravel")->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ModuleBuild_Library)->Name("ModuleBuild/Library")->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ModuleBuild_Quoravel)->Name("HeldHeap/Quoravel")->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ModuleBuild_Library)->Name("HeldHeap/Library")->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
