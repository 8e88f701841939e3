// The scheduling priority of the own process (getpriority/setpriority with PRIO_PROCESS, 0).
// On the simulated unit a change is recorded, not applied: a host process may not raise its own
// priority, and the simulation must not lower it.
#pragma once

#include <vector>

namespace plat {

// The process's current nice value.
int GetPriority();
// Sets the nice value (-20 highest); false with errno set when the change is refused.
bool SetPriority(int priority);

namespace sim {
// Every value SetPriority was asked for in this process, in order (tests look at it).
std::vector<int> PriorityHistory();
void ClearPriorityHistory();
// Makes the following SetPriority calls fail with EACCES (tests of the refusal path).
void SetPriorityRefused(bool refused);
}  // namespace sim

}  // namespace plat
