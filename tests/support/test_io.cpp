/*
 * Sends standard output and error to /dev/null while a QuietOutput lives, and runs programs as
 * child processes. QuietOutput keeps copies of descriptors 1 and 2 and puts them back when it
 * ends. RunTool waits for the program and collects its combined output through a pipe, while
 * StartArgv leaves the program running and returns its pid.
 */
#include "quiet_output.h"
#include "run_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <sstream>
#include <vector>

namespace kx9test {

QuietOutput::QuietOutput()
{
    // Text already buffered is flushed first, so it still reaches the real output instead of
    // /dev/null.
    std::fflush(stdout);
    std::fflush(stderr);
    _out = dup(1);
    _err = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
    // Standard error is unbuffered: code that traces a line per value would make a system call
    // per line. While nothing is shown, it is buffered like standard output.
    std::setvbuf(stderr, _errBuffer, _IOFBF, sizeof _errBuffer);
}

QuietOutput::~QuietOutput()
{
    // Text buffered while quiet is flushed into /dev/null before the descriptors return, and
    // stderr goes back to unbuffered before the buffer member is destroyed.
    std::fflush(stdout);
    std::fflush(stderr);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    dup2(_out, 1);
    dup2(_err, 2);
    close(_out);
    close(_err);
}

ToolResult RunTool(const std::string& program, const std::string& args)
{
    std::vector<std::string> words;
    std::istringstream in(args);
    // Splits at any run of blanks with no quoting, so "  -a   b " gives {"-a", "b"}.
    for (std::string w; in >> w;)
        words.push_back(w);
    return RunTool(program, words);
}

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    ToolResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    // Flushing before fork keeps the child from printing the parent's pending text a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execvp(argv[0], argv.data());  // a bare name (curl, wrk) is looked up on PATH
        _exit(127);
    }
    // The parent's write end must close, or read never sees end of file.
    close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, size_t(n));
    close(fds[0]);
    result.assign(result.output);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return result;
}

pid_t StartArgv(const std::vector<std::string>& words, const std::string& outFile, const std::string& errFile)
{
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // When both names are the same file, one descriptor is shared so the two streams do not
        // overwrite each other.
        const int err = errFile == outFile ? out : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out, 1);
        dup2(err, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The child is not waited for here.
    return pid;
}

}  // namespace kx9test
