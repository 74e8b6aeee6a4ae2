// 1,000 Float3 property tracks of eight cubic keys per channel, each read
// from its object, sampled, merged and written back through a binding
// resolved once along a two-segment path, beside a floor that evaluates the
// three curves and stores the member directly.
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/PropertyAnimation/PropertyBinding.h"
#include "Foundation/PropertyAnimation/PropertyTrack.h"
#include "PeerRatio.h"

#include <random>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::propertyanimation;
using core::Float3;

constexpr int kTracks = 1000;
constexpr int kKeys = 8;
// Also the time of the last key, so a playback time kept below it stays within the keyed range.
constexpr float kDuration = 2.0f;
constexpr float kStep = 1.0f / 60.0f;

struct Body
{
    Float3 offset = Float3::Zero;
    float mass = 1.0f;
};

struct Actor
{
    float health = 1.0f;
    Body body;
};

// Registers the two structs on the first call and returns the Actor type on every call. Code here
// should get the type through this function, since asking TypeOf directly could come before the
// registration.
core::TypeInfo const& ActorType()
{
    static bool const once = []
    {
        core::RegisterCoreTypes();
        // Static, so the description lives on after the lambda returns. Body is described before
        // Actor, which nests it.
        static core::TypeData body = core::TypeBuilder<Body>("BenchBody", "rtti::bench")
                                         .Property<&Body::offset>("offset")
                                         .Property<&Body::mass>("mass")
                                         .Build();
        core::FillInternedRecord<Body>(body.info);
        static core::TypeData actor = core::TypeBuilder<Actor>("BenchActor", "rtti::bench")
                                          .Property<&Actor::health>("health")
                                          .Nested<&Actor::body>("body")
                                          .Build();
        core::FillInternedRecord<Actor>(actor.info);
        return true;
    }();
    (void)once;
    return core::TypeOf<Actor>();
}

// The fixed seed gives every call the same curves, so both benchmarks evaluate identical keys.
// Adding or reordering random draws changes all the keys that follow.
std::vector<PropertyTrack> Tracks()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<PropertyTrack> tracks(kTracks);
    for (PropertyTrack& track : tracks)
    {
        track.component = String(u8"Actor");
        // The segments must match the names registered in ActorType: "body" on the actor, then
        // "offset" within it.
        track.path = String(u8"body.offset");
        track.kind = TrackValueKind::Float3;
        for (int channel = 0; channel < 3; ++channel)
            for (int k = 0; k < kKeys; ++k)
            {
                core::CurveKey key;
                // Spreads the eight keys evenly from 0 to 2 seconds, both ends included: key 1
                // falls at 2 / 7, about 0.286, and key 7 at 2.0.
                key.time = kDuration * float(k) / float(kKeys - 1);
                key.value = unit(random);
                key.tangentIn = unit(random);
                key.tangentOut = unit(random);
                key.interpolation = core::CurveKeyInterpolation::Cubic;
                track.channels[channel].AddKey(key);
            }
    }
    return tracks;
}

float NextTime(float time)
{
    time += kStep;
    return time < kDuration ? time : time - kDuration;
}

void PropertyTracks_Quoravel(benchmark::State& state)
{
    core::TypeInfo const& type = ActorType();
    std::vector<PropertyTrack> const tracks = Tracks();
    std::vector<Actor> actors(kTracks);
    std::vector<PropertyBinding> bindings;
    // Paths are resolved here, once per track and outside the timing. Binding i belongs to track i
    // and actor i, so the three vectors must keep the same order.
    for (PropertyTrack const& track : tracks)
        bindings.push_back(ResolveBinding(type, StringView(track.path)));
    core::Instance const first(&actors[0], &type);
    // Tries the full read, merge and write on the first actor and compares x with the curve
    // evaluated directly. Exact equality is meant, since both sides evaluate the same curve at the
    // same time. A path that missed the member would otherwise yield a meaningless timing.
    if (WriteBinding(bindings[0], first, tracks[0].SampleMerged(0.5f, ReadBinding(bindings[0], first))) !=
            core::kStatusSuccess ||
        !(actors[0].body.offset.x == tracks[0].channels[0].Evaluate(0.5f)))
    {
        state.SkipWithError("the binding does not reach the member");
        return;
    }
    float time = 0.0f;
    for (auto _ : state)
    {
        time = NextTime(time);
        for (usize i = 0; i < tracks.size(); ++i)
        {
            core::Instance const object(&actors[i], &type);
            // The member's present value is read first because SampleMerged takes it as input, so
            // every track costs a read, a sample and a write.
            core::Variant const current = ReadBinding(bindings[i], object);
            WriteBinding(bindings[i], object, tracks[i].SampleMerged(time, current));
        }
        benchmark::DoNotOptimize(actors.data());
    }
}
BENCHMARK(PropertyTracks_Quoravel)->Name("PropertyTracks1000/Quoravel")->Unit(benchmark::kMicrosecond);

void PropertyTracks_Floor(benchmark::State& state)
{
    std::vector<PropertyTrack> const tracks = Tracks();
    std::vector<Actor> actors(kTracks);
    float time = 0.0f;
    for (auto _ : state)
    {
        time = NextTime(time);
        for (usize i = 0; i < tracks.size(); ++i)
        {
            core::Curve const* const channels = tracks[i].channels;
            // Every channel has keys, so all three components are replaced and the old offset need
            // not be read.
            actors[i].body.offset = {channels[0].Evaluate(time), channels[1].Evaluate(time),
                                     channels[2].Evaluate(time)};
        }
        benchmark::DoNotOptimize(actors.data());
    }
}
BENCHMARK(PropertyTracks_Floor)->Name("PropertyTracks1000/Floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Registers the types before any case runs, which keeps that one-time work out of the
    // benchmarks.
    ActorType();
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
