// Guarded heap: every block is framed by two "$$$$" marks that are verified when the block
// is freed or measured, so a write past either end is caught when the block goes back.
#pragma once

#include <cstddef>

// n zero-filled bytes, or null when the heap refuses. n may be 0; the block must still be freed.
void* EMemAlloc(size_t uSize);
// As EMemAlloc, but the bytes are left as the heap has them: for a block written before it is read.
void* EMemAllocUnfilled(size_t uSize);
// Checks p and both marks, then returns the block; a failed check ends the process.
void EMemFree(void* p);
// The usable size of a block, after the same checks as EMemFree.
size_t EMemSize(const void* p);

// Test hook: the next iCount calls of EMemAlloc fail as if the heap were exhausted.
void EMemFailNextAllocations(int iCount);
// Test hook: blocks from EMemAllocUnfilled come filled with the byte iByte (-1: as the heap has
// them), so that a read of a byte not yet written shows.
void EMemFillUnfilledBlocks(int iByte);
