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

[[noreturn]] void RaiseRuntimeError(const String& message);

}  // namespace kestrel
