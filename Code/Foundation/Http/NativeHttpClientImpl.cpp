/*
 * Hands requests to one worker thread and brings the outcome back to the thread that pumps. Send
 * queues a job, WorkerLoop takes the oldest and runs it, and the result, preceded by any head and
 * pieces from OnProgress, waits as a delivery until Pump calls the callbacks. The mutex guards the
 * jobs, deliveries, discarded callbacks, pending count and running state. The stream records, the
 * last id and the pump's own state are used without it, so Send, Cancel and Pump belong on one
 * thread.
 */
#include "Foundation/Http/NativeHttpClient.h"

#include <utility>

namespace foundation::http
{

namespace
{

constexpr char8_t kWorkerMissing[] = u8"the HTTP client's worker thread did not start";

} // namespace

// Gives an empty pointer when the allocation fails. The returned pointer carries the allocator the
// block came from.
core::UniquePtr<IHttpClient> CreateNativeHttpClient(core::IAllocator& allocator, net::ITlsBackend* tls,
                                                    net::TlsTrust trust)
{
    void* block = allocator.Allocate(sizeof(NativeHttpClient), 16);
    if (block == nullptr)
        return core::UniquePtr<IHttpClient>();
    auto* client = ::new (block) NativeHttpClient(allocator, tls, std::move(trust));
    return core::UniquePtr<IHttpClient>(client, &allocator);
}

NativeHttpClient::NativeHttpClient(core::IAllocator& allocator, net::ITlsBackend* tls, net::TlsTrust trust,
                                   Worker worker)
    : m_allocator(allocator), m_tls(tls), m_trust(std::move(trust)), m_jobs(allocator), m_deliveries(allocator),
      m_discarded(allocator), m_streams(allocator), m_cancelledThisPump(allocator)
{
    // Started in the body, once the members the loop uses have been constructed.
    if (worker == Worker::Start)
        m_worker = core::Thread([this] { WorkerLoop(); });
}

// Queued jobs are dropped without their callbacks being called. The flag is set under the mutex so
// that the worker cannot miss it between testing it and going to sleep, and the join comes before
// the members the worker uses are destroyed.
NativeHttpClient::~NativeHttpClient()
{
    {
        core::MutexLock lock(m_mutex);
        m_stopping = true;
        m_jobs.Clear();
    }
    m_wake.NotifyAll();
    m_worker.Join();
}

core::u64 NativeHttpClient::Send(HttpClientRequest request, core::Function<void(HttpClientResponse const&)> done)
{
    // The first id is 1, which leaves 0 free to mean that nothing is running.
    core::u64 const id = ++m_lastId;
    bool const streaming = static_cast<bool>(request.onHead) || static_cast<bool>(request.onChunk);
    // The streaming callbacks leave the request before it is queued, so the worker never holds or
    // destroys them. `streaming` has to be worked out before this move.
    if (streaming)
        m_streams.PushBack(Stream{id, std::move(request.onHead), std::move(request.onChunk)});
    {
        core::MutexLock lock(m_mutex);
        m_jobs.PushBack(Job{id, streaming, std::move(request), std::move(done)});
        ++m_pending;
    }
    m_wake.NotifyOne();
    return id;
}

// A request may be queued, running, or finished and waiting for a pump, and each case is handled
// below. `done` is not called for a cancelled request.
void NativeHttpClient::Cancel(core::u64 id)
{
    // The running pump has already moved its batch out of m_deliveries, so it has to be told which
    // ids to skip.
    if (m_pumping)
        m_cancelledThisPump.PushBack(id);
    RemoveStream(id);
    core::MutexLock lock(m_mutex);
    for (core::usize i = 0; i < m_jobs.Size(); ++i)
    {
        if (m_jobs[i].id == id)
        {
            m_jobs.RemoveAt(i);
            --m_pending;
            return;
        }
    }
    // The count is left alone here: the worker lowers it when the exchange returns.
    if (m_runningId == id && id != 0)
        m_cancelRunning = true;
    // Backwards, so that a removal does not shift a record still to be looked at. Heads and pieces
    // were never counted as pending; the result alone lowers the count.
    for (core::usize i = m_deliveries.Size(); i > 0; --i)
    {
        if (m_deliveries[i - 1].id != id)
            continue;
        if (m_deliveries[i - 1].kind == Delivery::Result)
            --m_pending;
        m_deliveries.RemoveAt(i - 1);
    }
}

void NativeHttpClient::Pump()
{
    // Both arrays outlive the lock below, so callbacks run and are destroyed without the mutex
    // held, and may themselves call Send or Cancel.
    core::Array<Delivery> events(m_allocator);
    core::Array<core::Function<void(HttpClientResponse const&)>> discarded(m_allocator);
    {
        core::MutexLock lock(m_mutex);
        discarded = std::move(m_discarded);
        m_discarded = core::Array<core::Function<void(HttpClientResponse const&)>>(m_allocator);
        // Comes before the deliveries are taken, so the failures go out in this same pump.
        if (!m_worker.IsJoinable())
            FailQueuedJobs();
        events = std::move(m_deliveries);
        m_deliveries = core::Array<Delivery>(m_allocator);
        // Counted down before the callbacks run: inside `done`, Pending no longer includes that
        // request.
        for (Delivery const& event : events)
            if (event.kind == Delivery::Result)
                --m_pending;
    }
    m_pumping = true;
    for (Delivery& event : events)
    {
        // Checked afresh for each event, since an earlier callback may have cancelled a later one.
        // If the head callback of request 7 cancels it, the pieces and result of 7 in this batch
        // are skipped.
        bool skipped = false;
        for (core::u64 const cancelled : m_cancelledThisPump)
            skipped = skipped || cancelled == event.id;
        if (skipped)
            continue;
        // A callback may send or cancel, which moves or removes the records:
        // it runs moved out of its record and goes back only if the record
        // is still there and has not been given another.
        if (event.kind == Delivery::Head)
        {
            Stream* stream = FindStream(event.id);
            if (stream == nullptr || !stream->onHead)
                continue;
            auto onHead = std::move(stream->onHead);
            onHead(event.response.status, event.response.headers, event.bodyLength);
            if (Stream* again = FindStream(event.id); again != nullptr && !again->onHead)
                again->onHead = std::move(onHead);
        }
        else if (event.kind == Delivery::Piece)
        {
            Stream* stream = FindStream(event.id);
            if (stream == nullptr || !stream->onChunk)
                continue;
            auto onChunk = std::move(stream->onChunk);
            onChunk(core::Span<std::byte const>(event.piece.Data(), event.piece.Size()));
            if (Stream* again = FindStream(event.id); again != nullptr && !again->onChunk)
                again->onChunk = std::move(onChunk);
        }
        else
        {
            if (event.done)
                event.done(event.response);
            RemoveStream(event.id);
        }
    }
    m_pumping = false;
    m_cancelledThisPump.Clear();
}

core::u64 NativeHttpClient::Pending() const
{
    core::MutexLock lock(m_mutex);
    return m_pending;
}

// The caller holds the mutex. The deliveries keep their default kind, Result, and m_pending is
// left for Pump to lower.
void NativeHttpClient::FailQueuedJobs()
{
    for (Job& job : m_jobs)
    {
        Delivery& delivery = m_deliveries.EmplaceBack();
        delivery.id = job.id;
        delivery.response.error = core::BasicString<char8_t>(kWorkerMissing);
        delivery.done = std::move(job.done);
    }
    m_jobs.Clear();
}

// The pointer holds until m_streams next changes, so look the record up again after running a
// callback.
NativeHttpClient::Stream* NativeHttpClient::FindStream(core::u64 id)
{
    for (Stream& stream : m_streams)
        if (stream.id == id)
            return &stream;
    return nullptr;
}

void NativeHttpClient::RemoveStream(core::u64 id)
{
    for (core::usize i = 0; i < m_streams.Size(); ++i)
    {
        if (m_streams[i].id == id)
        {
            m_streams.RemoveAt(i);
            return;
        }
    }
}

void NativeHttpClient::WorkerLoop()
{
    for (;;)
    {
        Job job;
        {
            core::MutexLock lock(m_mutex);
            // A loop, because a wait may end without a job having arrived.
            while (!m_stopping && m_jobs.IsEmpty())
                m_wake.Wait(m_mutex);
            if (m_stopping)
                return;
            job = std::move(m_jobs[0]);
            m_jobs.RemoveAt(0);
            // Set under the same lock that takes the job out, so Cancel finds a request either
            // queued or running, never in between.
            m_runningId = job.id;
            m_cancelRunning = false;
        }
        HttpClientResponse response = Run(job.id, job.streaming, job.request);
        // One lock covers reading the cancel flag, clearing the running id and filing the result.
        // A Cancel therefore either reaches the running job or finds its result, and the pending
        // count drops once.
        core::MutexLock lock(m_mutex);
        bool const cancelled = m_cancelRunning;
        m_runningId = 0;
        m_cancelRunning = false;
        if (cancelled)
        {
            --m_pending;
            if (job.done)
                m_discarded.PushBack(std::move(job.done));
            continue;
        }
        Delivery& delivery = m_deliveries.EmplaceBack();
        delivery.id = job.id;
        delivery.response = std::move(response);
        delivery.done = std::move(job.done);
    }
}

bool NativeHttpClient::Abandoned()
{
    core::MutexLock lock(m_mutex);
    return m_cancelRunning || m_stopping;
}

void NativeHttpClient::OnProgress(Progress& progress, HttpMessageParser& parser, HttpClientRequest const& request)
{
    if (!progress.streaming || !parser.HeadParsed())
        return;
    u16 const status = static_cast<u16>(parser.Status());
    bool const redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    // A redirect about to be followed is not the final response, so nothing of it is filed. With
    // maxRedirects 0 the same 302 is delivered like any other response.
    if (redirect && request.maxRedirects != 0 && !FindHeader(parser.Headers(), u8"Location").IsEmpty())
        return;
    core::Array<std::byte> piece(m_allocator);
    parser.TakeBody(piece);
    core::MutexLock lock(m_mutex);
    // Tested under the lock that files the events, so nothing more is queued for a request once
    // Cancel has marked it.
    if (m_cancelRunning)
        return;
    // The head is filed once and ahead of the first piece; one call may file both.
    if (!progress.headFiled)
    {
        progress.headFiled = true;
        Delivery& head = m_deliveries.EmplaceBack();
        head.kind = Delivery::Head;
        head.id = progress.id;
        head.response.status = status;
        head.response.headers = parser.Headers();
        head.bodyLength = parser.BodyLength();
    }
    if (!piece.IsEmpty())
    {
        Delivery& event = m_deliveries.EmplaceBack();
        event.kind = Delivery::Piece;
        event.id = progress.id;
        event.piece = std::move(piece);
    }
}

} // namespace foundation::http
