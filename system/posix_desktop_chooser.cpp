/*
 * Shows file and folder dialogs by running a desktop helper program, zenity or else kdialog, and
 * reading the chosen path from its standard output. ChooseFile and ChooseDirectory prepare an
 * argument list for each helper, Choose picks the one installed, and RunForPath starts it and
 * blocks until it exits. An empty string stands for no helper, a failed start and a cancelled
 * dialog alike.
 */
#include "system/desktop_chooser.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/errors.h"

extern char** environ;

namespace kestrel {

namespace {

using Arguments = std::vector<std::string>;

// The full path of an executable named name on PATH, or empty.
std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    // The <= lets the last entry through: "a:b" gives "a" at 0 and "b" at 2, then begin becomes 4
    // and the loop ends. An empty PATH yields one empty entry and so finds nothing.
    while (begin <= dirs.size()) {
        size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(begin, end - begin);
        // An empty entry is the working directory, which is never searched here.
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        begin = end + 1;
    }
    return std::string();
}

// Runs program with arguments and returns the path it prints, or the empty
// string unless it exits with code 0. Standard error is discarded.
String RunForPath(const std::string& program, const Arguments& arguments) {
    int pipeEnds[2];
    // Close-on-exec keeps the child from inheriting either pipe end; the copy that dup2 makes on
    // its standard output stays open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return String();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    // The pointers refer to strings owned by arguments, which outlives the spawn; the list has to
    // end with a null pointer.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go, or the read loop below would never see end of file.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return String();
    }

    std::string output;
    char buffer[4096];
    // Output is drained before waitpid, since a child blocked on a full pipe would never exit. A
    // read interrupted by a signal is retried.
    for (;;) {
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0) output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(pipeEnds[0]);

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return String();
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return PlatformText(output.c_str());
}

// "png,bmp" or "*.png;*.bmp" -> "*.png *.bmp".
std::string FilterPatterns(const String& extensions) {
    std::string patterns;
    std::string word;
    // The added comma flushes the last word.
    const std::string text = extensions.ToUtf8Buffer() + ",";
    for (char c : text) {
        if (c == ',' || c == ';' || c == ' ') {
            // Leading stars and dots go, so "png", ".png" and "*.png" all become "*.png"; a word
            // made only of them, such as "*.*", adds no pattern.
            size_t start = 0;
            while (start < word.size() && (word[start] == '*' || word[start] == '.')) ++start;
            if (start < word.size()) patterns += (patterns.empty() ? "*." : " *.") + word.substr(start);
            word.clear();
        } else {
            word += c;
        }
    }
    return patterns;
}

// A path given as its own argument must not be read as an option.
std::string PathArgument(const String& path) {
    const std::string text = path.ToUtf8Buffer();
    // kdialog takes the start path by position with the filter after it, so an empty path still
    // needs a placeholder.
    if (text.empty()) return ".";
    return text[0] == '-' ? "./" + text : text;
}

// The helper is chosen by presence alone: a cancelled zenity dialog isn't followed by kdialog.
String Choose(const Arguments& zenity, const Arguments& kdialog) {
    std::string program = FindOnPath("zenity");
    if (!program.empty()) return RunForPath(program, zenity);
    program = FindOnPath("kdialog");
    if (!program.empty()) return RunForPath(program, kdialog);
    return String();
}

}  // namespace

String ChooseFile(const String& title, const String& extensions, bool save, const String& initial) {
    const std::string patterns = FilterPatterns(extensions);

    Arguments zenity = {"zenity", "--file-selection", "--title=" + title.ToUtf8Buffer()};
    if (save) {
        zenity.push_back("--save");
        zenity.push_back("--confirm-overwrite");
    }
    if (!initial.IsEmpty()) zenity.push_back("--filename=" + initial.ToUtf8Buffer());
    if (!patterns.empty()) zenity.push_back("--file-filter=" + patterns);

    Arguments kdialog = {"kdialog", "--title", title.ToUtf8Buffer(), save ? "--getsavefilename" : "--getopenfilename",
                         PathArgument(initial)};
    if (!patterns.empty()) kdialog.push_back(patterns);

    return Choose(zenity, kdialog);
}

String ChooseDirectory(const String& title, const String& initial) {
    Arguments zenity = {"zenity", "--file-selection", "--directory", "--title=" + title.ToUtf8Buffer()};
    // zenity opens a folder given with a trailing "/" rather than selecting it.
    if (!initial.IsEmpty()) zenity.push_back("--filename=" + initial.ToUtf8Buffer() + "/");
    const Arguments kdialog = {"kdialog", "--title", title.ToUtf8Buffer(), "--getexistingdirectory",
                               PathArgument(initial)};
    return Choose(zenity, kdialog);
}

}  // namespace kestrel
