// monit ACTION SERVICE: the process monitor. The run log keeps its argv; it does nothing else.
#include "standin.h"

namespace plat::standin {

int RunMonit(const Call&) { return 0; }

}  // namespace plat::standin
