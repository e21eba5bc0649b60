/* An own model for durhost: the limit state of an axially loaded steel bar,
 * g = R - F / (pi D^2 / 4), failure when the stress exceeds the yield
 * strength. Any plug-in that exports double NAME(uint32_t, double *) can
 * stand in a study's [model] table in the same way.
 *
 * Build it beside the study file:
 *   cc -shared -fPIC -O2 -o axial_bar.so axial_bar.c
 * (on 32-bit Windows the export is stdcall, as the bundled plug-ins':
 *   i686-w64-mingw32-gcc -shared -O2 -o axial_bar.dll axial_bar.c -Wl,--kill-at)
 */
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define MODEL_EXPORT __declspec(dllexport) __stdcall
#elif defined(_WIN32)
#define MODEL_EXPORT __declspec(dllexport)
#else
#define MODEL_EXPORT __attribute__((visibility("default")))
#endif

static const double pi = 3.14159265358979323846;

/* x[0] = R, the yield strength (MPa); x[1] = F, the force (N); x[2] = D,
 * the diameter (mm). */
double MODEL_EXPORT g(uint32_t unused, double *x)
{
    (void)unused;
    const double area = pi * x[2] * x[2] / 4.0;
    return x[0] - x[1] / area;
}
