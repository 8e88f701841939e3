// The stand-in program: installed under the root prefix by the names of the programs the unit
// runs, it acts by the name it is run as (see standin.h).
#include "standin.h"

int main(int argc, char** argv) { return plat::standin::Main(argc, argv); }
