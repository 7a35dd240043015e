// What the window and the command line see of the engine's records layer: the task table, the job's
// record, a task's request and result. They include this header, never the layer's other ones.
#pragma once

#include "InputReadObserver.h"
#include "OutputWriteObserver.h"
#include "TaskRequest.h"
#include "TaskResult.h"
#include "TaskTable.h"
