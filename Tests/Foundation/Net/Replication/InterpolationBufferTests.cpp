// The client's interpolation buffer: brackets, blending by type, pruning
// by history and the times it refuses.
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Net/Replication/InterpolationBuffer.h"
#include "Foundation/Net/Replication/NetworkComponents.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace foundation::net::testing
{
namespace
{

using core::Float3;

struct Blended
{
    bool flag = false;
    Float3 point;
};

void RegisterBlended()
{
    static bool const once = []
    {
        core::RegisterCoreTypes();
        core::TypeBuilder<Blended> builder("Blended", "rtti::net::tests");
        builder.Property<&Blended::flag>("flag")
            .PropAttribute("net.replicated", true)
            .Property<&Blended::point>("point")
            .PropAttribute("net.replicated", true);
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Blended>(data.info);
        return true;
    }();
    (void)once;
}

constexpr core::u32 kTransformHash = 0x5AC0F34Au;

class Interpolation : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterReplicationComponents();
        RegisterBlended();
    }

    void RecordX(double time, float x)
    {
        NetworkedTransform transform;
        transform.position.x = x;
        buffer.Record(NetworkId{1}, kTransformHash, time, core::Instance::From(&transform));
    }

    float SampleX(double time, bool* written = nullptr)
    {
        NetworkedTransform transform;
        transform.position.x = -99.0f;
        bool const result = buffer.Sample(NetworkId{1}, kTransformHash, time, core::Instance::From(&transform));
        if (written != nullptr)
            *written = result;
        return transform.position.x;
    }

    std::vector<double> Times()
    {
        std::vector<double> times;
        if (auto const* timeline = buffer.FindTimeline(NetworkId{1}, kTransformHash))
            for (auto const& sample : *timeline)
                times.push_back(sample.time);
        return times;
    }

    InterpolationBuffer buffer;
};

TEST_F(Interpolation, OneSampleHoldsAtEveryTime)
{
    RecordX(100, 3.0f);
    for (double t : {50.0, 100.0, 500.0})
    {
        bool written = false;
        EXPECT_EQ(SampleX(t, &written), 3.0f) << t;
        EXPECT_TRUE(written);
    }
}

TEST_F(Interpolation, TwoSamplesBlendInsideAndHoldOutside)
{
    RecordX(100, 0.0f);
    RecordX(200, 10.0f);
    struct Case
    {
        double time;
        float x;
    };
    for (Case row : {Case{150, 5.0f}, Case{200, 10.0f}, Case{100, 0.0f}, Case{250, 10.0f}, Case{0, 0.0f}})
        EXPECT_FLOAT_EQ(SampleX(row.time), row.x) << row.time;
}

TEST_F(Interpolation, EqualTimesTakeTheEarlierSample)
{
    RecordX(100, 1.0f);
    RecordX(100, 2.0f);
    EXPECT_EQ(SampleX(100), 1.0f);
}

TEST_F(Interpolation, ABoolTakesTheEarlierSampleWhileAFloat3Blends)
{
    Blended early{false, {0, 0, 0}};
    Blended late{true, {10, 0, 0}};
    buffer.Record(NetworkId{2}, 7, 100, core::Instance::From(&early));
    buffer.Record(NetworkId{2}, 7, 200, core::Instance::From(&late));
    struct Case
    {
        double time;
        bool flag;
        float x;
    };
    for (Case row : {Case{150, false, 5.0f}, Case{200, false, 10.0f}, Case{201, true, 10.0f}})
    {
        Blended out;
        ASSERT_TRUE(buffer.Sample(NetworkId{2}, 7, row.time, core::Instance::From(&out)));
        EXPECT_EQ(out.flag, row.flag) << row.time;
        EXPECT_FLOAT_EQ(out.point.x, row.x) << row.time;
    }
}

TEST_F(Interpolation, AQuaternionToItsNegationStaysPut)
{
    core::Quaternion const q{0.0f, 0.6f, 0.0f, 0.8f};
    core::Quaternion const negated{-0.0f, -0.6f, -0.0f, -0.8f};
    for (float t : {0.0f, 0.5f, 1.0f})
    {
        core::Quaternion const r = NLerp(q, negated, t);
        EXPECT_FLOAT_EQ(r.y, 0.6f);
        EXPECT_FLOAT_EQ(r.w, 0.8f);
    }
    core::Variant const blended =
        LerpFieldValue(core::Variant::From(core::Quaternion{0, 0, 0, 2}), core::Variant::From(core::Quaternion{0, 0, 0, 2}), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<core::Quaternion const*>(blended.Data())->w, 1.0f) << "normalised";
    core::Variant const mixed = LerpFieldValue(core::Variant::From(2.0f), core::Variant::From(5), 0.5f);
    EXPECT_EQ(*static_cast<float const*>(mixed.Data()), 2.0f) << "another type counts as from";
}

TEST_F(Interpolation, HistoryPrunesOldSamplesButKeepsTwo)
{
    for (double t : {0.0, 500.0, 1000.0, 1500.0, 2000.0})
        RecordX(t, 0.0f);
    EXPECT_EQ(Times(), (std::vector<double>{1000, 1500, 2000}));
    buffer.Forget(NetworkId{1});
    buffer.SetHistoryMs(0.0);
    for (double t : {0.0, 10.0, 20.0, 30.0})
        RecordX(t, 0.0f);
    EXPECT_EQ(Times(), (std::vector<double>{20, 30}));
}

TEST_F(Interpolation, ALongStreamOfLinearMotionStillBlendsExactlyAfterItsHistoryWasPrunedManyTimes)
{
    // x = t / 2 every 20 ms for three seconds: the last second stays, and
    // between any two of its samples x is the line's value.
    for (int step = 0; step <= 150; ++step)
        RecordX(step * 20.0, static_cast<float>(step) * 10.0f);
    std::vector<double> kept;
    for (int step = 100; step <= 150; ++step)
        kept.push_back(step * 20.0);
    EXPECT_EQ(Times(), kept);
    for (double t : {2000.0, 2010.0, 2345.0, 2990.0, 3000.0})
        EXPECT_FLOAT_EQ(SampleX(t), static_cast<float>(t / 2.0)) << t;
    EXPECT_EQ(SampleX(1000.0), 1000.0f) << "before the history holds its first sample";
}

// A client's view of a transform moving at constant velocity and turning at
// a constant rate about one axis: snapshots taken at the send rate reach the
// buffer a fixed latency later and are played back, on frames of uneven
// length, at the clock minus the delay. While the delay covers the latency
// and a send period the position lies on the straight line of its motion and
// the rotation within a hair of glm's slerp between the two snapshots around
// it (normalised blending departs from slerp by well under 1e-4 over a few
// degrees); a shorter delay holds the newest snapshot, never runs past it.
// Duplicated deliveries and pairs arriving swapped keep the line; across a
// gap longer than the history the newest snapshot holds, then the playback
// crosses the gap on the line to the first snapshot after it.
TEST_F(Interpolation, ConstantMotionPlaysBackOnItsLineAtTheSendRateAndDelay)
{
    struct Case
    {
        double sendMs;
        double latencyMs;
        double delayMs;
        bool duplicated;
        bool swapped;
        double gapMs; // sends that stop at 1500 ms for this long
    };
    Float3 const velocity{3.0f, -2.0f, 0.5f}; // units a second
    double const turnRadPerMs = 0.5 * 3.14159265358979 / 1000.0;
    auto positionAt = [&](double ms)
    {
        float const s = static_cast<float>(ms / 1000.0);
        return Float3{1.0f + velocity.x * s, 2.0f + velocity.y * s, -1.0f + velocity.z * s};
    };
    auto rotationAt = [&](double ms)
    { return glm::angleAxis(static_cast<float>(turnRadPerMs * ms), glm::normalize(glm::vec3(1.0f, 2.0f, 2.0f))); };
    double const frames[] = {7.0, 16.0, 23.0, 11.0, 40.0};
    for (Case row : {Case{50, 30, 100, false, false, 0}, Case{1000.0 / 30.0, 20, 60, false, false, 0},
                     Case{100, 45, 150, false, false, 0}, Case{50, 30, 100, true, false, 0},
                     Case{50, 10, 120, false, true, 0}, Case{50, 30, 40, false, false, 0},
                     Case{50, 30, 100, false, false, 2500}})
    {
        InterpolationBuffer played;
        std::vector<std::pair<double, double>> arrivals; // arrival time, snapshot time
        for (int k = 0; k * row.sendMs <= 4000.0; ++k)
            if (!(k * row.sendMs > 1500.0 && k * row.sendMs < 1500.0 + row.gapMs))
                arrivals.emplace_back(k * row.sendMs + row.latencyMs, k * row.sendMs);
        if (row.swapped)
            for (std::size_t k = 0; k + 1 < arrivals.size(); k += 2)
                std::swap(arrivals[k].first, arrivals[k + 1].first);
        std::stable_sort(arrivals.begin(), arrivals.end());
        std::size_t next = 0;
        double newest = -1.0;
        int checked = 0;
        double now = 0.0;
        for (int f = 0; now < 4200.0; ++f)
        {
            now += frames[f % 5];
            for (; next < arrivals.size() && arrivals[next].first <= now; ++next)
            {
                double const time = arrivals[next].second;
                glm::quat const q = rotationAt(time);
                NetworkedTransform sent{positionAt(time), core::Quaternion{q.x, q.y, q.z, q.w}, {1.0f, 1.0f, 1.0f}};
                for (int copy = 0; copy < (row.duplicated ? 2 : 1); ++copy)
                    played.Record(NetworkId{7}, kTransformHash, time, core::Instance::From(&sent));
                newest = std::max(newest, time);
            }
            double const t = now - row.delayMs;
            if (t < 200.0)
                continue;
            NetworkedTransform out;
            ASSERT_TRUE(played.Sample(NetworkId{7}, kTransformHash, t, core::Instance::From(&out)));
            double const expectedAt = std::min(t, newest);
            Float3 const p = positionAt(expectedAt);
            EXPECT_NEAR(out.position.x, p.x, 1e-4) << row.sendMs << " ms sends at " << t;
            EXPECT_NEAR(out.position.y, p.y, 1e-4) << row.sendMs << " ms sends at " << t;
            EXPECT_NEAR(out.position.z, p.z, 1e-4) << row.sendMs << " ms sends at " << t;
            // Across a gap the rotation blends over a wide arc, which
            // normalised blending does not follow.
            if (!row.swapped && row.gapMs == 0)
            {
                double const before = std::floor(expectedAt / row.sendMs) * row.sendMs;
                double const after = std::min(before + row.sendMs, newest);
                float const fraction = after > before ? static_cast<float>((expectedAt - before) / (after - before)) : 0.0f;
                glm::quat const q = glm::slerp(rotationAt(before), rotationAt(after), fraction);
                EXPECT_NEAR(out.rotation.x, q.x, 1e-4) << t;
                EXPECT_NEAR(out.rotation.y, q.y, 1e-4) << t;
                EXPECT_NEAR(out.rotation.z, q.z, 1e-4) << t;
                EXPECT_NEAR(out.rotation.w, q.w, 1e-4) << t;
            }
            ++checked;
        }
        EXPECT_GT(checked, 100) << row.sendMs;
    }
}

// The batch sampling of a scene against each entity's line: entities that
// stop sending (held on their newest snapshot), start late (held on their
// first), keep sending, and one never recorded (left alone), taken in an
// order other than the one their timelines were made in.
TEST_F(Interpolation, SamplingABatchPutsEveryEntityOnItsOwnLine)
{
    struct Mover
    {
        core::u32 id;
        float speed; // units a second along x
        double fromMs;
        double untilMs;
    };
    Mover const movers[] = {{3, 1.0f, 0, 4000}, {4, -2.0f, 0, 1200}, {5, 0.5f, 900, 4000},
                            {6, 4.0f, 0, 700},  {8, 3.0f, 0, 4000},  {9, -1.0f, 1500, 2500}};
    auto xAt = [](Mover const& m, double ms) { return m.speed * static_cast<float>(ms / 1000.0) + 10.0f * m.id; };
    InterpolationBuffer played;
    std::vector<NetworkedTransform> components(7);
    std::vector<InterpolationBuffer::SampleTarget> targets;
    core::u32 const order[] = {8, 3, 4, 5, 6, 9, 77};
    for (std::size_t i = 0; i < 7; ++i)
        targets.push_back({NetworkId{order[i]}, &components[i]});
    double now = 0.0;
    double const frames[] = {16.0, 17.0, 9.0, 25.0};
    for (int f = 0; now < 4300.0; ++f)
    {
        double const before = now;
        now += frames[f % 4];
        // Snapshots every 50 ms, arriving 30 ms after they were taken.
        for (double sent = std::ceil((before - 30.0) / 50.0) * 50.0; sent + 30.0 <= now; sent += 50.0)
        {
            if (sent + 30.0 <= before)
                continue;
            for (Mover const& m : movers)
            {
                if (sent < m.fromMs || sent > m.untilMs)
                    continue;
                NetworkedTransform state;
                state.position.x = xAt(m, sent);
                played.Record(NetworkId{m.id}, kTransformHash, sent, core::Instance::From(&state));
            }
        }
        double const t = now - 100.0;
        components[6].position.x = -5.0f;
        played.SampleAll({targets.data(), targets.size()}, kTransformHash, core::TypeOf<NetworkedTransform>(), t);
        for (std::size_t i = 0; i < 6; ++i)
        {
            Mover const* m = nullptr;
            for (Mover const& candidate : movers)
                if (candidate.id == order[i])
                    m = &candidate;
            double newest = std::floor((now - 30.0) / 50.0) * 50.0;
            if (newest < m->fromMs)
                continue; // nothing recorded yet
            newest = std::min(newest, std::floor(m->untilMs / 50.0) * 50.0);
            double const at = std::clamp(t, m->fromMs, newest);
            EXPECT_NEAR(components[i].position.x, xAt(*m, at), 1e-4) << "entity " << m->id << " at " << t;
            EXPECT_FLOAT_EQ(components[i].rotation.w, 1.0f);
        }
        EXPECT_EQ(components[6].position.x, -5.0f) << "an entity without a timeline";
    }
}

TEST_F(Interpolation, ForgettingSomeIdsKeepsEveryTimelineOfTheOthers)
{
    // Ids 1 to 6, two components each, recorded interleaved; x names its
    // id and component so that a timeline answering for another shows.
    auto valueOf = [](core::u32 id, core::u32 hash) { return static_cast<float>(id * 10 + hash); };
    for (core::u32 hash : {1u, 2u})
    {
        for (core::u32 id = 1; id <= 6; ++id)
        {
            NetworkedTransform transform;
            transform.position.x = valueOf(id, hash);
            buffer.Record(NetworkId{id}, hash, 100, core::Instance::From(&transform));
        }
    }
    for (core::u32 forgotten : {2u, 6u, 1u})
        buffer.Forget(NetworkId{forgotten});
    EXPECT_EQ(buffer.TrackedEntities(), 3u);
    for (core::u32 id = 1; id <= 6; ++id)
    {
        bool const kept = id == 3 || id == 4 || id == 5;
        for (core::u32 hash : {2u, 1u})
        {
            NetworkedTransform out;
            out.position.x = -1.0f;
            EXPECT_EQ(buffer.Sample(NetworkId{id}, hash, 150, core::Instance::From(&out)), kept) << id << " " << hash;
            EXPECT_EQ(out.position.x, kept ? valueOf(id, hash) : -1.0f) << id << " " << hash;
        }
    }
}

TEST_F(Interpolation, RecordsReachTheirOwnTimelineWhateverOrderTheTimelinesLieIn)
{
    // Ids 1 to 8 under two components, then id 3 forgotten so that others
    // move into its places; the records then skip around ids and components.
    // A plain map of what each timeline was given is the reference.
    std::map<std::pair<core::u32, core::u32>, std::vector<float>> given;
    double time = 100;
    auto record = [&](core::u32 id, core::u32 hash)
    {
        NetworkedTransform transform;
        transform.position.x = static_cast<float>(time);
        buffer.Record(NetworkId{id}, hash, time, core::Instance::From(&transform));
        given[{id, hash}].push_back(static_cast<float>(time));
        time += 1;
    };
    for (core::u32 hash : {1u, 2u})
        for (core::u32 id = 1; id <= 8; ++id)
            record(id, hash);
    buffer.Forget(NetworkId{3});
    given.erase({3, 1});
    given.erase({3, 2});
    std::pair<core::u32, core::u32> const steps[] = {{1, 1}, {2, 2}, {4, 1},  {7, 1},  {7, 2}, {5, 2}, {8, 2}, {2, 1},
                                                     {6, 2}, {9, 1}, {10, 2}, {9, 2},  {4, 2}, {8, 1}, {1, 2}, {5, 1},
                                                     {3, 1}, {6, 1}, {7, 2},  {10, 1}, {2, 2}, {3, 2}};
    for (auto const& [id, hash] : steps)
    {
        record(id, hash);
        for (auto const& [key, values] : given)
        {
            auto const* timeline = buffer.FindTimeline(NetworkId{key.first}, key.second);
            ASSERT_NE(timeline, nullptr) << key.first << " " << key.second;
            std::vector<float> kept;
            for (auto const& sample : *timeline)
                kept.push_back(static_cast<float>(sample.time));
            EXPECT_EQ(kept, values) << "after " << id << " " << hash << ": " << key.first << " " << key.second;
            NetworkedTransform out;
            EXPECT_TRUE(buffer.Sample(NetworkId{key.first}, key.second, time + 50, core::Instance::From(&out)));
            EXPECT_EQ(out.position.x, values.back()) << key.first << " " << key.second;
        }
    }
}

TEST_F(Interpolation, AHeldSampleIsTheNewestOneAndItsRotationIsNormalised)
{
    auto record = [this](double time, float x, float w)
    {
        NetworkedTransform transform;
        transform.position.x = x;
        transform.rotation = core::Quaternion{0.0f, 0.0f, 0.0f, w};
        buffer.Record(NetworkId{1}, kTransformHash, time, core::Instance::From(&transform));
    };
    struct Case
    {
        double time;
        float x;
        float w;
    };
    auto check = [this](std::initializer_list<Case> cases)
    {
        for (Case row : cases)
        {
            NetworkedTransform out;
            ASSERT_TRUE(buffer.Sample(NetworkId{1}, kTransformHash, row.time, core::Instance::From(&out)));
            EXPECT_EQ(out.position.x, row.x) << row.time;
            EXPECT_FLOAT_EQ(out.rotation.w, row.w) << row.time;
        }
    };
    // A rotation of length 2 comes out of unit length, held or not.
    record(100, 1.0f, 2.0f);
    check({{50, 1.0f, 1.0f}, {300, 1.0f, 1.0f}, {300, 1.0f, 1.0f}});
    record(200, 5.0f, 4.0f);
    check({{300, 5.0f, 1.0f}, {50, 1.0f, 1.0f}, {150, 3.0f, 1.0f}, {300, 5.0f, 1.0f}});
}

TEST_F(Interpolation, AHeldSampleWritesEveryFieldOverWhateverTheComponentHeld)
{
    // Unit rotations whose components are exact halves: normalising them
    // changes no bit, so a held sample reads back as it was recorded.
    NetworkedTransform const older{{1.0f, 2.0f, 3.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, {4.0f, 5.0f, 6.0f}};
    NetworkedTransform const newer{{7.0f, 8.0f, 9.0f}, {-0.5f, 0.5f, -0.5f, 0.5f}, {10.0f, 11.0f, 12.0f}};
    NetworkedTransform copy = older;
    buffer.Record(NetworkId{1}, kTransformHash, 100.0, core::Instance::From(&copy));
    copy = newer;
    buffer.Record(NetworkId{1}, kTransformHash, 200.0, core::Instance::From(&copy));
    struct Case
    {
        double time;
        NetworkedTransform const* expected;
    };
    for (Case row : {Case{50.0, &older}, Case{300.0, &newer}, Case{40.0, &older}, Case{400.0, &newer}})
    {
        NetworkedTransform out{{-1.0f, -1.0f, -1.0f}, {-1.0f, -1.0f, -1.0f, -1.0f}, {-1.0f, -1.0f, -1.0f}};
        ASSERT_TRUE(buffer.Sample(NetworkId{1}, kTransformHash, row.time, core::Instance::From(&out)));
        float const* got = &out.position.x;
        float const* want = &row.expected->position.x;
        for (int f = 0; f < 10; ++f)
            EXPECT_EQ(got[f], want[f]) << row.time << " float " << f;
    }
}

TEST_F(Interpolation, TimesThatAreNotFiniteAreNotRecorded)
{
    RecordX(100, 1.0f);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()})
        RecordX(bad, 5.0f);
    for (int i = 0; i < 50; ++i)
        RecordX(std::numeric_limits<double>::quiet_NaN(), 5.0f);
    EXPECT_EQ(Times(), (std::vector<double>{100}));
    EXPECT_EQ(SampleX(100), 1.0f);
}

// Records that arrive out of time order stay in the order they came, and
// the bracket is the first sample at or after the time, searched from the
// oldest: the plain rules, with the pruning by the just-recorded time, held
// against Sample and a batch of SampleAll at, before, between and past the
// ends while the timelines grow, shrink and go back in time.
TEST_F(Interpolation, RecordsOutOfTimeOrderAreBracketedAsTheyCame)
{
    struct PlainSample
    {
        double time;
        float x;
    };
    auto plainSample = [](std::vector<PlainSample> const& line, double t)
    {
        std::size_t next = 0;
        while (next < line.size() && !(line[next].time >= t))
            ++next;
        if (next == 0)
            return line.front().x;
        if (next == line.size())
            return line.back().x;
        PlainSample const& from = line[next - 1];
        PlainSample const& to = line[next];
        double const span = to.time - from.time;
        float const fraction = span > 1e-9 ? static_cast<float>((t - from.time) / span) : 0.0f;
        return from.x + (to.x - from.x) * fraction;
    };
    std::mt19937 random(41);
    constexpr core::u32 kIds = 3;
    InterpolationBuffer played;
    played.SetHistoryMs(300.0);
    std::vector<std::vector<PlainSample>> lines(kIds);
    double now = 0.0;
    for (int step = 0; step < 3000; ++step)
    {
        core::u32 const which = static_cast<core::u32>(random() % kIds);
        now += static_cast<double>(random() % 40);
        // Most arrive in order; some are late by up to 150 ms, some repeat a time.
        double time = now;
        if (random() % 4 == 0)
            time -= static_cast<double>(random() % 150);
        else if (random() % 8 == 0 && !lines[which].empty())
            time = lines[which].back().time;
        float const x = static_cast<float>(static_cast<int>(random() % 2001) - 1000) / 8.0f;
        NetworkedTransform transform;
        transform.position.x = x;
        played.Record(NetworkId{which + 1}, kTransformHash, time, core::Instance::From(&transform));
        std::vector<PlainSample>& line = lines[which];
        line.push_back({time, x});
        double const cutoff = time - 300.0;
        while (line.size() > 2 && line.front().time < cutoff)
            line.erase(line.begin());

        std::vector<double> probes = {line.front().time - 1.0, line.front().time, line.back().time,
                                      line.back().time + 1.0, now + 500.0, now - 100.0};
        for (int k = 0; k < 3; ++k)
            probes.push_back(now - static_cast<double>(random() % 400) + static_cast<double>(random() % 100) / 7.0);
        for (double const t : probes)
        {
            std::vector<NetworkedTransform> batch(kIds);
            std::vector<InterpolationBuffer::SampleTarget> targets;
            for (core::u32 id = 0; id < kIds; ++id)
            {
                batch[id].position.x = -9999.0f;
                targets.push_back({NetworkId{id + 1}, &batch[id]});
            }
            played.SampleAll({targets.data(), targets.size()}, kTransformHash, core::TypeOf<NetworkedTransform>(), t);
            for (core::u32 id = 0; id < kIds; ++id)
            {
                if (lines[id].empty())
                {
                    EXPECT_EQ(batch[id].position.x, -9999.0f);
                    continue;
                }
                float const want = plainSample(lines[id], t);
                NetworkedTransform one;
                ASSERT_TRUE(played.Sample(NetworkId{id + 1}, kTransformHash, t, core::Instance::From(&one)));
                ASSERT_EQ(one.position.x, want) << "id " << id + 1 << " at " << t << " after step " << step;
                ASSERT_EQ(batch[id].position.x, want) << "batch, id " << id + 1 << " at " << t << " after step " << step;
            }
        }
    }
}

TEST_F(Interpolation, ForgetDropsEveryTimelineOfTheId)
{
    RecordX(100, 1.0f);
    EXPECT_EQ(buffer.TrackedEntities(), 1u);
    buffer.Forget(NetworkId{1});
    buffer.Forget(NetworkId{42});
    EXPECT_EQ(buffer.TrackedEntities(), 0u);
    bool written = true;
    EXPECT_EQ(SampleX(100, &written), -99.0f);
    EXPECT_FALSE(written);
    EXPECT_FALSE(IsInterpolatableType(nullptr));
    EXPECT_FALSE(IsInterpolatableType(&core::TypeOf<bool>()));
    EXPECT_TRUE(IsInterpolatableType(&core::TypeOf<double>()));
}

} // namespace
} // namespace foundation::net::testing
