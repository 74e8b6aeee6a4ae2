#pragma once
// An HTTP client that only counts the pumps it gets, made the instance's
// client so that tests see when the instance pumps HTTP.
#include "Engine/GameInstance/GameInstance.h"
#include "Foundation/Http/HttpClient.h"

#include <gtest/gtest.h>

namespace engine::runtime::testing
{

class CountingHttpClient final : public foundation::http::IHttpClient
{
public:
    explicit CountingHttpClient(int& pumps) : m_pumps(pumps) {}
    // Sends nothing: these tests only look at the pumps.
    foundation::core::u64 Send(foundation::http::HttpClientRequest,
                               foundation::core::Function<void(foundation::http::HttpClientResponse const&)>) override
    {
        return ++m_sent;
    }
    void Cancel(foundation::core::u64) override {}
    void Pump() override { ++m_pumps; }
    foundation::core::u64 Pending() const override { return 0; }

private:
    int& m_pumps;
    foundation::core::u64 m_sent = 0;
};

inline void UseCountingHttpClient(GameInstance& instance, int& pumps)
{
    instance.Http().SetFactory(
        [&pumps]
        {
            return foundation::core::UniquePtr<foundation::http::IHttpClient>(
                foundation::core::MakeUnique<CountingHttpClient>(foundation::core::DefaultAllocator(), pumps));
        });
    ASSERT_NE(instance.Http().Client(), nullptr);
}

} // namespace engine::runtime::testing
