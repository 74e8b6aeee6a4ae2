/*
 * Makes a facade call from inside script code by running one catalogue function, "probe", that
 * reads the call from a member pointer. Prepare must have loaded the function into the context
 * before Run, which sets the pointer, calls "probe" and clears it again.
 */
#include "Support/Script/FacadeCallDriver.h"
#include "Support/Script/TestScriptBackend.h"

namespace foundation::script::testing
{

namespace
{

// The script is one global function that makes the pending call through the
// back end's thunks.
class TestFacadeCallDriver final : public IFacadeCallDriver
{
public:
    TestFacadeCallDriver()
    {
        // The handler captures this, so the driver must stay at its address while the catalogue is
        // in use.
        m_catalog.functions["probe"] = [this](TestScriptCall& call, core::Span<core::Variant>)
        {
            FacadeCall const& pending = *m_pending;
            if (pending.receiver.IsEmpty())
                return call.CallStatic(pending.type.c_str(), pending.method.c_str(), pending.args);
            // Copied because CallMethod takes a non-const receiver and the pending call is const.
            core::Variant receiver = pending.receiver;
            return call.CallMethod(receiver, pending.method.c_str(), pending.args);
        };
    }

    core::RefPtr<IScriptManager> CreateManager(core::IAllocator& allocator) override
    {
        return MakeTestScriptManager(allocator, {&m_catalog, 0});
    }
    core::ErrorCode Prepare(IScriptContext& context) override
    {
        return context.Load(u8"function probe", u8"probe", {});
    }
    core::Result<core::Variant, core::ErrorCode> Run(IScriptContext& context, FacadeCall const& call) override
    {
        m_pending = &call;
        // The pointer is valid only during this call.
        core::Result<core::Variant, core::ErrorCode> result = context.Call(u8"probe", {});
        m_pending = nullptr;
        return result;
    }

private:
    TestScriptCatalog m_catalog;
    FacadeCall const* m_pending = nullptr;
};

} // namespace

FacadeBackend TestFacadeBackend()
{
    return {"TestBackend", [] { return std::unique_ptr<IFacadeCallDriver>(new TestFacadeCallDriver()); }};
}

} // namespace foundation::script::testing
