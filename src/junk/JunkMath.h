#pragma once
// The classifier's arithmetic: how junk-like one token is, given how often
// it was seen in junk and in good messages (Robinson's f(w)), and how the
// most distinctive tokens of a message combine into one probability
// (Fisher's method: the inverse chi-square of the summed logarithms,
// taken both ways). Pure functions; the constants are in JunkConstants.h.

#include <QList>

namespace JunkMath {

// f(w) for a token seen in junkCount of junkTotal junk messages and
// goodCount of goodTotal good ones, with prior strength s and assumed
// probability x. Always strictly between 0 and 1 when 0 < x < 1 and s > 0.
double tokenProbability(qint64 junkCount, qint64 goodCount, qint64 junkTotal, qint64 goodTotal,
                        double s, double x);

// The probability that a chi-square variable with dof degrees of freedom
// (even) is at least chi2: Q(chi2 | dof).
double chiSquareTail(double chi2, int dof);

// Fisher's combination of token probabilities into a junk probability:
// I = (1 + S - H) / 2 with S = 1 - Q(-2 sum ln(1 - f)), H = 1 - Q(-2 sum
// ln f), each over 2n degrees of freedom. 0.5 for no tokens.
double combine(const QList<double> &probabilities);

} // namespace JunkMath
