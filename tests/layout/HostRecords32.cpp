// Compiled for a 32-bit target only: the static_asserts in the header check every host offset,
// and the callback types must take the host's calling convention there.
#include "svg/HostRecords.h"
