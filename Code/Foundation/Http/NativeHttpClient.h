#pragma once
// The client behind CreateHttpClient: one worker thread runs the queued
// requests one after another; results and streaming events wait in a queue
// until the owner pumps.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Threading/ConditionVariable.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Core/Threading/Thread.h"
#include "Foundation/Http/HttpClient.h"

namespace foundation::http
{

class NativeHttpClient final : public IHttpClient
{
public:
    enum class Worker : core::u8
    {
        Start = 0,
        // Tests: behave as when the thread could not be made.
        Missing = 1,
    };

    static constexpr core::usize kReceiveBuffer = 16384;

    NativeHttpClient(core::IAllocator& allocator, net::ITlsBackend* tls, net::TlsTrust trust,
                     Worker worker = Worker::Start);
    ~NativeHttpClient() override;
    NativeHttpClient(NativeHttpClient const&) = delete;
    NativeHttpClient& operator=(NativeHttpClient const&) = delete;

    core::u64 Send(HttpClientRequest request, core::Function<void(HttpClientResponse const&)> done) override;
    void Cancel(core::u64 id) override;
    void Pump() override;
    core::u64 Pending() const override;

    // One exchange, on the worker thread.
    HttpClientResponse Run(core::u64 id, bool streaming, HttpClientRequest const& request);

private:
    struct Job
    {
        core::u64 id = 0;
        bool streaming = false;
        HttpClientRequest request;
        core::Function<void(HttpClientResponse const&)> done;
    };
    struct Delivery
    {
        enum Kind : core::u8
        {
            Head = 0,
            Piece = 1,
            Result = 2,
        };
        core::u8 kind = Result;
        core::u64 id = 0;
        HttpClientResponse response;
        core::i64 bodyLength = -1;
        core::Array<std::byte> piece;
        core::Function<void(HttpClientResponse const&)> done;
    };
    struct Stream
    {
        core::u64 id = 0;
        core::Function<void(u16, core::Array<HttpHeader> const&, core::i64)> onHead;
        core::Function<void(core::Span<std::byte const>)> onChunk;
    };
    // What one exchange's progress hook remembers.
    struct Progress
    {
        core::u64 id = 0;
        bool streaming = false;
        bool headFiled = false;
    };

    void WorkerLoop();
    // Cancel running or stopping, read under the mutex.
    bool Abandoned();
    void OnProgress(Progress& progress, HttpMessageParser& parser, HttpClientRequest const& request);
    void FailQueuedJobs();
    Stream* FindStream(core::u64 id);
    void RemoveStream(core::u64 id);

    core::IAllocator& m_allocator;
    net::ITlsBackend* m_tls;
    net::TlsTrust m_trust;
    mutable core::Mutex m_mutex;
    core::ConditionVariable m_wake;
    core::Array<Job> m_jobs;
    core::Array<Delivery> m_deliveries;
    // Done callbacks of requests cancelled while running. They may hold
    // script objects, which only the owner thread may release: the worker
    // leaves them here and the next pump destroys them.
    core::Array<core::Function<void(HttpClientResponse const&)>> m_discarded;
    core::Array<Stream> m_streams;
    core::Array<core::u64> m_cancelledThisPump;
    bool m_pumping = false;
    core::u64 m_pending = 0;
    core::u64 m_runningId = 0;
    bool m_cancelRunning = false;
    bool m_stopping = false;
    core::u64 m_lastId = 0;
    core::Thread m_worker;

    friend class HttpExchange;
};

} // namespace foundation::http
