// Whole-process runs for the benchmark: what the user waits for, from start to exit.
#pragma once

#include <string>
#include <vector>

struct ProcessRun {
    double seconds = 0;     // wall time from the start of the process to its end
    double peakRssMiB = 0;  // its largest resident set
    bool ok = false;        // it ran and exited with status 0
};

// Runs `argv` (argv[0] found through PATH) with standard output and error sent to /dev/null.
ProcessRun RunProcess(const std::vector<std::string>& argv);
