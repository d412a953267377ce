// How a process that works on whole photographs should use memory.
#pragma once

namespace vortana {

// Keeps large blocks in the process once freed, so that the next picture of
// the same size reuses pages that are already mapped (and backed by huge
// pages) instead of faulting 48 MB in again. Call once, early in main().
// On the test machine a 12-megapixel copy went from 80–90 ms with fresh
// pages to 4–7 ms with reused ones.
void keepLargeAllocations();

// Gives the freed blocks kept that way back to the system: for when the work
// on big pictures is over for now (the app's edit screen has closed), so
// that an idle process does not stay at its peak.
void giveBackMemory();

}  // namespace vortana
