/*
 * Turns the program's arguments into a settings file, an output directory and setting overrides,
 * or into an exit code. ParseCommandLine checks the text and makes the paths absolute without
 * opening or creating anything; TakeCommandLine then tries the file, makes the directory and
 * passes the values on. An exit code that is present, even 0, means the program should end, and an
 * empty one means the run goes on.
 */
#include "generator/command_line.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "generator/sheet_generator.h"
#include "generator/settings.h"
#include "runtime/platform.h"
#include "runtime/string.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "galaxy-sheet";

// Several words per line, indented, broken at spaces before the column limit.
std::string Wrapped(const std::string& text, size_t indent, size_t width = 79) {
    // Words are packed greedily, and the 1 added in the test is the space before the word. At
    // width 79, a line of 75 characters still takes a word of 3 but sends one of 4 to the next
    // line. A word too long for any line is not split but gets a line of its own.
    std::string out, line(indent, ' ');
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (line.size() > indent && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.assign(indent, ' ');
        }
        line += (line.size() > indent ? " " : "") + word;
        start = end + 1;
    }
    return out + line + "\n";
}

std::string SettingsHelp() {
    std::string text =
        "Settings:\n" +
        Wrapped("Given as SETTING=VALUE arguments, or as \"key = value\" lines in the settings file; keys ignore "
                "case and spaces, and the command line wins over the file. Each setting with its keys, the kind of "
                "value it takes and its default:",
                2);
    // The list comes from the same table that describes the settings, so an entry added there
    // shows up in the help without a change here.
    for (const SettingInfo& info : SettingTable()) {
        std::string keys;
        for (const char* key : info.keys) keys += (keys.empty() ? "" : ", ") + std::string(key);
        text += "  " + keys + " (" + KindText(info) + "; default: " + info.defaultValue + ")\n" +
                Wrapped(info.values, 6);
    }
    text += "\nFiles:\n" +
            Wrapped("Without -c, settings.ini beside the executable is read if it is there; without -o, the files "
                    "are written beside the executable. Relative paths are taken from the directory the tool is "
                    "started in.",
                    2);
    return text;
}

// The options and their targets, shared by parsing and the help text.
struct Parser {
    CLI::App app{"Paints sheets of procedurally generated galaxy sprites and saves them as PNG files.", kProgram};
    // The options registered in the constructor write straight into these fields by reference, so
    // a Parser has to stay in place from construction until parsing is done.
    CommandLine line;

    Parser() {
        app.set_help_flag("-h,--help", "Print this help and exit");
        app.set_version_flag("--version", std::string(kProgram) + " " + KGS_VERSION, "Print the version and exit");
        app.add_option("-c,--settings", line.settingsFile, "Read FILE instead of settings.ini beside the executable")
            ->type_name("FILE");
        app.add_option("-o,--output-dir", line.outputDirectory, "Write every file into DIR, made if missing")
            ->type_name("DIR");
        // Having no leading dash, this name makes the option positional: it collects the arguments
        // that belong to no other option, however many there are.
        app.add_option("SETTING=VALUE", line.settings, "A setting (see Settings below); it wins over the file")
            ->type_name("");
        app.footer(SettingsHelp());
        app.get_formatter()->label("Positionals", "Arguments");
    }
};

int UsageError(const std::string& what) {
    std::string line = what;
    // Messages from the parser may span lines; joining them keeps each error on a single line.
    for (char& c : line) c = c == '\n' ? ' ' : c;
    std::fprintf(stderr, "%s: %s; see %s --help\n", kProgram, line.c_str(), kProgram);
    return ExitUsage;
}

int Failure(int exitCode, const std::string& what, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, what.c_str(), reason.c_str());
    return exitCode;
}

// The arguments are UTF-8, but a path made from a plain string is read in the
// system's code page, which is not UTF-8 everywhere.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// With "/" between components, as every path the tool prints and passes on.
std::string Utf8Of(const fs::path& path) {
    const std::u8string utf8 = path.generic_u8string();
    return std::string(utf8.begin(), utf8.end());
}

// Why the file cannot be read as a settings file; empty when it can.
std::string WhyUnreadable(const std::string& path) {
    std::FILE* file = platform::OpenFile(path, "rb");
    // errno is read at once, before another library call can overwrite it.
    if (!file) return errno == EISDIR ? "it is a directory" : platform::ErrorText(errno);
    std::fclose(file);
    return std::string();
}

// Why the directory is not there and cannot be made; empty when it is there now.
std::string WhyNoDirectory(const std::string& path) {
    std::error_code error;
    fs::create_directories(PathOf(path), error);
    // What is there afterwards decides, not the error code: a directory that already existed
    // counts as success. The fallback text covers a path that is no directory although no error
    // was set.
    if (fs::is_directory(PathOf(path))) return std::string();
    return error ? error.message() : std::string("it is not a directory");
}

}  // namespace

std::string HelpText() { return Parser().app.help(); }

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    Parser parser;
    // CLI11 reports a request for help or the version by throwing, and both types derive from
    // ParseError. Their handlers must stay ahead of the general one, or --help would end as a
    // usage error.
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        parser.app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::fputs(parser.app.help().c_str(), stdout);
        return {0, {}};
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return {0, {}};
    } catch (const CLI::ParseError& error) {
        return {UsageError(error.what()), {}};
    }
    CommandLine& line = parser.line;
    for (const char* option : {"--settings", "--output-dir"}) {
        // An empty path given on purpose, as in -o "", has to be caught here, because the code
        // further on takes an empty string to mean that the option was not given.
        if (parser.app.count(option) > 0 && parser.app.get_option(option)->as<std::string>().empty()) {
            return {UsageError(std::string(option) + ": the path is empty"), {}};
        }
    }
    for (const std::string& setting : line.settings) {
        const String text = PlatformText(setting.c_str());
        // The form is checked before the name, so SettingKey is only asked about text that
        // contains "=". Values are not examined here, and the first bad setting ends the parse.
        if (PositionOf(text, "=", 1) == 0) return {UsageError(setting + ": not of the form SETTING=VALUE"), {}};
        if (!IsSettingKey(SettingKey(text))) return {UsageError(setting + ": no setting has that name"), {}};
    }
    for (std::string* path : {&line.settingsFile, &line.outputDirectory}) {
        if (path->empty()) continue;
        // Fixing the path now keeps its meaning if the working directory changes later. Started in
        // /home/work, "out/../sheets/" becomes /home/work/sheets/ and then loses its last slash
        // below; the root "/" has no relative part and stays as it is.
        fs::path absolute = fs::absolute(PathOf(*path)).lexically_normal();
        // "dir/" and "dir/." name dir: no empty last part to join file names to.
        if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
        *path = Utf8Of(absolute);
    }
    return {std::nullopt, line};
}

std::optional<int> TakeCommandLine(int argc, char** argv) {
    // Skips the program name, and with an argc of 0 leaves an empty range instead of one that
    // starts past its end.
    const ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
    // This tests whether a code is present, not whether it is nonzero, so the 0 from --help also
    // ends here.
    if (parsed.exitCode) return parsed.exitCode;
    const CommandLine& line = parsed.line;
    if (!line.settingsFile.empty()) {
        // The settings file is tried before the output directory is made, so a run refused for its
        // settings file leaves no new directory behind.
        if (const std::string why = WhyUnreadable(line.settingsFile); !why.empty()) {
            return Failure(ExitNoSettingsFile, "cannot read the settings file " + line.settingsFile, why);
        }
        UseSettingsFile(PlatformText(line.settingsFile.c_str()));
    }
    if (!line.outputDirectory.empty()) {
        if (const std::string why = WhyNoDirectory(line.outputDirectory); !why.empty()) {
            // By now the settings file may already have been handed over, so a caller has to stop
            // on this code and not carry on with half the command line applied.
            return Failure(ExitNoOutputDirectory, "cannot make the output directory " + line.outputDirectory, why);
        }
        UseOutputDirectory(PlatformText(line.outputDirectory.c_str()));
    }
    std::vector<String> settings;
    for (const std::string& setting : line.settings) settings.push_back(PlatformText(setting.c_str()));
    UseSettingOverrides(settings);
    return std::nullopt;
}

}  // namespace kestrel
