/* Own models with known answers, for the tests of durhost's design,
 * updating and reliability methods. */
#include <math.h>
#include <stdint.h>

#define MODEL_EXPORT __attribute__((visibility("default")))

/* A load combination checked against a resistance scaled by the design
 * variable z: x = {z, R, G, Q1, Q2}. */
double MODEL_EXPORT load_combination(uint32_t unused, double *x)
{
    (void)unused;
    const double load = 0.4 * x[2] + 0.6 * x[3] + 0.3 * x[4];
    return x[0] * x[1] - load;
}

/* An initiation time that is its one input: Pf(t) = P(T <= t). */
double MODEL_EXPORT initiation_at(uint32_t unused, double *x)
{
    (void)unused;
    return x[0];
}

/* A depth that grows with the square root of time: x = {k, t, cover}. */
double MODEL_EXPORT root_time_depth(uint32_t unused, double *x)
{
    (void)unused;
    return x[0] * sqrt(x[1]);
}

/* A resistance against a load whose factor swings with z, so that the
 * reliability index rises and falls along z: x = {z, R, S}. */
double MODEL_EXPORT wave(uint32_t unused, double *x)
{
    (void)unused;
    return x[1] - x[2] * (2.0 + sin(3.0 * x[0]));
}

/* A model that gives no number where its first input is negative: g = x0,
 * NaN for x0 < 0; x = {x0}. */
double MODEL_EXPORT nan_below_zero(uint32_t unused, double *x)
{
    (void)unused;
    return x[0] < 0.0 ? NAN : x[0] - 1.0;
}

/* A cover against a depth that is its second input: the cell fails where
 * the cover is at most the depth; x = {cover, depth}. */
double MODEL_EXPORT cover_margin(uint32_t unused, double *x)
{
    (void)unused;
    return x[0] - x[1];
}

/* The Ishigami function, a = 7, b = 0.1 (Ishigami and Homma 1990):
 * x = {x1, x2, x3}, each uniform on [-pi, pi] in the tests. */
double MODEL_EXPORT ishigami(uint32_t unused, double *x)
{
    (void)unused;
    const double s = sin(x[0]);
    const double t = sin(x[1]);
    const double x3_4 = x[2] * x[2] * x[2] * x[2];
    return s + 7.0 * t * t + 0.1 * x3_4 * s;
}

/* Sobol's g-function with a = (0, 1, 4.5, 9, 99, 99, 99, 99), eight inputs
 * uniform on [0, 1]. */
double MODEL_EXPORT sobol_g(uint32_t unused, double *x)
{
    static const double a[8] = {0.0, 1.0, 4.5, 9.0, 99.0, 99.0, 99.0, 99.0};
    (void)unused;
    double g = 1.0;
    for (int i = 0; i < 8; ++i)
        g *= (fabs(4.0 * x[i] - 2.0) + a[i]) / (1.0 + a[i]);
    return g;
}

/* The four-branch series system of two standard normals (Waarts 2000;
 * Schueremans and Van Gemert 2005): x = {x1, x2}. */
double MODEL_EXPORT four_branch(uint32_t unused, double *x)
{
    (void)unused;
    const double d = x[0] - x[1];
    const double s = (x[0] + x[1]) / sqrt(2.0);
    const double b1 = 3.0 + 0.1 * d * d - s;
    const double b2 = 3.0 + 0.1 * d * d + s;
    const double b3 = d + 7.0 / sqrt(2.0);
    const double b4 = -d + 7.0 / sqrt(2.0);
    return fmin(fmin(b1, b2), fmin(b3, b4));
}

/* A penetration of corrosion at a constant rate, as an own model of the
 * stage after depassivation: x = {rate, years since initiation}. */
double MODEL_EXPORT constant_penetration(uint32_t unused, double *x)
{
    (void)unused;
    return x[0] * x[1];
}
