// galaxy-sheet: paints a sheet of galaxy sprites and saves it as PNG files.
#include "generator/modules.h"
#include "runtime/app.h"

int main(int argc, char** argv) {
    return kestrel::RunApplication(argc, argv, kestrel::StartModules, kestrel::RunSheetGenerator);
}
