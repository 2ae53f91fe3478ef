// What the web page asks of the program besides running it: the settings
// table, from which it builds its form as the help text is built from it, and
// one zip archive of the files a run wrote. The page calls these on an
// instance of its own that never runs the tool.
#include <emscripten.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "generator/palette_file.h"
#include "generator/settings.h"
#include "generator/zip_archive.h"
#include "runtime/platform.h"

namespace fs = std::filesystem;

namespace {

// Each style's word among the Styles choices, by the style's number.
std::map<int32_t, std::string> StyleWords() {
    std::map<int32_t, std::string> words;
    for (const char* word : kestrel::ChoicesOf(kestrel::Setting::Styles).words) {
        kestrel::String why;
        const auto styles = kestrel::ParseStyles(kestrel::String::FromUtf8Buffer(word), why);
        if (styles && styles->size() == 1) words[styles->front()] = word;
    }
    return words;
}

// The choices of Styles that name several styles ("classic"), each with the
// words of its styles, as the tool reads them: the page ticks their boxes
// together and writes the group's word for them.
nlohmann::json StyleGroups() {
    const std::map<int32_t, std::string> wordOf = StyleWords();
    nlohmann::json groups = nlohmann::json::array();
    for (const char* word : kestrel::ChoicesOf(kestrel::Setting::Styles).words) {
        kestrel::String why;
        const auto styles = kestrel::ParseStyles(kestrel::String::FromUtf8Buffer(word), why);
        if (!styles || styles->size() < 2) continue;
        nlohmann::json members = nlohmann::json::array();
        for (const int32_t style : *styles) {
            if (const auto found = wordOf.find(style); found != wordOf.end()) members.push_back(found->second);
        }
        groups.push_back({{"word", word}, {"members", members}});
    }
    return groups;
}

}  // namespace

// [{"keys": ["Sheet Width", "Screen Width"], "default": "512", "values": "pixels, ...",
//   "kind": "number", "least": 1, "most": 2147483647, "choices": ["pale", ...], "several": true,
//   "groups": [{"word": "classic", "members": ["pale", ...]}, ...]}, ...]
extern "C" EMSCRIPTEN_KEEPALIVE const char* kgs_settings_table() {
    static const std::string json = [] {
        nlohmann::json table = nlohmann::json::array();
        for (const kestrel::SettingInfo& info : kestrel::SettingTable()) {
            nlohmann::json keys = nlohmann::json::array();
            for (const char* key : info.keys) keys.push_back(key);
            const kestrel::SettingChoices choices = kestrel::ChoicesOf(info.setting);
            static const char* const kinds[] = {"number", "switch", "choice", "list", "text"};
            nlohmann::json entry = {{"keys", keys},           {"default", info.defaultValue},
                                    {"values", info.values},  {"kind", kinds[static_cast<int>(info.kind)]},
                                    {"choices", choices.words}, {"several", choices.several}};
            if (info.kind == kestrel::SettingKind::Number) {
                entry["least"] = info.least;
                entry["most"] = info.most;
            }
            if (info.setting == kestrel::Setting::Styles) entry["groups"] = StyleGroups();
            table.push_back(entry);
        }
        return table.dump();
    }();
    return json.c_str();
}

// The Hues setting's range as "low high" (high up to low + 360), or "" when
// the text is none, so that the page shows what the tool will paint.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kgs_hue_range(const char* text) {
    static std::string result;
    kestrel::String why;
    const auto range = *text ? kestrel::ParseHues(kestrel::String::FromUtf8Buffer(text), why) : std::nullopt;
    result = range ? std::to_string(range->first) + " " + std::to_string(range->second) : std::string();
    return result.c_str();
}

// The words of the styles a Styles text names, in the order of their
// numbers ("pale, Sa, irregular"), or "" when the tool would refuse it, so
// that the page's boxes show what the tool will paint.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kgs_style_words(const char* text) {
    static const std::map<int32_t, std::string> wordOf = StyleWords();
    static std::string result;
    kestrel::String why;
    const auto styles = kestrel::ParseStyles(kestrel::String::FromUtf8Buffer(text), why);
    result.clear();
    for (const int32_t style : styles.value_or(std::vector<int32_t>{})) {
        if (const auto found = wordOf.find(style); found != wordOf.end()) {
            result += (result.empty() ? "" : ", ") + found->second;
        }
    }
    return result.c_str();
}

// The colours of the palette file at path (put into the in-memory file
// system by the page) as the Palette setting's inline list, "#1a1c2c, ...",
// so that a link carries them; "error: " and the reason when it is no palette.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kgs_palette_file(const char* path) {
    static std::string result;
    kestrel::String why;
    const auto colours = kestrel::ReadPaletteFile(kestrel::String::FromUtf8Buffer(path), why);
    if (!colours) {
        result = "error: " + why.ToUtf8Buffer();
        return result.c_str();
    }
    result.clear();
    for (const kestrel::PackedColor colour : *colours) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%06x", colour & 0xFFFFFFu);
        result += (result.empty() ? "" : ", ") + std::string(hex);
    }
    return result.c_str();
}

// Every regular file of the folder, by name, into one archive; 0 when it is
// written, -1 with the reason on standard error otherwise.
extern "C" EMSCRIPTEN_KEEPALIVE int kgs_zip_folder(const char* folder, const char* archive) {
    try {
        std::vector<kestrel::ArchiveFile> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files.push_back({entry.path().filename().string(),
                             std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
        }
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        std::tm now{};
        kestrel::platform::LocalTime(std::time(nullptr), now);
        const std::string bytes = kestrel::ZipArchive(files, now);
        std::ofstream out(archive, std::ios::binary);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush()) {
            throw std::runtime_error(std::string("cannot write ") + archive);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "The zip archive was not made: %s\n", error.what());
        return -1;
    }
}
