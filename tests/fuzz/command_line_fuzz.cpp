// Feeds arbitrary bytes to the command line's parser as arguments (split at
// zero bytes). It may answer with an exit code, never crash; a line it takes
// hands on only SETTING=VALUE arguments and absolute paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "generator/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back() += static_cast<char>(data[i]);
        }
    }
    const kestrel::ParsedCommandLine parsed = kestrel::ParseCommandLine(arguments);
    if (parsed.exitCode) return 0;
    for (const std::string& setting : parsed.line.settings) {
        if (setting.find('=') == std::string::npos) __builtin_trap();
    }
    for (const std::string* path : {&parsed.line.settingsFile, &parsed.line.outputDirectory}) {
        if (!path->empty() && path->front() != '/') __builtin_trap();
    }
    return 0;
}
