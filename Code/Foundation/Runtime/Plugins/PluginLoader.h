#pragma once
// Loads plugin parts one at a time and makes each load reversible: what a
// part registers while its load function runs is recorded and undone when the
// part unloads or is refused.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"

namespace foundation::runtime
{

using core::u64;

// Records the contributions a plugin part makes while it loads, so that the
// loader can undo them. Marks are tokens the recorder chooses; the loader only
// keeps them and hands them back.
class IRegistrationRecorder
{
public:
    virtual ~IRegistrationRecorder() = default;

    // From now on, one mark per accepted contribution goes into `marks`.
    virtual void Arm(core::Array<u64>& marks) = 0;
    virtual void Disarm() = 0;
    // Undoes the contribution that produced `mark`.
    virtual void Reverse(u64 mark) = 0;
};

} // namespace foundation::runtime
