// The command line: galaxy-sheet [OPTIONS] [SETTING=VALUE ...]. Help and
// version texts, the settings file and output directory named on it, and
// settings that win over the file. Paths on it are taken from the directory
// the tool was started in, before the tool moves into its own directory.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrel {

// What the command line asks for besides the settings file's usual place.
struct CommandLine {
    std::string settingsFile;              // absolute; empty: settings.ini beside the executable
    std::string outputDirectory;           // absolute; empty: beside the executable
    std::vector<std::string> settings;     // "SETTING=VALUE", in the order given
};

// The help text: usage, options, and every setting with its keys and default.
std::string HelpText();

// Parses the arguments after the program name and makes relative paths
// absolute from the current directory. Help and version go to standard
// output and end with exit code 0; a usage error ends with ExitUsage after one
// line on standard error naming it. The exit code is returned then, else the
// command line.
struct ParsedCommandLine {
    std::optional<int> exitCode;
    CommandLine line;
};
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The whole command line, read before the program starts: parses it, checks
// that a named settings file can be read (else ExitNoSettingsFile) and makes
// the output directory (else ExitNoOutputDirectory), each failure one line on
// standard error with its reason; then hands the file, the directory and the
// settings to the run. Returns an exit code when the program ends here.
std::optional<int> TakeCommandLine(int argc, char** argv);

}  // namespace kestrel
