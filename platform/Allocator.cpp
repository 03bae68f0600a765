#include "platform/Allocator.h"

#include <cstdlib>  // defines __GLIBC__ under glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void UseCompactHeap() {
#if defined(__GLIBC__)
    // The UI thread does nearly all the allocating; the device threads, the page workers and
    // the savers allocate little and briefly, so one arena costs them no waiting worth noting.
    mallopt(M_ARENA_MAX, 1);
    // Setting the trim limit also fixes the mapping limit at its default (128 KB).
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}
