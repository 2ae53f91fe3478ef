#include "generator/modules.h"

#include "system/event.h"

namespace kestrel {

void StartModules() {
    // Modules join here in dependency order as they are built.
    StartEventModule();
}

void RunSheetGenerator() {}

}  // namespace kestrel
