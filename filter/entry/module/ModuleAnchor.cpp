// The filter module is linked from the entry-point library as a whole; this file gives the
// shared library target a source of its own.
