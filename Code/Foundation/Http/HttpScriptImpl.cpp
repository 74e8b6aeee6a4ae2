#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Http/Http.h"
#include "Foundation/Http/HttpRequestText.h"
#include "Foundation/Http/HttpScriptBinding.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script/ScriptCallScope.h"

#include <cstring>
#include <utility>

namespace foundation::http
{

namespace
{

int SendFromScript(HttpClientRequest request, Http::Handler handler)
{
    HttpScriptBinding* binding = Http::Resolve();
    if (binding == nullptr)
        return 0;
    IHttpClient* client = binding->Client();
    if (client == nullptr)
        return 0;
    auto completion = [handler = std::move(handler)](HttpClientResponse const& response)
    {
        if (!handler)
            return;
        core::Variant args[3] = {core::Variant::From(static_cast<int>(response.status)),
                                 core::Variant::From(core::String(response.BodyText())),
                                 core::Variant::From(core::String(response.error.View()))};
        (void)handler->Invoke(core::Span<core::Variant>(args, 3));
    };
    return static_cast<int>(static_cast<core::u32>(client->Send(std::move(request), std::move(completion))));
}

} // namespace

core::TypeInfo const& Http::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Http> builder("Http", "rtti::http", &core::Object::StaticType());
        builder.Method<&Http::get>("get", "url", "handler")
            .Method<&Http::post>("post", "url", "contentType", "body", "handler")
            .Method<&Http::send>("send", "method", "url", "headers", "body", "handler")
            .Method<&Http::cancel>("cancel", "id");
        builder.Constructor<>();
        return builder.Build();
    }();
    return data.info;
}

HttpScriptBinding* Http::Resolve()
{
    script::IScriptContext* context = script::detail::CurrentScriptContextSlot();
    return context != nullptr ? context->FindService<HttpScriptBinding>() : nullptr;
}

int Http::get(String url, Handler handler)
{
    return SendFromScript(HttpClientRequest::Get(url.View()), std::move(handler));
}

int Http::post(String url, String contentType, String body, Handler handler)
{
    return SendFromScript(HttpClientRequest::Post(url.View(), contentType.View(), body.View()), std::move(handler));
}

int Http::send(String method, String url, String headers, String body, Handler handler)
{
    HttpClientRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.body.Resize(body.Size());
    if (!body.IsEmpty())
        std::memcpy(request.body.Data(), body.Data(), body.Size());
    ParseHttpHeaderText(headers.View(), request.headers);
    return SendFromScript(std::move(request), std::move(handler));
}

void Http::cancel(int id)
{
    if (id <= 0)
        return;
    HttpScriptBinding* binding = Resolve();
    if (binding == nullptr)
        return;
    if (IHttpClient* client = binding->Client())
        client->Cancel(static_cast<core::u64>(id));
}

void RegisterHttpScriptFacade()
{
    static bool const once = []
    {
        core::GlobalTypeRegistry().Register(Http::StaticType(), core::kRuntimeTypeDomain);
        script::RegisterDelegateShape(kHttpHandlerShape);
        script::RegisterExtraFacadeName(u8"Http");
        return true;
    }();
    (void)once;
}

} // namespace foundation::http
