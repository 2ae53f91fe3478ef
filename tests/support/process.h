// Runs a program as a child process and collects what it printed.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;   // the exit status; -1 when a signal ended the process
    int signal = 0;      // the signal that ended it; 0 when it exited
    std::string out;
    std::string err;
};

// Runs program with args in directory cwd (empty: the current one), with no standard input.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = "", const std::vector<std::string>& extraEnv = {});

// A child process that runs while the test goes on. Standard input is /dev/null;
// standard output and error go to the files named (empty: /dev/null).
struct StartedProcess {
    int pid = -1;
    int signal = 0;   // once WaitProcess has seen it end: as in ProcessResult
};
StartedProcess StartProcess(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd = "", const std::vector<std::string>& extraEnv = {},
                            const std::string& outFile = "", const std::string& errFile = "");
// Waits up to timeoutMs for the child to end. True, with its exit code (as in
// ProcessResult, with process.signal set), when it ended; false when it is
// still running.
bool WaitProcess(StartedProcess& process, int timeoutMs, int& exitCode);
// Ends the child if it still runs (SIGTERM, then SIGKILL after a grace period) and reaps it.
void StopProcess(StartedProcess& process);
