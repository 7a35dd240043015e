// The RIFF/RF64 WAVE container of floating-point outputs: an 18-byte fmt chunk of format tag 3
// (IEEE float, cbSize 0) and a fact chunk with the frame count; 94 header bytes. In the RF64 form
// the frame count is ds64's and the fact chunk says 0xFFFFFFFF.
#pragma once

#include "OutputContainer.h"

extern const OutputContainer FLOAT_WAVE_CONTAINER;
