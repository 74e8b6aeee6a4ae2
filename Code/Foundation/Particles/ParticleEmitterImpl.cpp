/*
 * Works out how many particles an emitter spawns in one step and keeps the clocks that carry over
 * between steps. While emitting, a call advances the cycle time if there is a duration, then adds
 * a steady stream, bursts or both, as the mode asks. Fractions of a particle and of a burst
 * interval wait for the next call, so calls must follow simulated time in order. Resetting clears
 * this carried state but leaves the settings alone.
 */
#include "Foundation/Particles/ParticleEffect.h"

#include <climits>
#include <cmath>

namespace foundation::particles
{

namespace
{

// Truncated toward zero into the int range; NaN counts nothing.
int SaturatedCount(double value)
{
    // Tested first: NaN fails both comparisons below and would reach the cast, which is undefined
    // for it.
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

} // namespace

int ParticleEmitter::CalculateSpawnCount(float dt)
{
    if (!isEmitting)
        return 0;
    if (duration > 0.0f)
    {
        m_time += double(dt);
        if (m_time >= double(duration))
        {
            // The step that reaches the end spawns nothing, not even for the part of it before the
            // end.
            if (!looping)
                return 0;
            // One remainder for however many cycles passed (a tiny duration
            // would take endless subtractions); an infinite clock restarts.
            double const wrapped = std::fmod(m_time, double(duration));
            m_time = std::isfinite(wrapped) ? wrapped : 0.0;
            m_initialBurstDone = false;
            m_burstsFired = 0;
        }
    }

    double count = 0.0;
    if (mode == EmissionMode::Continuous || mode == EmissionMode::ContinuousAndBurst)
    {
        // At a rate of 10 and dt 0.25, v is 2.5: two spawn and 0.5 waits, so the next step reaches
        // 3.0 and spawns three.
        double const v = double(spawnRate) * double(dt) + m_spawnAccumulator;
        int const whole = SaturatedCount(v);
        count += double(whole);
        m_spawnAccumulator = std::isnan(v) ? 0.0 : v - double(whole);
    }
    if (mode == EmissionMode::Burst || mode == EmissionMode::ContinuousAndBurst)
    {
        if (burstInterval <= 0.0f)
        {
            if (!m_initialBurstDone)
            {
                count += double(burstCount);
                m_initialBurstDone = true;
            }
        }
        else
        {
            m_burstTimer += double(dt);
            if (m_burstTimer >= double(burstInterval))
            {
                // Every whole interval at once, as many as the cycle has left.
                double const timer = m_burstTimer;
                double const interval = double(burstInterval);
                double due = std::floor(timer / interval);
                // The division may round up to an interval the timer has not reached yet;
                // multiplying back reveals that.
                if (due * interval > timer)
                    due -= 1.0;
                if (burstCycles != 0)
                {
                    // Interval 0.5, timer 1.75 and two cycles left: three bursts are due, two
                    // fire, and 0.75 stays on the timer.
                    double const left = double(burstCycles) - double(m_burstsFired);
                    due = left < due ? left : due;
                }
                if (due > 0.0)
                {
                    double const rest = burstCycles == 0 ? std::fmod(timer, interval) : timer - due * interval;
                    m_burstTimer = std::isfinite(rest) ? rest : 0.0;
                    double const fired = double(m_burstsFired) + due;
                    m_burstsFired = fired >= double(INT_MAX) ? INT_MAX : int(fired);
                    count += due * double(burstCount);
                }
            }
        }
    }
    return SaturatedCount(count);
}

void ParticleEmitter::Reset()
{
    m_time = 0.0;
    m_spawnAccumulator = 0.0;
    m_burstTimer = 0.0;
    m_burstsFired = 0;
    m_initialBurstDone = false;
}

} // namespace foundation::particles
