#include "generator/modules.h"

#include "runtime/stream.h"
#include "system/event.h"

namespace kestrel {

void StartModules() {
    // Modules join here in dependency order as they are built.
    StartStreamModule();
    StartEventModule();
}

void RunSheetGenerator() {}

}  // namespace kestrel
