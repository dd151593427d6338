#pragma once

// Linking zorvelo_allocation_counter replaces the program's operator new and
// delete with ones that count every allocation, so a test or a benchmark can
// show that a stretch of code allocates nothing, and that can make one
// allocation fail, so a test can show what a failure in the middle leaves.

// The number of allocations made through operator new and new[] so far.
long AllocationCount();

// The allocation after the next n throws std::bad_alloc (once; the later
// ones succeed again). A negative n makes none fail.
void FailAllocationAfter(long n);
