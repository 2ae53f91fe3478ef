#include "generator/modules.h"

#include "generator/export.h"
#include "generator/run.h"
#include "graphics/gl_graphics.h"
#include "graphics/gl_vela2d.h"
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
    StartGLVela2DModule();
    StartEventQueueModule();
    StartPngModule();
}

int RunSheetGenerator() {
    StartModules();
    if (!PrepareRun()) return ExitCannotPaint;
    const RunValues& run = CurrentRunValues();
    int32_t failedFiles = 0;
    do {
        const Ref<TPixmap> sheet = PaintSheet();
        failedFiles = ExportSheet(sheet, run.rescaleMode, run.outputName);
        // Drawn in whatever colour the last galaxy left; never part of the saved files.
        DrawText("Finished : Press any key to Quit", 4, static_cast<float>(run.sheetHeight - 14));
        Flip(-1);
        WaitForKeyPress();
    } while (IsKeyDown(82));  // R held when the wait ended: paint again into the same window and files
    return failedFiles > 0 ? ExitExportFailed : 0;
}

}  // namespace kestrel
