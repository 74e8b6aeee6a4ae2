// The facade suite through Luau: each call is made by a script function of
// the context, on the bound class table or with a colon on the receiver,
// inside pcall so that a refused call reads back as a refusal.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Foundation/Script/RegisterTypes.h"
#include "Foundation/Script/ScriptNumbers.h"
#include "LuauFacadeCallDriver.h"
#include "Support/StdText.h"

#include <cstring>

namespace foundation::script::testing
{

namespace
{

// `probe` never raises: pcall turns an error into a false `ok`, and the message goes to the global
// `probeError`, where Run reads it. Each call assigns `probeError`, nil on success, so an earlier
// failure can't be read as the present one. `tostring` makes the message a string even when the
// error value isn't one. A call made with the colon passes the receiver twice, once to find the
// method and once as its first argument.
constexpr char8_t kProbe[] = u8R"(
function probe(typeName, method, receiver, ...)
  local ok, result
  if receiver == nil then
    ok, result = pcall(_G[typeName][method], ...)
  else
    ok, result = pcall(receiver[method], receiver, ...)
  end
  probeError = (not ok) and tostring(result) or nil
  if ok then return result end
end
)";

// The length test must come first: with a text shorter than `end` the unsigned subtraction would
// wrap to a huge offset.
bool EndsWith(std::string const& text, char const* end)
{
    usize const length = std::strlen(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

core::TypeInfo const* TypeNamed(std::string const& name)
{
    // A linear search by script name. Types without a script name are skipped, and an unknown name
    // gives null, for which MethodOf finds no method.
    for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
    {
        if (type != nullptr && ScriptTypeName(*type) != nullptr && name == ScriptTypeName(*type))
            return type;
    }
    return nullptr;
}

// The method the call reaches: the script name with the call's argument
// count first, as the binding picks it.
core::MethodInfo const* MethodOf(core::TypeInfo const* type, std::string const& name, usize count)
{
    core::MethodInfo const* named = nullptr;
    // The walk goes from the type to its bases and stops at the first exact count. If the type has
    // `f` with two parameters and its base `f` with one, a call with one argument yields the
    // base's.
    for (core::TypeInfo const* each = type; each != nullptr; each = each->base)
    {
        for (u32 i = 0; i < each->methodCount; ++i)
        {
            core::MethodInfo const& method = each->methods[i];
            if (method.name == nullptr || name != ScriptMethodName(method))
                continue;
            if (method.paramCount == count)
                return &method;
            // Keeps the first method of that name, nearest the type itself, as the answer when no
            // count matches.
            named = named != nullptr ? named : &method;
        }
    }
    return named;
}

class LuauFacadeCallDriver final : public IFacadeCallDriver
{
public:
    core::RefPtr<IScriptManager> CreateManager(core::IAllocator& allocator) override
    {
        return CreateLuauScriptManager(allocator);
    }

    // Must run before Run, which calls the global `probe` that this chunk defines.
    core::ErrorCode Prepare(IScriptContext& context) override { return context.Load(kProbe, u8"probe", {}); }

    core::Result<core::Variant, core::ErrorCode> Run(IScriptContext& context, FacadeCall const& call) override
    {
        // The order is that of `probe`'s parameters: type name, method name, receiver, then the
        // call's own arguments.
        std::vector<core::Variant> args;
        args.push_back(core::Variant::From(core::String(core::StringView(
            reinterpret_cast<char8_t const*>(call.type.data()), call.type.size()))));
        args.push_back(core::Variant::From(core::String(core::StringView(
            reinterpret_cast<char8_t const*>(call.method.data()), call.method.size()))));
        args.push_back(call.receiver);
        args.insert(args.end(), call.args.begin(), call.args.end());
        core::Result<core::Variant, core::ErrorCode> result =
            context.Call(u8"probe", core::Span<core::Variant>(args.data(), args.size()));
        if (!result.HasValue())
            return result;
        // `probe` returns normally after a failed call, so the result alone can't tell a failure
        // from a method that gave nothing.
        core::Variant const failure = context.GetGlobal(u8"probeError");
        if (failure.Is<core::String>())
        {
            // Only the end of the message is compared, as its beginning varies with the call. Any
            // other message becomes Unknown, so that an unrelated script error doesn't count as a
            // refusal.
            std::string const text = ::foundation::testing::Text(static_cast<core::String const*>(failure.Data())->View());
            bool const refused = EndsWith(text, "' failed") ||
                                 EndsWith(text, "no overload of this method takes that many arguments");
            return refused ? core::ErrorCode::InvalidArgument : core::ErrorCode::Unknown;
        }
        // Luau has one number type: the engine reads a number as the type
        // the method declared.
        core::TypeInfo const* type = call.receiver.IsEmpty() ? TypeNamed(call.type) : call.receiver.Type();
        core::MethodInfo const* method = MethodOf(type, call.method, call.args.size());
        core::TypeInfo const* declared =
            method != nullptr && method->returnType != nullptr ? method->returnType() : nullptr;
        // A number comes back as f64 whatever the method returns. Without a declared type, or with
        // a result of another kind, the value passes through as it is.
        if (declared != nullptr && result.Value().Is<f64>())
            return ScriptNumbers::As(*static_cast<f64 const*>(result.Value().Data()), declared);
        return result;
    }
};

} // namespace

FacadeBackend LuauFacadeBackend()
{
    return {"Luau", [] { return std::unique_ptr<IFacadeCallDriver>(new LuauFacadeCallDriver()); }, false};
}

} // namespace foundation::script::testing
