/*
 * Turns the host's Variants into the arguments of a prepared engine context. Numbers passed by
 * value go straight into the context's slots, while strings, number references, copied values and
 * boxes live in a CallArguments scratch. The context may hold plain pointers into that scratch, so
 * the scratch must outlive the execution. One bit per index records which strings and boxes were
 * made, so that just those are destroyed.
 */
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script/ScriptNumbers.h"

#include <angelscript.h>
#include <new>

namespace foundation::script::angelscript
{

using namespace AngelScript;
using core::TypeInfo;
using core::Variant;

namespace
{

// What a plain value parameter gets for an argument of another type.
alignas(16) unsigned char const kZeros[256] = {};

bool IsPrimitiveId(int typeId)
{
    // The range leaves out void, which is 0, and ids with object or handle flags, which lie above
    // it.
    return typeId >= asTYPEID_BOOL && typeId <= asTYPEID_DOUBLE;
}

// The bytes of the value when the Variant holds exactly that type, else zero
// bytes.
void const* ValueBytesOf(TypeInfo const& type, Variant const& value)
{
    FOUNDATION_ASSERT(type.size <= sizeof(kZeros));
    TypeInfo const* held = value.Type();
    if (held != nullptr && held->id == type.id && value.Data() != nullptr)
        return value.Data();
    return kZeros;
}

} // namespace

void CallArguments::DropMade() noexcept
{
    for (u32 i = 0; i < kMaxArgs; ++i)
    {
        // m_strings is raw storage, so a slot without its bit holds nothing to destroy. One bit
        // per index in a u32 needs kMaxArgs to be at most 32.
        u32 const bit = 1u << i;
        if ((m_madeStrings & bit) != 0)
            reinterpret_cast<ScriptString*>(m_strings[i])->~ScriptString();
        if ((m_keptBoxes & bit) != 0)
            ReleaseBox(m_boxes[i]);
    }
}

ScriptString& CallArguments::String(u32 index)
{
    u32 const bit = 1u << index;
    if ((m_madeStrings & bit) == 0)
    {
        new (m_strings[index]) ScriptString();
        m_madeStrings |= bit;
    }
    return *reinterpret_cast<ScriptString*>(m_strings[index]);
}

void CallArguments::Keep(u32 index, BoxedVariant* box) noexcept
{
    u32 const bit = 1u << index;
    // A box kept earlier at this index is released first, or the reference to it would be lost.
    if ((m_keptBoxes & bit) != 0)
        ReleaseBox(m_boxes[index]);
    m_boxes[index] = box;
    m_keptBoxes |= bit;
}

bool AngelScriptManager::BindArgsInto(asIScriptContext* context, asIScriptFunction* function,
                                      core::Span<Variant> args, CallArguments& scratch) const
{
    asUINT const count = function->GetParamCount();
    // Checked before anything is bound, as the scratch has room for kMaxArgs entries.
    if (count > kMaxArgs)
        return false;
    Variant const none;
    for (asUINT i = 0; i < count; ++i)
    {
        int typeId = 0;
        asDWORD flags = 0;
        function->GetParam(i, &typeId, &flags);
        // A parameter without an argument gets the empty value's binding: a
        // string or a reference left null would fault the script that reads
        // it.
        Variant const& arg = i < args.Size() ? args[i] : none;
        bool const byReference = (flags & asTM_INOUTREF) != 0;
        if (IsPrimitiveId(typeId))
        {
            bool isNumber = false;
            f64 const number = ScriptNumbers::Of(arg, isNumber);
            if (byReference)
            {
                // The script receives an address, so the number needs storage that lasts through
                // the call.
                StoreNumber(&scratch.numbers[i], typeId, number, &arg);
                context->SetArgAddress(i, &scratch.numbers[i]);
            }
            else
            {
                StoreNumber(context->GetAddressOfArg(i), typeId, number, &arg);
            }
            continue;
        }
        if (typeId == m_stringTypeId)
        {
            ScriptString& text = scratch.String(i);
            if (!AssignVariantText(text, arg))
                text.Clear();
            context->SetArgObject(i, &text);
            continue;
        }
        RegisteredType const* declared = FindDeclared(typeId);
        if (declared == nullptr || declared->type->enumValueCount != 0 || IsFuncdefTypeId(typeId))
            continue;
        TypeInfo const& type = *declared->type;
        if (IsPlainValueType(&type))
        {
            void const* bytes = ValueBytesOf(type, arg);
            if (byReference)
            {
                // The script may write through a reference: never into the
                // caller's value or the shared zeros.
                if (scratch.values.IsEmpty())
                    scratch.values.Reserve(kMaxArgs);
                // The room reserved for kMaxArgs entries keeps EmplaceBack from moving earlier
                // copies, whose addresses the context already holds.
                Variant& copy = scratch.values.EmplaceBack(Variant::CopyOf(type, bytes));
                bytes = copy.Data();
            }
            context->SetArgObject(i, const_cast<void*>(bytes));
            continue;
        }
        bool const isHandle = (typeId & asTYPEID_OBJHANDLE) != 0;
        // Without a value, a handle or an object by value is left unbound; an object reference
        // gets a box around the empty value instead.
        if (arg.IsEmpty() && (isHandle || !byReference))
            continue;
        BoxedVariant* box = NewBox(MemoryAllocator(), arg);
        if (box == nullptr)
            continue;
        scratch.Keep(i, box);
        context->SetArgObject(i, box);
    }
    return true;
}

} // namespace foundation::script::angelscript
