/*
 * Copies text and bytes between the engine's types and std::string, and drives a callback-based
 * client from a plain test function. Exchange sends a request whose callback stores the response
 * and raises a flag, while PumpUntil keeps calling Pump until that flag is seen or time runs out.
 */
#pragma once
// Conversions between the engine's texts and std::string for the HTTP tests,
// and waiting on a client.
#include "Foundation/Core/Text/String.h"
#include "Foundation/Http/HttpClient.h"

#include <chrono>
#include <string>
#include <thread>

namespace http_test
{

using namespace foundation;

inline std::string Str(core::BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}
inline std::string Str(core::Array<std::byte> const& bytes)
{
    return std::string(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
}
inline core::BasicString<char8_t> U8(std::string const& text)
{
    return core::BasicString<char8_t>(
        core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text.data()), text.size()));
}

// Pumps until `done` holds or `seconds` pass.
template <class Done>
bool PumpUntil(http::IHttpClient& client, Done const& done, double seconds = 10.0)
{
    auto const start = std::chrono::steady_clock::now();
    // The condition is tested before the clock and before the first Pump, so one that already
    // holds succeeds even with zero seconds.
    while (!done())
    {
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds))
            return false;
        client.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One request through the client, waited for.
inline http::HttpClientResponse Exchange(http::IHttpClient& client, http::HttpClientRequest request)
{
    http::HttpClientResponse result;
    bool finished = false;
    client.Send(std::move(request),
                [&](http::HttpClientResponse const& response)
                {
                    result = response;
                    finished = true;
                });
    // On a timeout the error text is filled in here, so the caller sees a failed exchange instead
    // of an empty response.
    if (!PumpUntil(client, [&] { return finished; }, 30.0))
        result.error = core::BasicString<char8_t>(u8"(the test gave up waiting)");
    return result;
}

} // namespace http_test
