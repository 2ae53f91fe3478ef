// emscripten's C library declares sigaltstack but does not provide it, which
// runtime/posix_platform.cpp's fault handler asks for. WebAssembly has no
// processor faults to handle on a stack of their own (a trap ends the program
// with the engine's report), so the request is refused, as on a system
// without alternate signal stacks; the handler does not depend on it.
#include <cerrno>
#include <csignal>

extern "C" int sigaltstack(const stack_t*, stack_t*) {
    errno = ENOSYS;
    return -1;
}
