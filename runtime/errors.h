// The runtime-error classes. "Raising" an error is throwing one of these; the
// program entry catches whatever nobody else handled and ends the process
// with its text (see runtime/app.h).
#pragma once

#include <exception>
#include <string>

#include "runtime/object.h"
#include "runtime/string.h"

namespace kestrel {

class TCoreException : public Object, public std::exception {
public:
    // The 8-bit form of ToString(), for std::exception users such as test runners.
    const char* what() const noexcept override;

private:
    mutable std::string what_;
};

class TNullObjectException : public TCoreException {
public:
    String ToString() const override { return "Attempt to access field or method of Null object"; }
};

class TNullMethodException : public TCoreException {
public:
    String ToString() const override { return "Attempt to call abstract method"; }
};

class TNullFunctionException : public TCoreException {
public:
    String ToString() const override { return "Attempt to call uninitialized function pointer"; }
};

class TArrayBoundsException : public TCoreException {
public:
    String ToString() const override { return "Attempt to index array element beyond array length"; }
};

class TOutOfDataException : public TCoreException {
public:
    String ToString() const override { return "Attempt to read beyond end of data"; }
};

class TRuntimeException : public TCoreException {
public:
    explicit TRuntimeException(String message) : error(std::move(message)) {}
    String ToString() const override { return error; }

    String error;
};

// The texts of the runtime errors raised across the libraries, in one place
// for the code that raises them and the tests that expect them.
namespace ErrorText {
inline constexpr const char* StreamNotReadable = "Stream is not readable";
inline constexpr const char* StreamNotWriteable = "Stream is not writeable";
inline constexpr const char* UnableToReadObject = "Unable to read object";
inline constexpr const char* UnableToWriteObject = "Unable to write object";
inline constexpr const char* OutOfUcs2Range = "Unicode character out of UCS-2 range";
inline constexpr const char* PixmapTooLarge = "Pixmap too large";
inline constexpr const char* OutOfMemoryForPixmap = "Out of memory for pixmap";
inline constexpr const char* TooManyHookIds = "Too many hook ids";
inline constexpr const char* NoTextureSize = "Unable to calculate tex size";
inline constexpr const char* BuiltInFontMissing = "Built-in font data kestrelfont.bin is missing";
inline constexpr const char* DisplayModeFailed = "GLGraphicsDriver failed to set display mode";
}  // namespace ErrorText

[[noreturn]] void RaiseRuntimeError(const String& message);

}  // namespace kestrel
