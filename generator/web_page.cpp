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
#include <string>

#include "generator/settings.h"
#include "generator/zip_archive.h"
#include "runtime/platform.h"

namespace fs = std::filesystem;

// [{"keys": ["Sheet Width", "Screen Width"], "default": "512", "values": "pixels, ..."}, ...]
extern "C" EMSCRIPTEN_KEEPALIVE const char* kgs_settings_table() {
    static const std::string json = [] {
        nlohmann::json table = nlohmann::json::array();
        for (const kestrel::SettingInfo& info : kestrel::SettingTable()) {
            nlohmann::json keys = nlohmann::json::array();
            for (const char* key : info.keys) keys.push_back(key);
            table.push_back({{"keys", keys}, {"default", info.defaultValue}, {"values", info.values}});
        }
        return table.dump();
    }();
    return json.c_str();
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
