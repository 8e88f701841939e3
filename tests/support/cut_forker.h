#pragma once
// Forks the children of a power-cut sweep. A sweep checks and restores the flash between cut
// points in the test process; the forker is itself forked once, as a step's flash work is about to
// start, holds the program's memory as it stands then, and forks each cut point's child from
// there. The test process so forks once per step rather than once per cut point. (After a fork
// every page of the forking process faults on its next write, which is costly on virtual machines,
// and the test process writes many pages per check.)
#include <sys/types.h>
#include <cstdint>
#include <functional>

namespace kx9test {

class CutForker {
public:
    // child(j) runs in a fresh child for cut point j (it arms the fault and does the work) and
    // returns that child's exit code.
    explicit CutForker(std::function<int(uint64_t)> child);
    ~CutForker();
    CutForker(const CutForker&) = delete;
    CutForker& operator=(const CutForker&) = delete;

    // The child's exit code (128 + the signal when a signal ended it), or -1 when the forker is
    // gone.
    int Run(uint64_t j);

private:
    pid_t _pid = -1;
    int _to = -1;
    int _from = -1;
};

}  // namespace kx9test
