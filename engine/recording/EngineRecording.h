// What the window and the command line see of the engine's recording layer: loading a task, its
// chain, its start, its outputs. They include this header, never the layer's other ones.
#pragma once

#include "ChainGaps.h"
#include "ChainMemberPath.h"
#include "OutputList.h"
#include "OutputNames.h"
#include "OutputSamples.h"
#include "OutputSet.h"
#include "RecordingChain.h"
#include "RecordingStart.h"
#include "TaskLoading.h"
