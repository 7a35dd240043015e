// The exit statuses of tolvane-cli; a stop adds 128 to its signal's number (130 for Ctrl+C).
#pragma once

constexpr int EXIT_ALL_DONE = 0;
constexpr int EXIT_FAILED_TASK = 1;  // a task failed or was refused; above it: stopped
constexpr int EXIT_USAGE = 2;        // bad usage or a refused input: nothing was converted
