#pragma once

namespace korvane {

// Hands the allocator's unused pages back to the kernel. Left alone, it would keep those of the
// busiest moment for the life of the process. Cheap when there are none.
void ReleaseFreeMemory();

}  // namespace korvane
