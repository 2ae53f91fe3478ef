/*
 * Starts child processes with posix_spawn, either run to their end with both outputs collected
 * through pipes, or left running with their outputs sent to files. The two ways share the builders
 * of the argument and environment arrays and the decoding of the wait status. For a child left
 * running, the pid in StartedProcess tells whether it still has to be reaped: it turns to -1 once
 * that is done, so later calls leave a pid alone that the system may have given to another
 * process.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

// The array only borrows the strings' memory, so program and args must outlive it and stay
// unchanged until the spawn. The closing null marks its end.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// The parent's environment with extraEnv's "NAME=value" entries replacing or adding to it.
std::vector<char*> Environment(const std::vector<std::string>& extraEnv) {
    // The comparison includes the '=', so "DISPLAY=:5" replaces "DISPLAY=:0" but leaves
    // "DISPLAY_X=1" alone. An extra entry without '=' replaces nothing.
    auto overridden = [&](const char* entry) {
        for (const auto& e : extraEnv) {
            const size_t nameEnd = e.find('=');
            if (nameEnd != std::string::npos && std::strncmp(entry, e.c_str(), nameEnd + 1) == 0) return true;
        }
        return false;
    };
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        if (!overridden(*e)) envp.push_back(*e);
    }
    for (const auto& e : extraEnv) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    return envp;
}

// A death by a signal is told apart from an exit with the status a shell
// would show for it (128 + N), which the tool's own fault handler uses.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
// An exit with status 139 gives exit code 139 and signal 0; a death by signal 11 gives -1 and 11.
int SignalOf(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::vector<std::string>& extraEnv) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // The actions run in the child before the program is loaded, so a relative program path with a
    // slash is resolved from cwd.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    auto argv = ArgumentVector(program, args);
    auto envp = Environment(extraEnv);

    pid_t pid;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its copies of the write ends, or the reads below would never see the
    // end of the output.
    close(out[1]);
    close(err[1]);
    // posix_spawn returns the error number itself, so the message is made from rc and not from
    // errno.
    if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));

    ProcessResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        // Both pipes are watched at once. Reading one to its end first could hang, with the child
        // blocked on the other, full pipe.
        poll(fds, 2, -1);
        for (int i = 0; i < 2; ++i) {
            // A hang-up may come without POLLIN, and the read then returns 0 and closes the pipe.
            // poll skips a negative descriptor, which is how a finished pipe drops out.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Reaped only after both pipes have ended, so a grandchild that inherited them can prolong the
    // run.
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = ExitCodeOf(status);
    result.signal = SignalOf(status);
    return result;
}

StartedProcess StartProcess(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const std::vector<std::string>& extraEnv,
                            const std::string& outFile, const std::string& errFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const int outputFlags = O_WRONLY | O_CREAT | O_TRUNC;
    // Each opening truncates the file and has its own write position, so the two outputs need
    // different files.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.empty() ? "/dev/null" : outFile.c_str(), outputFlags, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.empty() ? "/dev/null" : errFile.c_str(), outputFlags, 0644);
    // Added after the openings, so relative output paths start from the parent's directory and not
    // from cwd.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    auto argv = ArgumentVector(program, args);
    auto envp = Environment(extraEnv);
    StartedProcess process;
    pid_t pid;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    process.pid = pid;
    return process;
}

// Also false for a child never started or already reaped; exitCode is then left as it was. Time is
// counted in sleeps of 10 ms: a timeout of 25 checks at 0, 10, 20 and 30 and then gives up, and a
// timeout of 0 checks once.
bool WaitProcess(StartedProcess& process, int timeoutMs, int& exitCode) {
    if (process.pid <= 0) return false;
    for (int waited = 0;; waited += 10) {
        int status = 0;
        const pid_t done = waitpid(process.pid, &status, WNOHANG);
        if (done == process.pid) {
            exitCode = ExitCodeOf(status);
            process.signal = SignalOf(status);
            process.pid = -1;
            return true;
        }
        if (done < 0 || waited >= timeoutMs) return false;
        usleep(10000);
    }
}

void StopProcess(StartedProcess& process) {
    if (process.pid <= 0) return;
    int exitCode = 0;
    kill(process.pid, SIGTERM);
    if (WaitProcess(process, 2000, exitCode)) return;
    // SIGKILL cannot be caught or ignored, so the wait that follows needs no time limit. On this
    // path process.signal is not set.
    kill(process.pid, SIGKILL);
    int status = 0;
    waitpid(process.pid, &status, 0);
    process.pid = -1;
}
