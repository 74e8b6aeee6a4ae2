#pragma once
// The validating layer's fence: remembers the last value signalled through
// the layer and warns about signals that do not raise it and waits beyond it.
// Signals the inner back end makes on its own are not seen.
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::validation
{

class ValidatedFence final : public Fence
{
public:
    explicit ValidatedFence(Fence* inner) noexcept : m_inner(inner) {}

    u64 CompletedValue() override { return m_inner->CompletedValue(); }
    bool Wait(u64 value, u64 timeoutNs) override;

    // Called for every signal submitted through the layer; the value is kept
    // even when it is smaller than the last.
    void trackSignal(u64 value);

    Fence* inner() const noexcept { return m_inner; }

private:
    Fence* m_inner;
    u64 m_lastSignaled = 0;
    // The initial value given to CreateFence is not a signal, so a first
    // signal of 0 must be told apart from none.
    bool m_signaled = false;
};

} // namespace foundation::rhi::validation
