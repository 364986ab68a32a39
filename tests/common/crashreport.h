#pragma once
// A test process that dies of a fault outside QtTest's own handler (a QML runner never installs it,
// and nothing has it before the tests start) leaves no line behind. This prints the signal and the
// stack on standard error first; the process still dies of the signal, so its parent sees the same.

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

namespace testkit {

namespace detail {

inline void reportAndDie(int sig)
{
    char text[] = "fatal signal NN; the stack:\n";
    text[13] = char('0' + sig / 10 % 10);
    text[14] = char('0' + sig % 10);
    (void)!write(STDERR_FILENO, text, sizeof text - 1);
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    // The handler was reset on entry: the signal, blocked until the return, then ends the process.
    raise(sig);
}

}

inline void reportFatalSignals()
{
    // The unwinder is loaded on the first call, which must not happen inside the handler.
    void* warm[1];
    backtrace(warm, 1);
    struct sigaction action = {};
    action.sa_handler = detail::reportAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(sig, &action, nullptr);
}

}
