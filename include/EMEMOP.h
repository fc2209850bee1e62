// Guarded heap: every block is framed by two "$$$$" marks that are verified when the block
// is freed or measured, so a write past either end is caught when the block goes back.
#pragma once

#include <cstddef>

// n zero-filled bytes, or null when the heap refuses. n may be 0; the block must still be freed.
void* EMemAlloc(size_t uSize);
// Checks p and both marks, then returns the block; a failed check ends the process.
void EMemFree(void* p);
// The usable size of a block, after the same checks as EMemFree.
size_t EMemSize(const void* p);

// Test hook: the next iCount calls of EMemAlloc fail as if the heap were exhausted.
void EMemFailNextAllocations(int iCount);
