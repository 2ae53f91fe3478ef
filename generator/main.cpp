// galaxy-sheet: paints a sheet of galaxy sprites and saves it as PNG files.
#include "generator/modules.h"
#include "runtime/app.h"

namespace {
int generatorExitCode = 0;
}

int main(int argc, char** argv) {
    const int code = kestrel::RunApplication(argc, argv, kestrel::StartModules,
                                             [] { generatorExitCode = kestrel::RunSheetGenerator(); });
    return code != 0 ? code : generatorExitCode;
}
