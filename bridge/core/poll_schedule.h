#pragma once
// The reader's cycle of four passes: priority 1 is polled in every pass, 2 (and 0 or below) in passes 1 and 3,
// 3 and above in pass 1 only.
#include <cstdint>

namespace bridge {

constexpr int kPassesPerCycle = 4;

// 1, 2, 3, 4, 1, ...; the pass after 0 (none yet) is 1.
inline int NextPass(int pass) { return pass >= kPassesPerCycle ? 1 : pass + 1; }

inline bool PolledInPass(int pass, int32_t priority) {
    switch (pass) {
    case 2:
    case 4: return priority == 1;
    case 3: return priority <= 2;
    default: return true;
    }
}

}  // namespace bridge
