// File and folder choosers on Windows: none yet. The system's own dialogs
// (the common item dialog) would belong here; until then every request
// answers as a cancelled chooser does, with the empty string, which callers
// already handle.
#include "system/desktop_chooser.h"

namespace kestrel {

String ChooseFile(const String&, const String&, bool, const String&) { return String(); }

String ChooseDirectory(const String&, const String&) { return String(); }

}  // namespace kestrel
