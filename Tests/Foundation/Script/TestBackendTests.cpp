// The tests' own back end keeps the contract the way the language back ends
// do, so that suites driven through it mean something.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Support/Script/TestScriptBackend.h"

#include <gtest/gtest.h>

namespace foundation::script
{
namespace
{

using core::ErrorCode;
using core::Result;
using core::Span;
using core::Variant;
using testing::RecordingErrorHandler;
using testing::TestScriptCall;
using testing::Text;

// A handler that succeeds with an empty Variant, which callers can tell from the NotFound error of
// a missing handler.
Result<Variant, ErrorCode> Nothing(TestScriptCall&, Span<Variant>)
{
    return Variant();
}

// Holds one manager, one context and at most one object for a test. Tests call Make themselves,
// since each picks its own capabilities, and may fill the catalog afterwards because the manager
// is given its address.
class TestBackend : public ::testing::Test
{
protected:
    void Make(core::u32 capabilities)
    {
        manager = testing::MakeTestScriptManager(core::DefaultAllocator(), {&catalog, capabilities});
        context = manager->CreateContext();
        context->SetErrorHandler(&errors);
    }
    // Releases in reverse order of creation: the object came from the context, and the context
    // from the manager. Setting null twice does no harm, so a test may call this itself before a
    // second Make.
    void TearDown() override
    {
        object = nullptr;
        context = nullptr;
        manager = nullptr;
    }

    // The catalog and the error handler are declared ahead of the references, so they are
    // destroyed after them; the manager and the context were given their addresses.
    testing::TestScriptCatalog catalog;
    RecordingErrorHandler errors;
    core::RefPtr<IScriptManager> manager;
    core::RefPtr<IScriptContext> context;
    core::RefPtr<ScriptObject> object;
};

TEST_F(TestBackend, CompileErrorsAndWarningsNameTheirLines)
{
    Make(0);
    // The class is in the catalog, so the failing CreateInstance at the end is due to the failed
    // load and not to an unknown name.
    catalog.classes["Mover"] = {};
    EXPECT_EQ(context->Load(u8"class Mover\nwarning unused x\n\nerror expected ';'", u8"mover.test", {}),
              ErrorCode::InvalidArgument);
    ASSERT_EQ(errors.errors.size(), 2u);
    EXPECT_EQ(errors.errors[0].kind, ScriptErrorKind::Warning);
    EXPECT_EQ(errors.errors[0].line, 2);
    EXPECT_EQ(errors.errors[1].kind, ScriptErrorKind::Compile);
    EXPECT_EQ(errors.errors[1].section, "mover.test");
    EXPECT_EQ(errors.errors[1].line, 4);
    EXPECT_EQ(errors.errors[1].text, "expected ';'");
    EXPECT_TRUE(errors.errors[1].stack.empty());
    // Nothing of a failed load is kept.
    EXPECT_FALSE(context->CreateInstance(u8"Mover", {}));
}

TEST_F(TestBackend, AFailingHandlerReportsARuntimeErrorWithItsStack)
{
    Make(0);
    // Fail supplies the error result that the handler returns, and its message reaches the error
    // handler as a runtime error.
    catalog.classes["Mover"].handlers["onUpdate"] = [](TestScriptCall& call, Span<Variant>)
    { return Result<Variant, ErrorCode>(call.Fail("index out of range")); };
    catalog.classes["Mover"].handlers["onStart"] = &Nothing;
    ASSERT_EQ(context->Load(u8"-- movers\nclass Mover", u8"mover.test", {}), ErrorCode::Ok);
    object = context->CreateInstance(u8"Mover", {});
    ASSERT_TRUE(object);

    Result<Variant, ErrorCode> failed = object->Invoke(u8"onUpdate", {});
    ASSERT_FALSE(failed.HasValue());
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].kind, ScriptErrorKind::Runtime);
    EXPECT_EQ(errors.errors[0].text, "index out of range");
    ASSERT_EQ(errors.errors[0].stack.size(), 1u);
    EXPECT_EQ(Text(errors.errors[0].stack[0].function.View()), "Mover.onUpdate");
    EXPECT_EQ(errors.errors[0].stack[0].line, 2);

    // A missing handler is no failure, and the object stays usable.
    Result<Variant, ErrorCode> missing = object->Invoke(u8"onDestroy", {});
    ASSERT_FALSE(missing.HasValue());
    EXPECT_EQ(missing.Error(), ErrorCode::NotFound);
    // The count is unchanged: NotFound goes back to the caller without a report to the error
    // handler.
    EXPECT_EQ(errors.errors.size(), 1u);
    EXPECT_TRUE(object->Invoke(u8"onStart", {}).HasValue());
}

TEST_F(TestBackend, JournalsContractCallsAndRunsEveryEntryInItsScope)
{
    Make(0);
    std::vector<IScriptContext*> current;
    // Notes which context is current while script code runs. The same callable serves as function,
    // constructor and handler, so each kind of entry is checked in one list.
    auto const record = [&current](TestScriptCall&, Span<Variant>) -> Result<Variant, ErrorCode>
    {
        current.push_back(detail::CurrentScriptContextSlot());
        return Variant();
    };
    catalog.functions["boot"] = record;
    catalog.classes["Mover"].constructor = record;
    catalog.classes["Mover"].handlers["onStart"] = record;
    catalog.classes["Mover"].properties["speed"] = Variant::From(1.0);
    manager->RegisterType(core::Object::StaticType());
    manager->FinalizeTypes();
    // The "run boot" line calls the function during Load, so the first recorded context comes from
    // here, before any instance exists.
    ASSERT_EQ(context->Load(u8"class Mover\nfunction boot\nrun boot", u8"main", {}), ErrorCode::Ok);
    object = context->CreateInstance(u8"Mover", {});
    ASSERT_TRUE(object);
    ASSERT_TRUE(object->Invoke(u8"onStart", {}).HasValue());
    Variant speed = Variant::From(2.5);
    // A name ending in "=" sets the property through Invoke, with the new value as its single
    // argument; speed goes from 1.0 to 2.5.
    ASSERT_TRUE(object->Invoke(u8"speed=", Span<Variant>(&speed, 1)).HasValue());
    EXPECT_EQ(*static_cast<double const*>(object->GetProperty(u8"speed").Value().Data()), 2.5);
    EXPECT_EQ(object->GetProperty(u8"mass").Error(), ErrorCode::NotFound);

    // Three entries: boot, the constructor and onStart. Setting the property runs no catalog
    // callable and adds none.
    EXPECT_EQ(current, (std::vector<IScriptContext*>{context.Get(), context.Get(), context.Get()}));
    // The slot is empty again once the entries have returned; a leftover pointer would make code
    // outside a script appear to run inside one.
    EXPECT_EQ(detail::CurrentScriptContextSlot(), nullptr);
    // The journal keeps call order. Setting speed shows up as an Invoke, while the two GetProperty
    // reads leave no entry.
    EXPECT_EQ(testing::TestScriptJournal(*manager),
              (std::vector<std::string>{"CreateContext", "SetErrorHandler", "RegisterType Object", "FinalizeTypes",
                                        "Load main", "CreateInstance Mover", "Invoke Mover.onStart",
                                        "Invoke Mover.speed="}));
}

TEST_F(TestBackend, CoroutinesAdvanceUntilDoneOrCancelled)
{
    Make(kScriptCapCoroutines);
    int steps = 0;
    catalog.classes["Walker"].handlers["onStart"] = [&steps](TestScriptCall& call, Span<Variant>)
    {
        // A coroutine returns true when it is done. This one finishes on its second step; the one
        // after it returns false each time and so lasts until it is cancelled.
        call.StartCoroutine(
            [&steps](TestScriptCall&, core::f64 dt)
            {
                EXPECT_EQ(dt, 0.5);
                return ++steps == 2;
            });
        call.StartCoroutine([](TestScriptCall&, core::f64) { return false; });
        return Result<Variant, ErrorCode>(Variant());
    };
    ASSERT_EQ(context->Load(u8"class Walker", u8"walker", {}), ErrorCode::Ok);
    object = context->CreateInstance(u8"Walker", {});
    ASSERT_TRUE(object->Invoke(u8"onStart", {}).HasValue());
    EXPECT_EQ(manager->Capabilities(), kScriptCapCoroutines);
    // Three advances but two steps: the third finds the first coroutine finished and must not call
    // it again.
    manager->AdvanceCoroutines(0.5);
    manager->AdvanceCoroutines(0.5);
    manager->AdvanceCoroutines(0.5);
    EXPECT_EQ(steps, 2);
    manager->CancelCoroutinesFor(*object);
    // Cleared after the cancel, so the exact comparison below covers the last advance alone and
    // would show any entry beyond that call.
    testing::ClearTestScriptJournal(*manager);
    manager->AdvanceCoroutines(0.5);
    EXPECT_EQ(testing::TestScriptJournal(*manager), (std::vector<std::string>{"AdvanceCoroutines"}));
}

class Listener final : public IScriptDebuggerListener
{
public:
    // Records the state before running the callback, so that changes caused from inside onChange
    // are listed after the one that led to them.
    void OnDebuggerStateChanged(ScriptDebuggerState state) override
    {
        states.push_back(state);
        if (onChange)
            onChange(state);
    }
    std::vector<ScriptDebuggerState> states;
    std::function<void(ScriptDebuggerState)> onChange;
};

TEST_F(TestBackend, DebuggerPausesAtABreakpointAndReportsEachState)
{
    Make(0);
    // Without the capability bit no debugger is handed out, so the fixture is torn down and built
    // again with it.
    EXPECT_FALSE(manager->CreateDebugger());
    TearDown();
    Make(kScriptCapDebugger);
    core::UniquePtr<IScriptDebugger> debugger = manager->CreateDebugger();
    ASSERT_TRUE(debugger);
    Listener listener;
    debugger->SetListener(&listener);
    catalog.classes["Door"].handlers["onOpen"] = &Nothing;
    catalog.classes["Door"].properties["open"] = Variant::From(true);
    ASSERT_EQ(context->Load(u8"\nclass Door", u8"door", {}), ErrorCode::Ok);
    object = context->CreateInstance(u8"Door", {});
    debugger->SetBreakpoint(u8"door", 2);

    IScriptContext* currentWhileStepping = nullptr;
    core::Array<ScriptStackFrame> frames;
    core::Array<ScriptVariable> locals;
    core::Array<ScriptVariable> members;
    // Everything is captured inside the Paused callback, because the frames are gone once Invoke
    // has returned.
    listener.onChange = [&](ScriptDebuggerState state)
    {
        if (state == ScriptDebuggerState::Paused)
        {
            frames = debugger->CaptureStackFrames();
            locals = debugger->CaptureLocals(0);
            // The first local stands for the object itself: its objectId opens the member list,
            // which holds the property "open". The second local is the argument, 3.0 shown as
            // "3.000000".
            if (!locals.IsEmpty())
                members = debugger->CaptureObject(locals[0].objectId);
            // One step followed by a resume gives the sequence checked below: Paused, Stepped,
            // Running, Ended.
            debugger->StepOver();
            debugger->Continue();
        }
        if (state == ScriptDebuggerState::Stepped)
            currentWhileStepping = detail::CurrentScriptContextSlot();
    };
    Variant argument = Variant::From(3.0);
    ASSERT_TRUE(object->Invoke(u8"onOpen", Span<Variant>(&argument, 1)).HasValue());
    EXPECT_EQ(listener.states, (std::vector<ScriptDebuggerState>{ScriptDebuggerState::Paused,
                                                                  ScriptDebuggerState::Stepped,
                                                                  ScriptDebuggerState::Running,
                                                                  ScriptDebuggerState::Ended}));
    // The context must still be current during a step, since the entry has not been left yet.
    EXPECT_EQ(currentWhileStepping, context.Get());
    ASSERT_EQ(frames.Size(), 1u);
    EXPECT_EQ(Text(frames[0].function.View()), "Door.onOpen");
    ASSERT_EQ(locals.Size(), 2u);
    EXPECT_EQ(Text(locals[1].value.View()), "3.000000");
    ASSERT_EQ(members.Size(), 1u);
    EXPECT_EQ(Text(members[0].name.View()), "open");
    EXPECT_TRUE(debugger->CaptureStackFrames().IsEmpty());

    // Without a breakpoint, a break request pauses the next entry.
    debugger->RemoveBreakpoint(u8"door", 2);
    listener.states.clear();
    listener.onChange = [&](ScriptDebuggerState state)
    {
        if (state == ScriptDebuggerState::Paused)
            debugger->Continue();
    };
    ASSERT_TRUE(object->Invoke(u8"onOpen", {}).HasValue());
    // A run that does not pause reports nothing, not even Ended.
    EXPECT_TRUE(listener.states.empty());
    // The request is made while no script runs and takes effect at the next Invoke. This callback
    // does not step, so Stepped is missing from the states.
    debugger->Break();
    ASSERT_TRUE(object->Invoke(u8"onOpen", {}).HasValue());
    EXPECT_EQ(listener.states, (std::vector<ScriptDebuggerState>{ScriptDebuggerState::Paused,
                                                                  ScriptDebuggerState::Running,
                                                                  ScriptDebuggerState::Ended}));
    // Drops the object while the debugger and listener still exist; TearDown would do so after
    // these locals are gone.
    object = nullptr;
}

TEST_F(TestBackend, BlobsAndIncludedSections)
{
    Make(0);
    catalog.classes["Lib"] = {};
    catalog.classes["Main"] = {};
    // The section's name has to match the text after "include" for the load to find it.
    ScriptSection const lib{u8"lib.test", u8"class Lib"};
    EXPECT_EQ(context->Load(u8"include lib.test\nclass Main", u8"main", Span<ScriptSection const>(&lib, 1)),
              ErrorCode::Ok);
    // Lib was declared just in the included section, so creating it shows that included classes
    // become part of the load.
    EXPECT_TRUE(context->CreateInstance(u8"Lib", {}));
    // An include with no matching section fails the whole load.
    EXPECT_EQ(context->Load(u8"include missing.test", u8"other", {}), ErrorCode::InvalidArgument);

    Result<core::RefPtr<IScriptBlob>, ErrorCode> blob = manager->CompileToBlob(u8"class Main", u8"compiled");
    ASSERT_TRUE(blob.HasValue());
    // A fresh context that has loaded no source, so Main can come from nowhere but the blob.
    core::RefPtr<IScriptContext> second = manager->CreateContext();
    EXPECT_EQ(second->LoadBlob(*blob.Value()), ErrorCode::Ok);
    EXPECT_TRUE(second->CreateInstance(u8"Main", {}));
    // Source with an error line yields an error in place of a blob.
    EXPECT_FALSE(manager->CompileToBlob(u8"error no", u8"bad").HasValue());
}

} // namespace
} // namespace foundation::script
