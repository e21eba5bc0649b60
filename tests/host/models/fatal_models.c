/* Own models that end the process that calls them, as a careless model
 * might: g = 2.5 - x0 while x0 <= 2.5, and beyond it a segmentation
 * fault, an abort or a call of exit(0). */
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>

#define MODEL_EXPORT __attribute__((visibility("default")))

static const double threshold = 2.5;

double MODEL_EXPORT crashes_beyond(uint32_t unused, double *x)
{
    (void)unused;
    if (x[0] > threshold) {
        /* raise, not a write through a null pointer: the sanitizers would
         * report the write before the process died. */
        raise(SIGSEGV);
    }
    return threshold - x[0];
}

double MODEL_EXPORT aborts_beyond(uint32_t unused, double *x)
{
    (void)unused;
    if (x[0] > threshold)
        abort();
    return threshold - x[0];
}

double MODEL_EXPORT exits_beyond(uint32_t unused, double *x)
{
    (void)unused;
    if (x[0] > threshold)
        exit(0);
    return threshold - x[0];
}
