// What the window and the command line see of the engine's io layer: the file layer, long paths,
// temporary names and platform text. They include this header, never the layer's other ones.
#pragma once

#include "CodePageText.h"
#include "FileAccess.h"
#include "LongPaths.h"
#include "TemporaryNames.h"
