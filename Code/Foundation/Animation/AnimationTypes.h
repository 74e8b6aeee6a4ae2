#pragma once
// The core types every part of the animation runtime speaks in.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::animation
{

using core::Array;
using core::Float3;
using core::Float4;
using core::Float4x4;
using core::i32;
using core::Quaternion;
using core::Span;
using core::Transform;
using core::u32;
using core::u8;
using core::usize;
using String = core::BasicString<char8_t>;
using StringView = core::BasicStringView<char8_t>;

} // namespace foundation::animation
