#pragma once
// Helpers shared by the Windows layer's sources; not part of its interface.
#include <cerrno>
#include <string>

#include "WinApi.h"

namespace winlayer {

// Sets the last error from an errno value.
void SetLastErrorFromErrno(int error);
// Copies `text` and a terminator into `buffer` when it fits: the Windows convention of returning
// the length written, or the size needed (terminator included) when `size` is too small.
DWORD CopyOut(const std::u16string& text, DWORD size, char16_t* buffer);

}  // namespace winlayer
