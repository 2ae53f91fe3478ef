/*
 * Converts error text on demand and throws errors that carry a message.
 */
#include "runtime/errors.h"

namespace kestrel {

String Object::ToString() const { return String(); }

const char* TCoreException::what() const noexcept {
    try {
        // Stored in the member so the returned pointer outlives this call.
        what_ = ToString().ToCharBuffer();
    } catch (...) {
        return "runtime error";
    }
    return what_.c_str();
}

void RaiseRuntimeError(const String& message) { throw TRuntimeException(message); }

}  // namespace kestrel
