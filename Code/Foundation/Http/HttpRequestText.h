#pragma once
// What a request's own text may hold before it goes on the wire, and the
// header lines scripts write as one text.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Http/HttpMessageParser.h"

#include <cstring>

namespace foundation::http
{

inline constexpr char8_t kRequestTextRefused[] =
    u8"the request holds a line break or a byte HTTP does not allow: refused";

// A line break would start a request the caller did not write: the method
// must be token bytes (it may be empty), host, path and header values free
// of CR, LF and NUL, header names also of ":" and blanks.
bool RequestTextAllowed(core::BasicStringView<char8_t> method, core::BasicStringView<char8_t> host,
                        core::BasicStringView<char8_t> path, core::Array<HttpHeader> const& headers);

// Lines at LF, one trailing CR dropped; empty and colon-less lines skipped;
// the name is everything before the first colon, the value the rest without
// its leading spaces. Appended in text order, nothing merged.
void ParseHttpHeaderText(core::BasicStringView<char8_t> text, core::Array<HttpHeader>& out);

// Messages are built as bytes in one buffer.
inline void AppendHttpBytes(core::Array<std::byte>& out, void const* data, core::usize size)
{
    core::usize const at = out.Size();
    out.Resize(at + size);
    if (size != 0)
        std::memcpy(out.Data() + at, data, size);
}
inline void AppendHttpText(core::Array<std::byte>& out, core::BasicStringView<char8_t> text)
{
    AppendHttpBytes(out, text.Data(), text.Size());
}

} // namespace foundation::http
