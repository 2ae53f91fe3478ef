// File and folder choosers of the desktop: zenity, else kdialog, found on PATH
// and run as a child process with an argument vector (never through a shell),
// so titles and paths reach the chooser as plain arguments. Blocks until the
// chooser closes. Used by the SDL system driver's RequestFile and RequestDir.
#pragma once

#include "runtime/string.h"

namespace kestrel {

// The chosen path, or the empty string when the chooser was cancelled, failed,
// or neither chooser is installed. Extensions: "png,bmp" (also "*.png;*.bmp").
String ChooseFile(const String& title, const String& extensions, bool save, const String& initial);
String ChooseDirectory(const String& title, const String& initial);

}  // namespace kestrel
