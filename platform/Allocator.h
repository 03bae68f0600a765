#pragma once
// How the program's heap gives memory back. Called first thing in main, before any thread
// starts.
//
// UseCompactHeap: every thread allocates from the one heap (glibc otherwise gives each thread
// that allocates an arena of its own, which keeps what that thread freed, such as a device
// loader's parsed files, for no other thread to reuse), and free memory at the heap's top goes
// back to the system once it passes 128 KB (glibc otherwise raises that limit, and the one for
// giving large blocks their own mappings, after every large block freed, so a picture decoded
// once keeps its size resident). A no-op under an allocator that is not glibc's (sanitizers).
void UseCompactHeap();
