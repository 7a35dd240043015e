// Ctrl+C (and the like) during a run: the handler only notes the request; the run loop stops the
// job between two steps, the way the dialog's Stop does, so partial outputs get deleted.
#pragma once

// Installs the handlers for SIGINT, SIGTERM and SIGHUP and ignores SIGPIPE and SIGXFSZ, so that a
// closed pipe or the file size limit make a write fail (POSIX); or handles the console control
// events (Windows). Call once, before the run.
void InstallStopHandlers();

// True once a stop was requested.
bool StopRequested();

// The exit status for a stopped run: 128 + the signal number (130 for Ctrl+C).
int StopExitStatus();

// Tells a waiting console-close handler (Windows) that the partial outputs are gone.
void ConfirmStopped();
