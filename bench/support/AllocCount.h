// The bytes the process holds through malloc and its kin (operator new, Qt's images and
// buffers), counted for the benchmarks that print how much memory their work takes at its
// peak. A program counts only when it is built with AllocCount.cpp.
#pragma once

#include <cstdint>

// Starts a measure: the peak is taken from the bytes held now.
void ResetAllocationPeak();
// The most bytes held at once since the last reset, beyond those held then.
int64_t AllocationPeak();
