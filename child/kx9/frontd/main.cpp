#include "child/kx9/frontd/frontd.h"

int main(int argc, char** argv) { return frontd::Main(argc, argv); }
