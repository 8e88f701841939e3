// The configuration manager's flash-sector class. Its sector-map operations join this file.
#include "child/kx9/config/kx9flash.h"
