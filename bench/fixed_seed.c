/* Preloaded by bench/instructions: the clock and the process id the
 * generator's seed is mixed from are fixed, so every run of a build draws
 * the same numbers and two builds can be compared instruction for
 * instruction (and their outputs byte for byte, dates included). */
#include <sys/types.h>
#include <time.h>

time_t time(time_t *t)
{
    const time_t fixed = 1765800000; /* 2025-12-15 12:00 UTC */
    if (t)
        *t = fixed;
    return fixed;
}

pid_t getpid(void)
{
    return 4242;
}
