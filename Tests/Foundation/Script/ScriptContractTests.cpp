/*
 * Checks what a script back end inherits when it overrides just the pure functions of the
 * contract, along with the shared list of delegate shapes and the reflection data of delegates.
 * BareContext and BareManager are the smallest implementations that can be created, and
 * BareContext writes down its Load calls so that a test can see what the default
 * LoadBehaviorModule hands on. Optional features are expected to answer with empty values, null
 * handles or NotSupported. A counting callable follows the lifetime of the service resolver.
 */
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Script/ScriptContext.h"
#include "Foundation/Script/ScriptDelegate.h"
#include "Foundation/Script/ScriptManager.h"
#include "Support/Script/TestScriptBackend.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::script
{
namespace
{

using core::ErrorCode;
using core::Result;
using core::Span;
using core::StringView;
using core::Variant;
using testing::Text;

// Only what the contract leaves pure: everything else keeps its default.
class BareContext final : public IScriptContext
{
public:
    void SetErrorHandler(IScriptErrorHandler*) override {}
    // Copies both views into owned strings, because the text behind a StringView may be gone by
    // the time a test looks at loads. Of the sections just the count is kept.
    ErrorCode Load(StringView source, StringView name, Span<ScriptSection const> sections) override
    {
        loads.push_back({Text(source), Text(name), sections.Size()});
        return ErrorCode::Ok;
    }
    void SetGlobal(StringView, Variant const&) override {}
    Variant GetGlobal(StringView) override { return {}; }
    bool HasFunction(StringView) const override { return false; }
    Result<Variant, ErrorCode> Call(StringView, Span<Variant>) override { return ErrorCode::NotFound; }
    core::RefPtr<ScriptObject> CreateInstance(StringView, Span<Variant>) override { return {}; }

    struct LoadCall
    {
        std::string source;
        std::string name;
        core::usize sections;
    };
    std::vector<LoadCall> loads;
};

class BareManager final : public IScriptManager
{
public:
    void RegisterType(core::TypeInfo const&) override {}
    core::RefPtr<IScriptContext> CreateContext() override { return core::MakeRef<BareContext>(core::DefaultAllocator()); }
    bool Check(StringView, StringView, IScriptErrorHandler&) override { return true; }
    void SetBudget(ScriptBudget const& value) override { budget = value; }
    ScriptBudget Budget() const override { return budget; }

    ScriptBudget budget;
};

TEST(ScriptDelegateShapes, KeepOneEntryPerExactText)
{
    // The list is shared beyond this test, so positions are taken relative to the size found at
    // the start.
    core::usize const before = DelegateShapes().Size();
    RegisterDelegateShape(u8"void KeyHandler(const string &in keys)");
    RegisterDelegateShape(u8"void KeyHandler(const string &in keys)");
    // One extra space makes this a different text, since shapes are compared as written and not
    // parsed: three registrations give two new entries, in order of first registration.
    RegisterDelegateShape(u8"void KeyHandler(const string & in keys)");
    Span<core::String const> const shapes = DelegateShapes();
    ASSERT_EQ(shapes.Size(), before + 2);
    EXPECT_EQ(Text(shapes[before].View()), "void KeyHandler(const string &in keys)");
    EXPECT_EQ(Text(shapes[before + 1].View()), "void KeyHandler(const string & in keys)");
}

TEST(ScriptDelegateShapes, DelegateTypeIsReflectedUnderObject)
{
    core::TypeInfo const& type = IScriptDelegate::StaticType();
    EXPECT_STREQ(type.name, "IScriptDelegate");
    EXPECT_STREQ(type.typeNamespace, "rtti::script");
    EXPECT_EQ(type.base, &core::Object::StaticType());
    EXPECT_EQ(type.id, core::ComputeTypeId("rtti::script", "IScriptDelegate"));
    // Compares addresses, not contents: both ways to reach the type must give the same TypeInfo
    // object.
    EXPECT_EQ(&core::TypeOf<IScriptDelegate>(), &type);
}

TEST(ScriptContractDefaults, ManagerDefaultsFailSoftly)
{
    BareManager manager;
    EXPECT_EQ(manager.Capabilities(), 0u);
    EXPECT_TRUE(manager.DescribeBoundApi().IsEmpty());
    ScriptDeclarations const declarations = manager.Declarations();
    EXPECT_TRUE(declarations.fileName.IsEmpty());
    EXPECT_TRUE(declarations.text.IsEmpty());
    EXPECT_FALSE(manager.CreateDebugger());
    EXPECT_FALSE(manager.CreateProfiler());
    EXPECT_FALSE(manager.CreateBlob());
    Result<core::RefPtr<IScriptBlob>, ErrorCode> blob = manager.CompileToBlob(u8"x", u8"y");
    ASSERT_FALSE(blob.HasValue());
    EXPECT_EQ(blob.Error(), ErrorCode::NotSupported);

    // Each source gets its own newline, even the empty one, which is why a blank line stands
    // between A and B.
    StringView const sources[] = {u8"class A", u8"", u8"class B"};
    EXPECT_EQ(Text(manager.AssembleBehaviorModuleSource(Span<StringView const>(sources, 3)).View()),
              "class A\n\nclass B\n");
    EXPECT_TRUE(manager.AssembleBehaviorModuleSource({}).IsEmpty());
}

TEST(ScriptContractDefaults, BehaviorModuleLoadsTheSourcesAsOneUnderTheModuleName)
{
    BareContext context;
    // An empty class list still results in one Load, with empty source text; it is loads[0] below.
    EXPECT_EQ(context.LoadBehaviorModule({}, u8"behaviors#1"), ErrorCode::Ok);
    ScriptSection const include{u8"lib.as", u8"int helper;"};
    std::byte const bytes[] = {std::byte{1}};
    BehaviorModuleClass const classes[] = {
        {u8"Mover.as", u8"class Mover {}", Span<ScriptSection const>(&include, 1), Span<std::byte const>(bytes, 1)},
        {u8"Spinner.as", u8"class Spinner {}", {}, {}},
    };
    EXPECT_EQ(context.LoadBehaviorModule(Span<BehaviorModuleClass const>(classes, 2), u8"behaviors#2"), ErrorCode::Ok);
    ASSERT_EQ(context.loads.size(), 2u);
    EXPECT_EQ(context.loads[0].source, "");
    EXPECT_EQ(context.loads[0].name, "behaviors#1");
    EXPECT_EQ(context.loads[1].source, "class Mover {}\nclass Spinner {}\n");
    EXPECT_EQ(context.loads[1].name, "behaviors#2");
    // Mover brought one include section, yet the default passes none on; the same call also
    // succeeds without using the bytes.
    EXPECT_EQ(context.loads[1].sections, 0u);

    struct Blob final : IScriptBlob
    {
        void Serialize(core::ISerializer&) override {}
    } blob;
    EXPECT_EQ(context.LoadBlob(blob), ErrorCode::NotSupported);
}

struct Counted
{
    int* destroyed;
    int* calls;
    Counted(int* d, int* c) : destroyed(d), calls(c) {}
    // Nulling the source's pointer keeps moved-from shells out of the count, so one callable
    // counts one destruction however often it is moved. Declaring this constructor also removes
    // the copy constructor, so SetServiceResolver has to accept a callable that can just be moved.
    Counted(Counted&& other) noexcept : destroyed(other.destroyed), calls(other.calls) { other.destroyed = nullptr; }
    ~Counted()
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }
    void* operator()(core::u64) const
    {
        ++*calls;
        return nullptr;
    }
};

TEST(ScriptContractDefaults, ServiceResolverIsAskedOnlyWhenSetAndReplacedWhole)
{
    struct Clock
    {
    } clock;
    BareContext context;
    EXPECT_EQ(context.FindService<Clock>(), nullptr);

    int destroyed = 0;
    int calls = 0;
    context.SetServiceResolver(Counted(&destroyed, &calls));
    // A resolver that answers null looks the same to the caller as having none; the call count
    // tells the two apart.
    EXPECT_EQ(context.FindService<Clock>(), nullptr);
    EXPECT_EQ(calls, 1);
    core::u64 asked = 0;
    context.SetServiceResolver(
        [&](core::u64 id) -> void*
        {
            asked = id;
            return &clock;
        });
    // The replaced resolver is destroyed during the second SetServiceResolver call, not later with
    // the context.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(context.FindService<Clock>(), &clock);
    EXPECT_EQ(asked, core::TypeOf<Clock>().id);
    // Still 1 after the second lookup, so the old resolver is not kept as a fallback.
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace foundation::script
