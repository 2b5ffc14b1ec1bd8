// Compiled for a 32-bit target only: the static_asserts in the header check the bitmap record.
#include "ImagingKernel.h"
