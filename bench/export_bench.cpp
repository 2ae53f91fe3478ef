// Writing a file safely (a temporary beside the target, flushed to disk and
// renamed over it): a 100 KB file, about the size of a default sheet's PNG,
// written over the same name again and again in a folder under
// KGS_BENCH_DIR (default: the working directory), so that the figure is the
// file system's, not the encoder's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "generator/export.h"

namespace kestrel {
namespace {

void BM_ReplaceA100KBFile(benchmark::State& state) {
    const char* where = std::getenv("KGS_BENCH_DIR");
    const std::filesystem::path dir = std::filesystem::path(where ? where : ".") / "kgs-export-bench";
    std::filesystem::create_directories(dir);
    const std::string bytes(100 * 1024, 'x');
    const String name = String::FromUtf8Buffer((dir / "Out.png").string().c_str());
    for (auto _ : state) {
        if (!WriteTextFileSafely(bytes, name).IsEmpty()) state.SkipWithError("the file could not be written");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReplaceA100KBFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestrel
