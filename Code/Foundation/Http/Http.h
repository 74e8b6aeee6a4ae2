#pragma once
// The script class Http: requests on the running game's HTTP client, whose
// answers come to a script handler when the game pumps the client.
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::http
{

class HttpScriptBinding;

inline constexpr char8_t kHttpHandlerShape[] =
    u8"void HttpHandler(int status, const string &in body, const string &in error)";

class Http final : public core::Object
{
public:
    using String = core::BasicString<char8_t>;
    using Handler = core::RefPtr<script::IScriptDelegate>;

    // "Http" in "rtti::http".
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The binding of the script context being called, or null.
    static HttpScriptBinding* Resolve();

    // Request ids; 0 when nothing was sent. A null handler drops the answer.
    static int get(String url, Handler handler);
    static int post(String url, String contentType, String body, Handler handler);
    // The method goes as given; `headers` is lines of "name: value".
    static int send(String method, String url, String headers, String body, Handler handler);
    static void cancel(int id);
};

} // namespace foundation::http
