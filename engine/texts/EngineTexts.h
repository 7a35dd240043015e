// What the window and the command line see of the engine's texts layer: every sentence the front
// ends show. They include this header, never the layer's other ones.
#pragma once

#include "ConversionText.h"
#include "FailureText.h"
#include "RecordingNotes.h"
#include "TaskTexts.h"
