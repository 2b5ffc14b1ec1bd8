#pragma once

// The cores this process may run on: those of its CPU affinity (a batch scheduler or taskset
// may give it fewer than the machine has), at least one.
int UsableCores();
