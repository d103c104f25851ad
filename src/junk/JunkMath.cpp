#include "JunkMath.h"

#include <cmath>

namespace JunkMath {

double tokenProbability(qint64 junkCount, qint64 goodCount, qint64 junkTotal, qint64 goodTotal,
                        double s, double x)
{
    const qint64 n = junkCount + goodCount;
    if (n <= 0)
        return x;
    // p(w) compares the token's share of each class, so that learning more
    // of one class does not by itself push every token towards it.
    const double junkRatio = junkTotal > 0 ? double(junkCount) / double(junkTotal) : 0.0;
    const double goodRatio = goodTotal > 0 ? double(goodCount) / double(goodTotal) : 0.0;
    const double p = junkRatio + goodRatio > 0 ? junkRatio / (junkRatio + goodRatio) : x;
    return (s * x + double(n) * p) / (s + double(n));
}

double chiSquareTail(double chi2, int dof)
{
    // For even dof the tail is a finite sum:
    // Q = exp(-m) * sum_{i < dof/2} m^i / i!, with m = chi2 / 2.
    if (chi2 <= 0 || dof <= 0)
        return 1.0;
    const double m = chi2 / 2.0;
    double term = std::exp(-m);
    double sum = term;
    for (int i = 1; i < dof / 2; ++i) {
        term *= m / i;
        sum += term;
    }
    return std::min(sum, 1.0);
}

double combine(const QList<double> &probabilities)
{
    if (probabilities.isEmpty())
        return 0.5;
    double logJunk = 0; // sum ln(1 - f): very negative when f is near 1
    double logGood = 0; // sum ln f: very negative when f is near 0
    for (double f : probabilities) {
        logJunk += std::log1p(-f);
        logGood += std::log(f);
    }
    const int dof = 2 * int(probabilities.size());
    const double junkiness = 1.0 - chiSquareTail(-2.0 * logJunk, dof);
    const double goodness = 1.0 - chiSquareTail(-2.0 * logGood, dof);
    return (1.0 + junkiness - goodness) / 2.0;
}

} // namespace JunkMath
