// reboot.sh ARG: the unit's restart script. portald starts it after a firmware or bitfile burn
// ("2"); the run log records the call, and the simulated unit does not restart.
#include "standin.h"

namespace plat::standin {

int RunReboot(const Call&) { return 0; }

}  // namespace plat::standin
