#include "TaskFixtures.h"

int RunBatch(TaskTable& table, int count, int maxSteps) {
    StartConversion(table, count);
    int steps = 0;
    while (steps < maxSteps) {
        ++steps;
        if (RunConversionStep(table) == JOB_COMPLETE) {
            break;
        }
    }
    return steps;
}
