// Runs a program as a child process and collects what it printed.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;   // the exit status, or 128 + signal when killed by one
    std::string out;
    std::string err;
};

// Runs program with args in directory cwd (empty: the current one), with no standard input.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = "", const std::vector<std::string>& extraEnv = {});
