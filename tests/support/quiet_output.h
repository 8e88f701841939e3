// Standard output and error go to /dev/null while the object lives: for tests and benchmarks
// whose code under test prints a line per value (every configuration load does).
#pragma once

namespace kx9test {

class QuietOutput {
public:
    QuietOutput();
    ~QuietOutput();
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int _out;
    int _err;
    char _errBuffer[65536];
};

}  // namespace kx9test
