#pragma once

// Linking zorvelo_allocation_counter replaces the program's operator new and
// delete with ones that count every allocation, so a test or a benchmark can
// show that a stretch of code allocates nothing.

// The number of allocations made through operator new and new[] so far.
long AllocationCount();
