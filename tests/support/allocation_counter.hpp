#pragma once

// Counts every operator new of a test program while a step runs, to show
// that per-frame work allocates nothing. A program that uses it compiles
// allocation_counter.cpp, which replaces the global operator new and delete.

namespace velmora::testing {

void startCountingAllocations();
long stopCountingAllocations(); // the allocations since start

// Allocations made by `step`.
template <typename Step>
long allocationsOf(Step step) {
    startCountingAllocations();
    step();
    return stopCountingAllocations();
}

} // namespace velmora::testing
