#include "generator/modules.h"

namespace kestrel {

void StartModules() {
    // Modules join here in dependency order as they are built.
}

void RunSheetGenerator() {}

}  // namespace kestrel
