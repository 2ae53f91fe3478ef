#include "generator/modules.h"

#include "graphics/gl_graphics.h"
#include "graphics/graphics.h"
#include "graphics/image_font.h"
#include "graphics/vela2d.h"
#include "images/pixmap.h"
#include "images/png.h"
#include "runtime/console.h"
#include "runtime/filesystem.h"
#include "runtime/stream.h"
#include "system/event.h"
#include "system/event_queue.h"
#include "system/polled_input.h"
#include "system/system_driver.h"

namespace kestrel {

void StartModules() {
    // Modules join here in dependency order as they are built.
    StartStreamModule();
    StartConsoleModule();
    StartFileSystemModule();
    StartPixmapModule();
    StartEventModule();
    StartSystemModule();
    StartPolledInputModule();
    StartGraphicsModule();
    StartVela2DModule();
    StartImageFontModule();
    StartGLGraphicsModule();
    StartEventQueueModule();
    StartPngModule();
}

void RunSheetGenerator() {}

}  // namespace kestrel
