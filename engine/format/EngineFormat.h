// What the window and the command line see of the engine's format layer: the bytes of files: scans,
// chunks, levels, sample formats, containers. They include this header, never the layer's other
// ones.
#pragma once

#include "ContainerTable.h"
#include "FlacContainer.h"
#include "FloatLevels.h"
#include "IxmlChunk.h"
#include "LevelColumns.h"
#include "LevelScan.h"
#include "MemberDataNotes.h"
#include "SampleConversion.h"
#include "TrackNameText.h"
