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
