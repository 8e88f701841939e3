/*
 * Runs the children of a power-cut sweep through a helper process. The constructor forks the
 * helper once and joins it to the test process with two pipes. Run sends a cut point down one pipe
 * and reads the child's exit code back up the other. The helper's Serve loop forks a fresh child
 * from its own memory for each cut point and waits for it. The destructor closes the request pipe,
 * which ends that loop, and then reaps the helper.
 */
#include "tests/support/cut_forker.h"

#include "platform/files.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

namespace kx9test {
namespace {

bool ReadAll(int fd, void* data, size_t n)
{
    // A single read may return fewer bytes, so this loops until all n arrive. EINTR is retried;
    // end of file (0) or any other error returns false.
    for (size_t done = 0; done < n;) {
        const ssize_t r = read(fd, static_cast<char*>(data) + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += size_t(r);
    }
    return true;
}

// The forker's loop: a cut point in, the exit code of its child out, until the test process closes
// its end.
void Serve(const std::function<int(uint64_t)>& child, int in, int out)
{
    uint64_t j = 0;
    while (ReadAll(in, &j, sizeof j)) {
        const pid_t pid = fork();
        // _exit keeps the child out of the helper's loop and skips the copied process's
        // destructors and exit handlers.
        if (pid == 0)
            _exit(child(j));
        int status = 0;
        while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A failed fork answers -1, and a signal answers 128 plus its number, so SIGKILL (9) gives
        // 137.
        const int code = pid < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (!plat::WriteAll(out, &code, sizeof code))
            return;
    }
}

}  // namespace

CutForker::CutForker(std::function<int(uint64_t)> child)
{
    int toForker[2], fromForker[2];
    if (pipe(toForker) != 0)
        return;
    if (pipe(fromForker) != 0) {
        close(toForker[0]);
        close(toForker[1]);
        return;
    }
    _pid = fork();
    if (_pid < 0) {
        for (int fd : {toForker[0], toForker[1], fromForker[0], fromForker[1]})
            close(fd);
        return;
    }
    if (_pid == 0) {
        close(toForker[1]);
        close(fromForker[0]);
        Serve(child, toForker[0], fromForker[1]);
        _exit(0);
    }
    close(toForker[0]);
    close(fromForker[1]);
    _to = toForker[1];
    _from = fromForker[0];
}

CutForker::~CutForker()
{
    if (_to >= 0)
        close(_to);  // the forker's read ends, and it leaves
    if (_from >= 0)
        close(_from);
    if (_pid > 0)
        waitpid(_pid, nullptr, 0);
}

int CutForker::Run(uint64_t j)
{
    int code = -1;
    // -1 also covers a helper that never started, so callers cannot tell it from a failed fork.
    if (_pid <= 0 || !plat::WriteAll(_to, &j, sizeof j) || !ReadAll(_from, &code, sizeof code))
        return -1;
    return code;
}

}  // namespace kx9test
