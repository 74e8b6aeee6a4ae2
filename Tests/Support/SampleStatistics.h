#pragma once
// Goodness of fit for samples drawn from seeded generators. A fixed seed makes
// the sample, and so the p-value, the same on every run: a threshold such as
// 1e-6 never flakes, yet a sampler with the wrong distribution lands far below.

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace foundation::testing
{

// The largest distance between the sample's empirical distribution and cdf.
inline double KolmogorovDistance(std::vector<double> sample, std::function<double(double)> const& cdf)
{
    std::sort(sample.begin(), sample.end());
    double const n = double(sample.size());
    double distance = 0.0;
    for (std::size_t i = 0; i < sample.size(); ++i)
    {
        double const f = cdf(sample[i]);
        distance = std::max({distance, double(i + 1) / n - f, f - double(i) / n});
    }
    return distance;
}

// The chance of a distance at least this large for n draws from cdf itself
// (the Kolmogorov limit with Stephens' correction for finite n).
inline double KolmogorovPValue(double distance, std::size_t count)
{
    double const root = std::sqrt(double(count));
    double const lambda = (root + 0.12 + 0.11 / root) * distance;
    if (lambda < 0.2)
        return 1.0;
    double sum = 0.0;
    for (int j = 1; j <= 100; ++j)
        sum += (j % 2 == 1 ? 2.0 : -2.0) * std::exp(-2.0 * lambda * lambda * j * j);
    return std::clamp(sum, 0.0, 1.0);
}

inline double KolmogorovPValue(std::vector<double> const& sample, std::function<double(double)> const& cdf)
{
    return KolmogorovPValue(KolmogorovDistance(sample, cdf), sample.size());
}

// Upper regularized incomplete gamma Q(a, x), by its series below a + 1 and
// its continued fraction above.
inline double UpperRegularizedGamma(double a, double x)
{
    if (x <= 0.0)
        return 1.0;
    double const logPrefix = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1.0)
    {
        double term = 1.0 / a;
        double sum = term;
        for (int n = 1; n < 1000 && std::fabs(term) > std::fabs(sum) * 1e-15; ++n)
        {
            term *= x / (a + n);
            sum += term;
        }
        return std::clamp(1.0 - sum * std::exp(logPrefix), 0.0, 1.0);
    }
    double const tiny = 1e-300;
    double b = x + 1.0 - a;
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < 1000; ++i)
    {
        double const an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        d = std::fabs(d) < tiny ? tiny : d;
        c = b + an / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1.0 / d;
        double const step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < 1e-15)
            break;
    }
    return std::clamp(std::exp(logPrefix) * h, 0.0, 1.0);
}

// Pearson's chi-square test of observed counts against cell probabilities
// (each above 0, summing to 1); the p-value has cells - 1 degrees of freedom.
inline double ChiSquarePValue(std::vector<double> const& observed, std::vector<double> const& probabilities)
{
    double total = 0.0;
    for (double count : observed)
        total += count;
    double statistic = 0.0;
    for (std::size_t i = 0; i < observed.size(); ++i)
    {
        double const expected = total * probabilities[i];
        statistic += (observed[i] - expected) * (observed[i] - expected) / expected;
    }
    return UpperRegularizedGamma(0.5 * double(observed.size() - 1), 0.5 * statistic);
}

} // namespace foundation::testing
