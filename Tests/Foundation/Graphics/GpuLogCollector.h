/*
 * Registers itself as the GPU layer's log sink on construction and clears the sink on destruction,
 * appending a copy of each message in arrival order so that a test can compare whole sequences.
 */
#pragma once
// Collects the GPU layer's log lines for the length of a test.
#include "Foundation/Rhi/Log.h"

#include <string>
#include <vector>

namespace foundation::graphics::testing
{

struct GpuLogLine
{
    bool isError;
    std::string text;

    friend bool operator==(GpuLogLine const& a, GpuLogLine const& b)
    {
        return a.isError == b.isError && a.text == b.text;
    }
};

class GpuLogCollector
{
public:
    GpuLogCollector() { rhi::SetLogSink(&GpuLogCollector::Take, this); }
    ~GpuLogCollector() { rhi::SetLogSink(nullptr, nullptr); }
    // The sink holds this object's address, so a copy would receive no lines, yet its destructor
    // would unhook the first.
    GpuLogCollector(GpuLogCollector const&) = delete;
    GpuLogCollector& operator=(GpuLogCollector const&) = delete;

    std::vector<GpuLogLine> lines;

private:
    static bool Take(void* context, bool isError, char const* message)
    {
        static_cast<GpuLogCollector*>(context)->lines.push_back({isError, message});
        return true;
    }
};

} // namespace foundation::graphics::testing
