// Feeds arbitrary bytes to the settings reader as the contents of settings.ini (through
// a memory stream) and looks every run and batch setting up, as the run does.
#include <cstddef>
#include <cstdint>

#include "generator/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    if (size > 1 << 20) return 0;
    Ref<TStream> stream = TRamStream::Create(const_cast<uint8_t*>(data), static_cast<int>(size), 1, 0);
    ReadSettingsStream(stream);
    const RunSettings run = GetRunSettings();
    const BatchSettings batch = GetBatchSettings();
    if (SettingCount() < 0 || SettingCount() > MaxSettingPairs) __builtin_trap();
    // The halves of the whole input taken as one line.
    const String line = String::FromCharArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
    SettingKey(line);
    SettingValue(line);
    int32_t index = 0, state = 0;
    if (ParseCellSeed(line, index, state) && (index < 0 || state < 0)) __builtin_trap();
    (void)run;
    (void)batch;
    return 0;
}
