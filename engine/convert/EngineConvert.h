// What the window and the command line see of the engine's convert layer: the conversion: the job's
// steps, the block runner, headers, final names. They include this header, never the layer's other
// ones.
#pragma once

#include "BlockRunner.h"
#include "ConversionJob.h"
