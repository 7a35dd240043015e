#include "StopRequest.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Lock-free atomics may be touched from a signal handler and from the console handler's thread.
std::atomic<int> g_stopSignal{0};
std::atomic<bool> g_stopped{false};

#ifdef _WIN32

// Runs in a thread of its own. Ctrl+C and Ctrl+Break return at once; closing the console ends the
// process when the handler returns, so it waits (less than the 5 s Windows grants) until the run
// loop has deleted the partial outputs.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    g_stopSignal.store(SIGINT);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        return TRUE;
    }
    for (int waited = 0; waited < 4000 && !g_stopped.load(); waited += 20) {
        Sleep(20);
    }
    return TRUE;
}

#else

void OnSignal(int signalNumber) { g_stopSignal.store(signalNumber); }

#endif

}  // namespace

void InstallStopHandlers() {
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signalNumber, &action, nullptr);
    }
    // A closed pipe on stderr ("| head") must not kill the run halfway: the write just fails.
    signal(SIGPIPE, SIG_IGN);
    // Past the file size limit (ulimit -f) the write fails with EFBIG instead of the signal
    // killing the process: an ordinary write error, whose clean-up deletes the partial outputs.
    signal(SIGXFSZ, SIG_IGN);
#endif
}

bool StopRequested() { return g_stopSignal.load() != 0; }

int StopExitStatus() {
    int signalNumber = g_stopSignal.load();
    return 128 + (signalNumber != 0 ? signalNumber : SIGINT);
}

void ConfirmStopped() { g_stopped.store(true); }
