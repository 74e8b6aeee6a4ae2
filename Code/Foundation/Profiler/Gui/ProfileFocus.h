#pragma once
// What every profiler view shows and what the user chose in any of them:
// the source, the chosen frames, a chosen scope or pass name and a marked
// span of time. Views join as clients and are told which kind changed.
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Profiler/FrameStatistics.h"

namespace foundation::profiler::gui
{

struct ChosenName
{
    u32 name = 0;
    // The name is a GPU pass's rather than a CPU scope's.
    bool gpu = false;
    bool chosen = false;

    bool Is(u32 id, bool onGpu) const { return chosen && name == id && gpu == onGpu; }
};

// In source ticks; marked exactly when begin < end, else both are 0.
struct MarkedSpan
{
    u64 begin = 0;
    u64 end = 0;
    bool marked = false;
};

class IProfileFocusClient
{
public:
    virtual ~IProfileFocusClient() = default;
    virtual void OnProfileSourceChanged() {}
    virtual void OnProfileFramesChanged() {}
    virtual void OnProfileChoiceChanged() {}
};

class ProfileFocus : public core::RefCounted
{
public:
    explicit ProfileFocus(core::IAllocator& allocator);
    ~ProfileFocus() override;

    // Resets frames, name and span and tells everything, even for the same source.
    void SetSource(IProfileSource const* source);
    IProfileSource const* Source() const { return m_source; }
    // The source recorded more frames; the choice stays.
    void SourceGrew();

    FrameRange Frames() const { return m_frames; }
    // New frames drop a marked span: it belonged to the old ones.
    void SetFrames(FrameRange frames);
    void SetFrame(u64 frame);

    ChosenName Name() const { return m_name; }
    void SetName(ChosenName name);
    void ChooseName(u32 name, bool gpu);
    void ClearName();

    MarkedSpan Span() const { return m_span; }
    // Ordered; equal bounds mark nothing.
    void SetSpan(u64 a, u64 b);
    void ClearSpan();

    // Tells the clients the choice changed without changing it.
    void Chosen();

    // A client may join more than once and is then called once per entry.
    void Join(IProfileFocusClient* client);
    // Removes the first entry of the client.
    void Leave(IProfileFocusClient* client);
    u64 ClientCount() const { return m_clients.Size(); }

private:
    void NotifySource();
    void NotifyFrames();
    void NotifyChoice();

    IProfileSource const* m_source = nullptr;
    FrameRange m_frames{0, 0, true};
    ChosenName m_name;
    MarkedSpan m_span;
    core::Array<IProfileFocusClient*> m_clients;
};

} // namespace foundation::profiler::gui
