// galaxy-sheet: paints a sheet of galaxy sprites and saves it as PNG files.
#include "generator/command_line.h"
#include "generator/sheet_generator.h"
#include "runtime/app.h"

int main(int argc, char** argv) {
    kestrel::Utf8Arguments arguments(argc, argv);
    // Before the tool moves into its own directory, so that relative paths keep their meaning.
    if (const std::optional<int> exitCode = kestrel::TakeCommandLine(arguments.argc(), arguments.argv())) {
        return *exitCode;
    }
    return kestrel::RunApplication(arguments.argc(), arguments.argv(), kestrel::StartModules, kestrel::RunSheetGenerator);
}
