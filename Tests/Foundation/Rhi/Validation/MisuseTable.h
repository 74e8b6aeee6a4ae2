#pragma once
// The misuse table the message tests share: each case arranges the layer's
// objects, then acts once; the run checks the console lines the act wrote
// (errors on standard error, warnings on standard output, each with its line
// end), the calls that reached the back end behind the layer during the act
// (none for a refused call), and for creates the result with the
// out-parameter nulled on refusal.
#include "ValidationBench.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace foundation::rhi::validation::testing
{

struct Outcome
{
    std::optional<ErrorCode> result;
    bool outNull = true;
};

struct Misuse
{
    std::string name;
    std::function<void(Bench&)> arrange;
    std::function<Outcome(Bench&)> act;
    std::vector<GpuLogLine> lines;
    // The calls reaching the back end behind the layer during the act.
    std::vector<std::string> reached;
    std::optional<ErrorCode> result;
};

template <class T>
inline T* Sentinel() noexcept
{
    // Never dereferenced: only checked to be nulled.
    return reinterpret_cast<T*>(std::uintptr_t(64));
}

template <class T>
inline Outcome Made(ErrorCode result, T* const& out)
{
    return Outcome{result, out == nullptr};
}

inline Outcome Nothing()
{
    return {};
}

// An act that returns nothing worth checking.
inline std::function<Outcome(Bench&)> Do(std::function<void(Bench&)> call)
{
    return [call](Bench& bench)
    {
        call(bench);
        return Nothing();
    };
}

inline void Run(Misuse const& misuse)
{
    SCOPED_TRACE(misuse.name);
    Bench bench;
    if (misuse.arrange)
    {
        GpuLogCollector quiet;
        misuse.arrange(bench);
    }
    std::size_t const mark = bench.context.calls.size();
    Outcome outcome;
    ConsoleText const text = CaptureConsole([&] { outcome = misuse.act(bench); });
    std::string errors;
    std::string warnings;
    for (GpuLogLine const& line : misuse.lines)
        (line.isError ? errors : warnings) += line.text + "\n";
    EXPECT_EQ(text.err, errors);
    EXPECT_EQ(text.out, warnings);
    EXPECT_EQ(bench.CallsSince(mark), misuse.reached);
    if (misuse.result.has_value())
    {
        ASSERT_TRUE(outcome.result.has_value());
        EXPECT_EQ(*outcome.result, *misuse.result);
        EXPECT_EQ(outcome.outNull, *misuse.result != ErrorCode::Ok) << "the out-parameter";
    }
}

inline void RunAll(std::vector<Misuse> const& misuses)
{
    for (Misuse const& misuse : misuses)
        Run(misuse);
}

} // namespace foundation::rhi::validation::testing
