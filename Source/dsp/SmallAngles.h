#pragma once

#include <cmath>

namespace nimbrale
{
// tan and cos of small angles, the same bits on every system: a Taylor series summed in
// double-double arithmetic built from additions, multiplications and divisions alone (exact
// error terms by Dekker's and Knuth's methods, no fused steps), each of which IEEE 754 rounds
// the same everywhere, where the engine is built without contraction. No system maths function
// takes part, so no library's last bit can differ. The error is far below half a unit in the
// last place, so the result is the correctly rounded value (the tests hold it to glibc's, whose
// tan and cos are correctly rounded here, at every whole sample rate the engine accepts).
// tanOfSmall serves |x| <= 0.01 and cosOfSmall |x| <= 0.2 (a band-pass at 2 Hz from a 63 Hz
// sample rate up); beyond, they fall back to the library.
namespace smallangles
{
struct Wide
{
    double hi, lo;
};

inline Wide quickTwoSum(double a, double b) noexcept
{
    const double s = a + b;
    return {s, b - (s - a)};
}

inline Wide twoSum(double a, double b) noexcept
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

inline Wide split(double a) noexcept
{
    const double t = 134217729.0 * a; // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

inline Wide twoProduct(double a, double b) noexcept
{
    const double p = a * b;
    const Wide x = split(a), y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

inline Wide add(Wide a, Wide b) noexcept
{
    Wide s = twoSum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return quickTwoSum(s.hi, s.lo);
}

inline Wide multiply(Wide a, Wide b) noexcept
{
    Wide p = twoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quickTwoSum(p.hi, p.lo);
}

inline Wide divide(Wide a, double b) noexcept
{
    const double q1 = a.hi / b;
    const Wide p = twoProduct(q1, b);
    const double r = ((a.hi - p.hi) - p.lo) + a.lo;
    return quickTwoSum(q1, r / b);
}
} // namespace smallangles

inline double tanOfSmall(double x) noexcept
{
    using namespace smallangles;
    if (!(std::fabs(x) <= 0.01))
        return std::tan(x);
    const Wide x2 = twoProduct(x, x);
    const Wide x3 = multiply(x2, Wide{x, 0.0});
    const double x2d = x2.hi;
    // x + x^3/3 wide; the terms from x^5 on are below 2^-26 of it, so double serves them.
    const double rest =
        (x3.hi * x2d) *
        (2.0 / 15.0 + x2d * (17.0 / 315.0 + x2d * (62.0 / 2835.0 + x2d * (1382.0 / 155925.0))));
    const Wide sum = add(add(Wide{x, 0.0}, divide(x3, 3.0)), Wide{rest, 0.0});
    return sum.hi + sum.lo;
}

inline double cosOfSmall(double x) noexcept
{
    using namespace smallangles;
    if (!(std::fabs(x) <= 0.2))
        return std::cos(x);
    const Wide x2 = twoProduct(x, x);
    const Wide x4 = multiply(x2, x2);
    const double x2d = x2.hi;
    // 1 - x^2/2 + x^4/24 wide; the terms from x^6 on are below 2^-25 of 1, so double serves them.
    const double rest =
        -(x4.hi * x2d) *
        (1.0 / 720.0 - x2d * (1.0 / 40320.0 - x2d * (1.0 / 3628800.0 - x2d * (1.0 / 479001600.0 -
                                                                              x2d * (1.0 / 87178291200.0)))));
    const Wide halfX2{x2.hi * 0.5, x2.lo * 0.5};
    const Wide sum =
        add(add(add(Wide{1.0, 0.0}, Wide{-halfX2.hi, -halfX2.lo}), divide(x4, 24.0)), Wide{rest, 0.0});
    return sum.hi + sum.lo;
}
} // namespace nimbrale
