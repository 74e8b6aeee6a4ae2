#include "Foundation/Script.Luau/LuauScriptContext.h"

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/System/CycleClock.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Script.Luau/FrontEnd/Compiler.h"
#include "Foundation/Script.Luau/FrontEnd/Library.h"
#include "Foundation/Script.Luau/LuauDebugger.h"
#include "Foundation/Script.Luau/LuauScriptBlob.h"
#include "Foundation/Script.Luau/LuauScriptDelegate.h"
#include "Foundation/Script.Luau/LuauScriptObject.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptNumbers.h"

#include <lua.hpp>

#include "Foundation/Script.Luau/LuauVm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace foundation::script
{

namespace
{

using core::ErrorCode;
using core::StringView;
using core::Variant;

// Instructions between two budget checks: a tick read per this many is
// noise, and a runaway loop still stops within microseconds of the limit.
constexpr int kBudgetCheckInstructions = 1000;

// A fresh LuaJIT thread has room for this many values without growing its
// stack, which is the one move onto a thread that could run out of memory.
constexpr int kThreadRoomWithoutGrowth = 32;

// A call without a protected entry: at most this many arguments, and the
// main stack's top at most this high, so that function and arguments fit
// in the room every state has (LUA_MINSTACK).
constexpr usize kDirectCallArguments = 8;
constexpr int kDirectCallMainTop = 4;
static_assert(kDirectCallMainTop + static_cast<int>(kDirectCallArguments) + 4 <= LUA_MINSTACK);
constexpr usize kPinnedCallNames = 16;
// The direct call's function and arguments fit in a pooled thread's room.
static_assert(static_cast<int>(kDirectCallArguments) + 1 <= kThreadRoomWithoutGrowth);

core::String NulTerminated(StringView text)
{
    // A name with an embedded zero byte is cut there by the C API anyway.
    return core::String(text);
}

using luauvm::AsChars;
using luauvm::ViewOf;

// A name's first and last bytes in two words, read in overlapping pieces:
// two names of one size up to sixteen bytes long are the same exactly when
// their keys are.
struct NameKey
{
    u64 first = 0;
    u64 second = 0;
};

[[gnu::always_inline]] inline NameKey NameKeyOf(char8_t const* text, usize size)
{
    auto const load = [text]<class Word>(usize at, Word)
    {
        Word word;
        std::memcpy(&word, text + at, sizeof(word));
        return static_cast<u64>(word);
    };
    if (size >= 8)
        return {load(0, u64{}), load(size - 8, u64{})};
    if (size >= 4)
        return {load(0, u32{}) | load(size - 4, u32{}) << 32, 0};
    if (size > 0)
        return {u64{text[0]} | u64{text[size / 2]} << 8 | u64{text[size - 1]} << 16, 0};
    return {};
}

// The entry RunProtectedCall pushes from the registry: argument 1 is the
// body record.
struct ProtectedBody
{
    void (*body)(lua_State*, void*);
    void* data;
};

int ProtectedEntry(lua_State* state)
{
    auto const* step = static_cast<ProtectedBody const*>(lua_touserdata(state, 1));
    lua_settop(state, 0);
    step->body(state, step->data);
    return 0;
}

// xpcall whose message handler does not run once the budget stopped the
// call: LuaJIT runs the handler of an error raised in a hook with hooks off,
// so a handler that never ends could not be stopped.
constexpr char kGuardedXpcall[] =
    "local xpcall, type, stopped = ...\n"
    "return function(f, handler, ...)\n"
    "  if type(handler) ~= 'function' then return xpcall(f, handler, ...) end\n"
    "  return xpcall(f, function(e) if stopped() then return e end return handler(e) end, ...)\n"
    "end\n";

int BudgetStoppedThunk(lua_State* state)
{
    auto const* context = static_cast<LuauScriptContext const*>(lua_touserdata(state, lua_upvalueindex(1)));
    lua_pushboolean(state, context->BudgetStopped() ? 1 : 0);
    return 1;
}

luau::CompileOptions ChunkCompileOptions()
{
    luau::CompileOptions options;
    options.optimizationLevel = 1;
    options.debugLevel = 2;
    return options;
}

} // namespace

// --- VmCall ---------------------------------------------------------------

[[gnu::always_inline]] inline void LuauScriptContext::StartOutermostCall()
{
    if (m_cycleClock) [[likely]]
    {
        m_callStartCycles = core::sys::ReadCycles();
        m_callStartResolved = false;
    }
    else
    {
        m_callStartTicks = core::sys::GetTicks();
    }
    m_budgetStopped = false;
    m_budgetStopReported = false;
}

[[gnu::always_inline]] inline void LuauScriptContext::EndCall()
{
    // Back in the engine: checks go back to their usual pace.
    if (--m_callDepth == 0 && m_budgetStopped) [[unlikely]]
        SetHook(m_lineEvents);
}

LuauScriptContext::VmCall::VmCall(LuauScriptContext& context) : m_context(context)
{
    if (m_context.m_callDepth++ == 0)
        m_context.StartOutermostCall();
}

LuauScriptContext::VmCall::~VmCall()
{
    m_context.EndCall();
}

// --- construction ---------------------------------------------------------

LuauScriptContext::LuauScriptContext(core::RefPtr<LuauScriptManager> manager) : m_manager(std::move(manager))
{
    m_state = lua_newstate(&LuauScriptContext::Allocate, this);
    if (m_state == nullptr)
        return;
    if (lua_cpcall(m_state, &LuauScriptContext::SetUpState, this) != 0)
    {
        lua_close(m_state);
        m_state = nullptr;
        return;
    }
    SetHook(false);
    m_cycleClock = core::sys::CycleCounterIsTheClock();
    if (m_cycleClock)
        m_anchor = core::sys::ReadCyclesAndTicks();
    m_gcIdleUntil = m_memoryInUse / 100 * m_gcPausePercent;
    m_ready = true;
    m_manager->TrackContext(this);
}

int LuauScriptContext::SetUpState(lua_State* state)
{
    auto* self = static_cast<LuauScriptContext*>(lua_touserdata(state, 1));
    lua_settop(state, 0);

    lua_pushlightuserdata(state, const_cast<char*>(&luauvm::kSharedPayloadMetatableKey));
    lua_createtable(state, 0, 2);
    luauvm::InitPayloadMetatable(state, -1);
    lua_rawset(state, LUA_REGISTRYINDEX);

    lua_pushlightuserdata(state, const_cast<char*>(&luauvm::kThreadPinsKey));
    lua_newtable(state);
    lua_rawset(state, LUA_REGISTRYINDEX);

    lua_pushcfunction(state, &ProtectedEntry);
    self->m_protectedEntry = luaL_ref(state, LUA_REGISTRYINDEX);

    // Luau's library only: LuaJIT's io, os, package, debug, load, ffi and
    // jit stay out of reach, and newproxy goes.
    if (luau::OpenLibraries(state) != 0)
        lua_error(state);
    lua_pushnil(state);
    lua_setfield(state, LUA_GLOBALSINDEX, "newproxy");
    if (luaL_loadbuffer(state, kGuardedXpcall, sizeof(kGuardedXpcall) - 1, "=xpcall") != 0)
        lua_error(state);
    lua_getfield(state, LUA_GLOBALSINDEX, "xpcall");
    lua_getfield(state, LUA_GLOBALSINDEX, "type");
    lua_pushlightuserdata(state, self);
    lua_pushcclosure(state, &BudgetStoppedThunk, 1);
    lua_call(state, 3, 1);
    lua_setfield(state, LUA_GLOBALSINDEX, "xpcall");

    self->InstallCoroutineApi();
    self->EmitRegisteredTypes();

    // The pause is read by setting it and putting it back.
    int const pause = lua_gc(state, LUA_GCSETPAUSE, 200);
    lua_gc(state, LUA_GCSETPAUSE, pause);
    self->m_gcPausePercent = pause > 0 ? static_cast<u32>(pause) : 200;
    return 0;
}

LuauScriptContext::~LuauScriptContext()
{
    // A hold on one of this VM's threads ends here, without resuming it.
    if (LuauDebugger* debugger = m_manager->ActiveDebugger())
        debugger->ForgetContext(this);
    if (m_ready)
        m_manager->UntrackContext(this);
    for (LuauScriptDelegate* delegate : m_delegates)
        delegate->Detach();
    m_delegates.Clear();
    if (m_state != nullptr)
    {
        lua_close(m_state);
        m_state = nullptr;
    }
}

// --- memory and budget ----------------------------------------------------

void* LuauScriptContext::Allocate(void* context, void* block, usize oldSize, usize newSize)
{
    auto* self = static_cast<LuauScriptContext*>(context);
    // Without a block the old size is LuaJIT's hint of what is made.
    if (block == nullptr)
        oldSize = 0;
    if (newSize == 0)
    {
        // A reflected value is forgotten with its block too: the collector
        // frees a block whose finalizer it had no stack to call.
        std::uintptr_t const inside = reinterpret_cast<std::uintptr_t>(self->m_lookups.payloadBlock) -
                                      reinterpret_cast<std::uintptr_t>(block);
        if (inside < oldSize)
        {
            self->m_lookups.payloadBlock = nullptr;
            self->m_lookups.payload = nullptr;
        }
        std::free(block);
        self->m_memoryInUse -= oldSize;
        return nullptr;
    }
    if (newSize > oldSize)
    {
        u64 const cap = self->m_manager->Budget().memoryBytes;
        u64 const growth = newSize - oldSize;
        if (self->m_memoryInUse > cap || growth > cap - self->m_memoryInUse)
            return nullptr;
    }
    void* grown = std::realloc(block, newSize);
    if (grown != nullptr)
        self->m_memoryInUse += static_cast<u64>(newSize) - static_cast<u64>(oldSize);
    return grown;
}

// A call notes the processor's time-stamp counter when it starts, where the
// kernel makes the monotonic clock from that counter: one read of it costs
// half a read of the clock, and most calls end before their first budget
// check wants the start in ticks. That check turns the count since the
// start into ticks at the counter's rate against the clock since the
// previous such turn, so the start in ticks is what the clock read then,
// give or take the two clocks' drift between the start and the check.
void LuauScriptContext::ResolveCallStart() const
{
    core::sys::CycleReading const now = core::sys::ReadCyclesAndTicks();
    // Counters of two processors may differ by a few cycles: a start read
    // behind the anchor counts from the anchor.
    u64 const start = m_callStartCycles > m_anchor.cycles ? m_callStartCycles : m_anchor.cycles;
    m_callStartTicks = now.ticks - core::sys::CyclesToTicks(start, m_anchor, now);
    m_callStartResolved = true;
    m_anchor = now;
}

bool LuauScriptContext::OverTimeBudget() const
{
    if (m_callDepth <= 0)
        return false;
    if (!m_callStartResolved)
        ResolveCallStart();
    f64 const elapsed = static_cast<f64>(core::sys::GetTicks() - m_callStartTicks) /
                        static_cast<f64>(core::sys::GetTickFrequency());
    return elapsed > CallBudgetSeconds();
}

void LuauScriptContext::SetHook(bool lines)
{
    // The budget check is the VM's count hook; hooks belong to the VM, so
    // every thread of it is covered. The libraries turned the JIT off, which
    // hooks need.
    m_lineEvents = lines;
    int const mask = LUA_MASKCOUNT | (lines ? LUA_MASKLINE : 0);
    bool const stopping = m_budgetStopped && m_callDepth > 0;
    lua_sethook(m_state, &LuauScriptContext::VmHook, mask, stopping ? 1 : kBudgetCheckInstructions);
}

int LuauScriptContext::StatusAfterBudget(int status) const
{
    return m_budgetStopped && (status == 0 || status == LUA_YIELD) ? LUA_ERRRUN : status;
}

void LuauScriptContext::VmHook(lua_State* state, lua_Debug* info)
{
    if (info->event == LUA_HOOKCOUNT)
    {
        BudgetInterrupt(state, -1);
        return;
    }
    if (info->event != LUA_HOOKLINE)
        return;
    void* userData = nullptr;
    lua_getallocf(state, &userData);
    auto* self = static_cast<LuauScriptContext*>(userData);
    if (self != nullptr && self->m_debugger != nullptr && self->IsStepping(state))
        self->m_debugger->OnStep(*self, state, info);
}

bool LuauScriptContext::IsStepping(lua_State* thread) const
{
    for (usize i = m_steppingThreads.Size(); i > 0; --i)
    {
        if (m_steppingThreads[i - 1] == thread)
            return true;
    }
    return false;
}

void LuauScriptContext::InstallDebugHooks(LuauDebugger* debugger)
{
    m_debugger = debugger;
    SetHook(debugger->WantsLines());
}

void LuauScriptContext::RemoveDebugHooks()
{
    m_debugger = nullptr;
    SetHook(false);
}

int LuauScriptContext::ResumeThread(lua_State* thread, int count)
{
    bool const stepping = m_debugger != nullptr;
    if (stepping)
        m_steppingThreads.PushBack(thread);
    int const status = lua_resume(thread, count);
    if (stepping)
    {
        for (usize i = m_steppingThreads.Size(); i > 0; --i)
        {
            if (m_steppingThreads[i - 1] == thread)
            {
                m_steppingThreads.RemoveAt(i - 1);
                break;
            }
        }
    }
    return status;
}

void LuauScriptContext::BudgetInterrupt(lua_State* state, int gc)
{
    if (gc >= 0)
        return;
    void* userData = nullptr;
    lua_getallocf(state, &userData);
    auto* self = static_cast<LuauScriptContext*>(userData);
    if (self == nullptr || self->m_callDepth <= 0)
        return;
    if (lua_checkstack(state, 2) == 0)
        return;
    // Once stopped, every instruction raises the stop again: a protected
    // call that caught it gets no further than its next instruction.
    if (!self->m_budgetStopped)
    {
        if (!self->OverTimeBudget())
            return;
        self->m_budgetStopped = true;
        self->SetHook(self->m_lineEvents);
    }
    // The place first, as luaL_where gives it; the latest text is the one
    // the call reports.
    char text[512];
    lua_Debug where;
    bool const placed = lua_getstack(state, 0, &where) != 0 && lua_getinfo(state, "Sl", &where) != 0 &&
                        where.currentline > 0;
    if (placed)
        std::snprintf(text, sizeof(text), "%s:%d: script call stopped: ran past its %.1f s budget", where.short_src,
                      where.currentline, self->CallBudgetSeconds());
    else
        std::snprintf(text, sizeof(text), "script call stopped: ran past its %.1f s budget", self->CallBudgetSeconds());
    self->m_budgetMessage = core::String(ViewOf(text));
    lua_pushlstring(state, AsChars(self->m_budgetMessage), self->m_budgetMessage.Size());
    lua_error(state);
}

// --- protected entry and call threads -------------------------------------

int LuauScriptContext::RunProtectedCall(void (*body)(lua_State*, void*), void* data)
{
    lua_State* state = m_state;
    int const top = lua_gettop(state);
    ProtectedBody step{body, data};
    ScriptCallScope scope(this);
    VmCall call(*this);
    if (lua_checkstack(state, 2) == 0)
    {
        lua_settop(state, top);
        lua_pushliteral(state, "stack overflow");
        return LUA_ERRMEM;
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, m_protectedEntry);
    lua_pushlightuserdata(state, &step);
    int status = lua_pcall(state, 1, 0, 0);
    if (status == 0 && m_callDepth == 1 && m_budgetStopped)
    {
        // The script caught the stop and ended; the call still failed. The
        // report takes the stop's message.
        m_lastStack = core::Array<ScriptStackFrame>();
        lua_pushnil(state);
        status = LUA_ERRRUN;
    }
    if (status != 0)
    {
        lua_insert(state, top + 1);
        lua_settop(state, top + 1);
    }
    else
    {
        lua_settop(state, top);
    }
    return status;
}

lua_State* LuauScriptContext::AcquireThread()
{
    if (!m_freeThreads.IsEmpty())
    {
        lua_State* thread = m_freeThreads.Back();
        m_freeThreads.PopBack();
        return thread;
    }
    lua_State* state = m_state;
    luaL_checkstack(state, 3, "no room to make a call thread");
    lua_pushlightuserdata(state, const_cast<char*>(&luauvm::kThreadPinsKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
    lua_State* thread = lua_newthread(state);
    lua_pushboolean(state, 1);
    lua_rawset(state, -3);
    lua_pop(state, 1);
    return thread;
}

void LuauScriptContext::ReleaseThread(lua_State* thread)
{
    lua_settop(thread, 0);
    m_freeThreads.PushBack(thread);
}

void LuauScriptContext::DiscardThread(lua_State* thread)
{
    lua_State* state = m_state;
    if (lua_checkstack(state, 3) == 0)
        return;
    lua_pushlightuserdata(state, const_cast<char*>(&luauvm::kThreadPinsKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
    lua_pushthread(thread);
    lua_xmove(thread, state, 1);
    lua_pushnil(state);
    lua_rawset(state, -3);
    lua_pop(state, 1);
}

int LuauScriptContext::RunCallable(int count)
{
    lua_State* state = m_state;
    lua_State* thread = AcquireThread();
    if (count > kThreadRoomWithoutGrowth && lua_checkstack(thread, count) == 0)
    {
        ReleaseThread(thread);
        lua_pop(state, count);
        lua_pushliteral(state, "too many arguments for a script call");
        return LUA_ERRRUN;
    }
    lua_xmove(state, thread, count);
    // The protected call around this holds the call scope and the VmCall.
    int const status = ResumeThread(thread, count - 1);
    if (status == LUA_YIELD && m_debugger != nullptr && m_debugger->BreakingThread() == thread)
    {
        // Held: the thread stays pinned, out of the pool, until the
        // debugger resumes it.
        m_debugger->OnBroke(this, thread);
        lua_pushnil(state);
        return 0;
    }
    if (status == 0)
    {
        if (lua_gettop(thread) > 0)
        {
            lua_pushvalue(thread, 1);
            lua_xmove(thread, state, 1);
        }
        else
        {
            lua_pushnil(state);
        }
        ReleaseThread(thread);
        return 0;
    }
    if (status == LUA_YIELD)
    {
        // A script may suspend only inside a coroutine started for it.
        DiscardThread(thread);
        lua_pushliteral(state, "script call yielded outside a coroutine");
        return LUA_ERRRUN;
    }
    m_lastStack = FailedStackOf(thread);
    if (lua_gettop(thread) > 0)
        lua_xmove(thread, state, 1);
    else
        lua_pushnil(state);
    DiscardThread(thread);
    return status;
}

int LuauScriptContext::PushArguments(lua_State* state, core::Span<Variant const> args)
{
    // LuaJIT's stack ends far below this; the check raises its own error.
    int const count = args.Size() > 1000000 ? 1000000 : static_cast<int>(args.Size());
    luaL_checkstack(state, count + 1, "too many arguments for a script call");
    for (int i = 0; i < count; ++i)
        PushVariant(state, args[static_cast<usize>(i)]);
    return count;
}

void LuauScriptContext::RunCallableInto(int count, Variant& result)
{
    lua_State* state = m_state;
    if (RunCallable(count) != 0)
        lua_error(state);
    if (!lua_isnil(state, -1))
        result = ToVariant(state, -1);
}

// --- loading ----------------------------------------------------------------

ErrorCode LuauScriptContext::LoadCompiledChunk(void const* bytes, usize size, StringView name)
{
    core::String chunkName(u8"=");
    chunkName.Append(name.Data(), name.Size());
    // Loading is protected as well: the load's own message is a string made
    // in the VM, and the memory for it may be what ran out.
    bool loaded = false;
    auto body = [&](lua_State* state)
    {
        if (luau::Load(state, AsChars(chunkName), bytes, size, 0) != 0)
            lua_error(state);
        loaded = true;
        lua_call(state, 0, 0);
    };
    if (RunProtected(body) != 0)
    {
        ReportTopOfStack(loaded ? ScriptErrorKind::Runtime : ScriptErrorKind::Compile, name);
        return loaded ? ErrorCode::Unknown : ErrorCode::InvalidArgument;
    }
    return ErrorCode::Ok;
}

ErrorCode LuauScriptContext::Load(StringView source, StringView name, core::Span<ScriptSection const>)
{
    luau::Bytecode const bytes = luau::Compile(source, ChunkCompileOptions());
    return LoadCompiledChunk(bytes.Data(), bytes.Size(), name);
}

ErrorCode LuauScriptContext::LoadSerializedBlobChunk(core::Span<std::byte const> data, StringView name)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(data.Data(), data.Size());
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    LuauScriptBlob blob;
    {
        core::BinarySerializer serializer(stream, core::SerializeMode::Read);
        blob.Serialize(serializer);
        if (!serializer.IsPayloadOk())
        {
            ReportError(ScriptErrorKind::Compile, name, u8"the stored bytecode record did not read", {});
            return ErrorCode::InvalidArgument;
        }
    }
    core::Span<std::byte const> const bytes = blob.Bytecode();
    return LoadCompiledChunk(bytes.Data(), bytes.Size(), name);
}

ErrorCode LuauScriptContext::LoadBehaviorModule(core::Span<BehaviorModuleClass const> classes, StringView)
{
    for (BehaviorModuleClass const& type : classes)
    {
        ErrorCode const result = type.bytecode.IsEmpty() ? Load(type.source, type.sourceName, {})
                                                         : LoadSerializedBlobChunk(type.bytecode, type.sourceName);
        if (result != ErrorCode::Ok)
            return result;
    }
    return ErrorCode::Ok;
}

ErrorCode LuauScriptContext::LoadBlob(IScriptBlob& blob)
{
    if (!core::IsSameOrDerivedFrom(&blob.GetType(), LuauScriptBlob::StaticType()))
        return ErrorCode::InvalidArgument;
    core::Span<std::byte const> const bytes = static_cast<LuauScriptBlob&>(blob).Bytecode();
    if (bytes.IsEmpty())
        return ErrorCode::InvalidArgument;
    return LoadCompiledChunk(bytes.Data(), bytes.Size(), u8"blob");
}

// --- globals and calls ----------------------------------------------------

void LuauScriptContext::SetGlobal(StringView name, Variant const& value)
{
    core::String const key = NulTerminated(name);
    auto body = [&](lua_State* state)
    {
        PushVariant(state, value);
        lua_setfield(state, LUA_GLOBALSINDEX, AsChars(key));
    };
    if (RunProtected(body) != 0)
        ReportTopOfStack(ScriptErrorKind::Runtime, name);
}

Variant LuauScriptContext::GetGlobal(StringView name)
{
    core::String const key = NulTerminated(name);
    Variant result;
    auto body = [&](lua_State* state)
    {
        lua_getfield(state, LUA_GLOBALSINDEX, AsChars(key));
        result = ToVariant(state, -1);
    };
    if (RunProtected(body) != 0)
    {
        ReportTopOfStack(ScriptErrorKind::Runtime, name);
        return {};
    }
    return result;
}

bool LuauScriptContext::HasFunction(StringView name) const
{
    auto& self = const_cast<LuauScriptContext&>(*this);
    core::String const key = NulTerminated(name);
    bool found = false;
    auto body = [&](lua_State* state)
    {
        lua_getfield(state, LUA_GLOBALSINDEX, AsChars(key));
        found = lua_isfunction(state, -1) != 0;
    };
    if (self.RunProtected(body) != 0)
    {
        self.ReportTopOfStack(ScriptErrorKind::Runtime, name);
        return false;
    }
    return found;
}

[[gnu::always_inline]] inline int LuauScriptContext::PinnedName(StringView name) const
{
    usize const size = name.Size();
    char8_t const* const text = name.Data();
    NameKey const key = NameKeyOf(text, size);
    for (PinnedCallName const& pinned : m_pinnedNames)
    {
        if (pinned.key[0] != key.first || pinned.key[1] != key.second || pinned.name.Size() != size)
            continue;
        // The key covers the first and last eight bytes; a longer name's
        // middle is compared here.
        char8_t const* const held = pinned.name.Data();
        usize same = 8;
        while (same + 8 < size && held[same] == text[same])
            ++same;
        if (same + 8 >= size)
            return pinned.ref;
    }
    return LUA_NOREF;
}

void LuauScriptContext::PinName(StringView name)
{
    if (m_pinnedNames.Size() >= kPinnedCallNames || PinnedName(name) != LUA_NOREF)
        return;
    core::String const key = NulTerminated(name);
    int ref = LUA_NOREF;
    auto body = [&](lua_State* state)
    {
        lua_pushstring(state, AsChars(key));
        ref = luaL_ref(state, LUA_REGISTRYINDEX);
    };
    if (RunProtected(body) != 0)
    {
        // Out of memory: the name stays unpinned.
        lua_pop(m_state, 1);
        return;
    }
    PinnedCallName& pinned = m_pinnedNames.EmplaceBack();
    pinned.name = core::String(name);
    NameKey const nameKey = NameKeyOf(name.Data(), name.Size());
    pinned.key[0] = nameKey.first;
    pinned.key[1] = nameKey.second;
    pinned.ref = ref;
}

// Engine code calls the same few functions every frame: those go without a
// protected entry when nothing on the way can raise.
core::Result<Variant, ErrorCode> LuauScriptContext::Call(StringView name, core::Span<Variant> args)
{
    // The direct calls' thread is there only while the state is.
    lua_State* const thread = m_directThread;
    if (thread == nullptr || m_callDepth != 0 || m_debugger != nullptr || args.Size() > kDirectCallArguments)
        [[unlikely]]
        return FirstDirectCall(name, args);
    return DirectCall(thread, name, args);
}

core::Result<Variant, ErrorCode> LuauScriptContext::FirstDirectCall(StringView name, core::Span<Variant> args)
{
    if (m_state == nullptr || m_callDepth != 0 || m_debugger != nullptr || args.Size() > kDirectCallArguments)
        return ProtectedCall(name, args);
    if (m_directThread == nullptr)
    {
        // Only a call that would go direct takes the thread.
        if (lua_gettop(m_state) > kDirectCallMainTop || PinnedName(name) == LUA_NOREF || m_freeThreads.IsEmpty())
            return ProtectedCall(name, args);
        m_directThread = m_freeThreads.Back();
        m_freeThreads.PopBack();
    }
    return DirectCall(m_directThread, name, args);
}

// Function and arguments go onto the direct calls' own thread, a pooled one
// kept out of the pool, which has room for them. The function comes from
// the main state's globals: a script may give its thread others. Nested
// calls never take it: they run protected.
[[gnu::always_inline]] inline core::Result<Variant, ErrorCode>
LuauScriptContext::DirectCall(lua_State* thread, StringView name, core::Span<Variant> args)
{
    lua_State* const state = m_state;
    // A failure's message moves to the main stack: room is there while its
    // top is low.
    int const top = lua_gettop(state);
    int const key = PinnedName(name);
    if (top > kDirectCallMainTop || key == LUA_NOREF) [[unlikely]]
        return ProtectedCall(name, args);
    lua_rawgeti(state, LUA_REGISTRYINDEX, key);
    lua_rawget(state, LUA_GLOBALSINDEX);
    lua_xmove(state, thread, 1);
    if (lua_type(thread, 1) != LUA_TFUNCTION) [[unlikely]]
        return NoDirectFunction(thread, top, name, args);
    // The same values PushVariant gives these; pushing them cannot raise.
    for (Variant const& arg : args)
    {
        // Doubles first: what the engine passes most, and no bool.
        if (arg.HasOpsOf<f64>()) [[likely]]
            lua_pushnumber(thread, arg.InlineValue<f64>());
        else if (arg.Is<f64>() && arg.Data() != nullptr)
            lua_pushnumber(thread, *static_cast<f64 const*>(arg.Data()));
        else if (arg.IsEmpty())
            lua_pushnil(thread);
        else if (arg.Is<bool>())
            lua_pushboolean(thread, *static_cast<bool const*>(arg.Data()) ? 1 : 0);
        else if (!PushDirectNumber(thread, arg)) [[unlikely]]
            return ProtectedCall(name, args);
    }
    int status = 0;
    bool caughtStop = false;
    {
        // The outermost call, without a debugger: what VmCall and
        // ResumeThread do, in line.
        ScriptCallScope scope(this);
        m_callDepth = 1;
        StartOutermostCall();
        status = lua_resume(thread, static_cast<int>(args.Size()));
        caughtStop = m_budgetStopped;
        EndCall();
    }
    if (status != 0 || caughtStop) [[unlikely]]
        return DirectCallFailed(thread, status, name);
    int const type = lua_gettop(thread) > 0 ? lua_type(thread, 1) : LUA_TNIL;
    // Results made in place: no Variant to move and destroy.
    using CallResult = core::Result<Variant, ErrorCode>;
    if (type == LUA_TNIL)
    {
        lua_settop(thread, 0);
        return CallResult(core::kMadeInPlace, [] { return Variant(); });
    }
    if (type == LUA_TNUMBER)
    {
        f64 const number = lua_tonumber(thread, 1);
        lua_settop(thread, 0);
        return CallResult(core::kMadeInPlace, [number] { return Variant::From(number); });
    }
    if (type == LUA_TBOOLEAN)
    {
        bool const truth = lua_toboolean(thread, 1) != 0;
        lua_settop(thread, 0);
        return CallResult(core::kMadeInPlace, [truth] { return Variant::From(truth); });
    }
    return DirectCallResult(thread, name);
}

bool LuauScriptContext::PushDirectNumber(lua_State* thread, Variant const& arg)
{
    bool isNumber = false;
    f64 const number = ScriptNumbers::Of(arg, isNumber);
    if (!isNumber)
    {
        lua_settop(thread, 0);
        return false;
    }
    lua_pushnumber(thread, number);
    return true;
}

core::Result<Variant, ErrorCode> LuauScriptContext::NoDirectFunction(lua_State* thread, int top, StringView name,
                                                                     core::Span<Variant> args)
{
    lua_State* const state = m_state;
    bool const nil = lua_isnil(thread, 1);
    lua_settop(thread, 0);
    // A missing global may come from the globals' metamethods: those run
    // protected.
    bool const metamethods = nil && lua_getmetatable(state, LUA_GLOBALSINDEX) != 0;
    lua_settop(state, top);
    if (metamethods)
        return ProtectedCall(name, args);
    return ErrorCode::NotFound;
}

core::Result<Variant, ErrorCode> LuauScriptContext::DirectCallResult(lua_State* thread, StringView name)
{
    // Converting may reach into the VM (a function is pinned).
    Variant result;
    auto convert = [&](lua_State* inside)
    {
        lua_pushvalue(thread, 1);
        lua_xmove(thread, inside, 1);
        result = ToVariant(inside, -1);
    };
    if (RunProtected(convert) != 0)
    {
        lua_settop(thread, 0);
        ReportTopOfStack(ScriptErrorKind::Runtime, name);
        return ErrorCode::Unknown;
    }
    lua_settop(thread, 0);
    return static_cast<Variant&&>(result);
}

core::Result<Variant, ErrorCode> LuauScriptContext::DirectCallFailed(lua_State* thread, int status, StringView name)
{
    lua_State* const state = m_state;
    if (status == 0)
    {
        // The script caught the stop and ended; the call still failed, and
        // the report takes the stop's message.
        lua_settop(thread, 0);
        m_lastStack = core::Array<ScriptStackFrame>();
        ReportError(ScriptErrorKind::Runtime, name, {}, {});
        return ErrorCode::Unknown;
    }
    if (status == LUA_YIELD)
    {
        m_directThread = nullptr;
        DiscardThread(thread);
        ReportError(ScriptErrorKind::Runtime, name, u8"script call yielded outside a coroutine", {});
        return ErrorCode::Unknown;
    }
    m_lastStack = FailedStackOf(thread);
    if (lua_gettop(thread) > 0)
        lua_xmove(thread, state, 1);
    else
        lua_pushnil(state);
    m_directThread = nullptr;
    DiscardThread(thread);
    ReportTopOfStack(ScriptErrorKind::Runtime, name);
    return ErrorCode::Unknown;
}

core::Result<Variant, ErrorCode> LuauScriptContext::ProtectedCall(StringView name, core::Span<Variant> args)
{
    PinName(name);
    core::String const key = NulTerminated(name);
    auto body = [&](lua_State* state, Variant& result)
    {
        lua_getfield(state, LUA_GLOBALSINDEX, AsChars(key));
        if (!lua_isfunction(state, -1))
            return false;
        RunCallableInto(PushArguments(state, args) + 1, result);
        return true;
    };
    return RunReportedCall(name, body);
}

core::RefPtr<ScriptObject> LuauScriptContext::CreateInstance(StringView className, core::Span<Variant> constructorArgs)
{
    core::String const key = NulTerminated(className);
    int ref = LUA_NOREF;
    auto body = [&](lua_State* state)
    {
        lua_getfield(state, LUA_GLOBALSINDEX, AsChars(key));
        if (!lua_istable(state, -1))
            return;
        lua_getfield(state, -1, "new");
        lua_remove(state, -2);
        if (!lua_isfunction(state, -1))
            return;
        if (RunCallable(PushArguments(state, constructorArgs) + 1) != 0)
            lua_error(state);
        if (lua_istable(state, -1))
            ref = luaL_ref(state, LUA_REGISTRYINDEX);
    };
    if (RunProtected(body) != 0)
    {
        ReportTopOfStack(ScriptErrorKind::Runtime, className);
        return {};
    }
    if (ref == LUA_NOREF || ref == LUA_REFNIL)
        return {};
    return core::MakeRef<LuauScriptObject>(MemoryAllocator(), core::RefPtr<LuauScriptContext>(this), ref);
}

// --- errors -----------------------------------------------------------------

i32 LuauScriptContext::MessageLine(StringView message)
{
    usize const size = message.Size();
    if (size < 2)
        return -1;
    auto const isDigit = [](char8_t c) { return c >= u8'0' && c <= u8'9'; };
    for (usize i = 0; i + 1 < size; ++i)
    {
        if (message[i] != u8':' || !isDigit(message[i + 1]))
            continue;
        usize end = i + 1;
        core::i64 line = 0;
        while (end < size && isDigit(message[end]))
        {
            if (line < std::numeric_limits<i32>::max())
                line = line * 10 + (message[end] - u8'0');
            ++end;
        }
        if (end < size && message[end] == u8':')
            return line > std::numeric_limits<i32>::max() ? std::numeric_limits<i32>::max() : static_cast<i32>(line);
        i = end - 1;
    }
    return -1;
}

void LuauScriptContext::ReportError(ScriptErrorKind kind, StringView section, StringView message,
                                    core::Span<ScriptStackFrame const> stack)
{
    core::Array<ScriptStackFrame> frames = std::move(m_lastStack);
    m_lastStack = core::Array<ScriptStackFrame>();
    if (kind == ScriptErrorKind::Runtime && m_budgetStopped && m_callDepth == 0)
    {
        // The outermost call that was stopped reports the stop once, with
        // its message, whatever the script made of it.
        if (m_budgetStopReported)
            return;
        m_budgetStopReported = true;
        message = m_budgetMessage.View();
    }
    if (kind == ScriptErrorKind::Runtime && stack.IsEmpty())
        stack = core::Span<ScriptStackFrame const>(frames.Data(), frames.Size());
    if (m_errorHandler == nullptr)
    {
        core::String line(message);
        line.PushBack(u8'\n');
        core::sys::ConsoleWriteError(line.Data(), line.Size());
        return;
    }
    ScriptError error;
    error.kind = kind;
    error.section = section;
    error.line = MessageLine(message);
    error.text = message;
    error.stack = stack;
    m_errorHandler->OnError(error);
}

void LuauScriptContext::ReportTopOfStack(ScriptErrorKind kind, StringView section)
{
    lua_State* state = m_state;
    // A copy: the message must outlive the pop, and the handler may run
    // script code that collects the string.
    core::String message;
    if (lua_type(state, -1) == LUA_TSTRING)
    {
        usize length = 0;
        char const* text = lua_tolstring(state, -1, &length);
        message = core::String(ViewOf(text, length));
    }
    lua_pop(state, 1);
    ReportError(kind, section, message.View(), {});
}

namespace
{

// The error value on top of a failed thread when it is a string.
StringView ThreadMessage(lua_State* thread)
{
    if (lua_gettop(thread) == 0 || lua_type(thread, -1) != LUA_TSTRING)
        return {};
    usize length = 0;
    char const* text = lua_tolstring(thread, -1, &length);
    return ViewOf(text, length);
}

} // namespace

core::Array<ScriptStackFrame> LuauScriptContext::FailedStackOf(lua_State* thread)
{
    core::Array<ScriptStackFrame> frames = StackOf(thread);
    // LuaJIT keeps no line for the frame the VM itself raised in; the
    // message carries it.
    if (!frames.IsEmpty() && frames[0].line < 0)
        frames[0].line = MessageLine(ThreadMessage(thread));
    return frames;
}

void LuauScriptContext::ReportThreadFailure(lua_State* thread, StringView section)
{
    core::String const message(ThreadMessage(thread));
    core::Array<ScriptStackFrame> const stack = FailedStackOf(thread);
    ReportError(ScriptErrorKind::Runtime, section, message.View(), {stack.Data(), stack.Size()});
}

core::Array<ScriptStackFrame> LuauScriptContext::StackOf(lua_State* thread)
{
    core::Array<ScriptStackFrame> frames;
    lua_Debug info;
    for (int level = 0; lua_getstack(thread, level, &info) != 0; ++level)
    {
        if (lua_getinfo(thread, "Sln", &info) == 0)
            break;
        if (info.what != nullptr && std::strcmp(info.what, "C") == 0)
            continue;
        ScriptStackFrame& frame = frames.EmplaceBack();
        frame.section = core::String(ViewOf(info.short_src));
        frame.function = info.name != nullptr ? core::String(ViewOf(info.name)) : core::String(u8"?");
        frame.line = info.currentline;
    }
    return frames;
}

// --- delegates --------------------------------------------------------------

void LuauScriptContext::TrackDelegate(LuauScriptDelegate* delegate)
{
    m_delegates.PushBack(delegate);
}

void LuauScriptContext::UntrackDelegate(LuauScriptDelegate* delegate)
{
    luauvm::RemoveFirst(m_delegates, delegate);
}

} // namespace foundation::script
