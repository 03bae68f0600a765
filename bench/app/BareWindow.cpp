// The other side of the start-up benchmark: a plain Qt Widgets window of the main window's size,
// in a program that links nothing but Qt. Writes "first-paint <steady clock in ns>" at its
// first paint, stays up for TALQ_BENCH_SETTLE_MS (default 1000) and ends.
#include <clocale>

#include "bench/app/FirstPaint.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return benchapp::RunBareWindow(argc, argv);
}
