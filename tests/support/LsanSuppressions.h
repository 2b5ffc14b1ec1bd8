#pragma once
// fontconfig keeps a few hundred bytes of its configuration alive for the life of the process;
// LeakSanitizer would report them in every program that measures or draws text. The hook must be
// defined in the executable, so each test main and fuzz replay main includes this header once.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
