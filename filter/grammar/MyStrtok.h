#pragma once
// A strtok-like splitter that lets one tokenization start while another is in progress and
// resume it afterwards. The current position and a stack of saved positions are per thread.
//
//   MyStrtok(text, delims)       saves the current position, then tokenizes `text` (in place)
//   MyStrtok(nullptr, delims)    continues from the current position
//   MyStrtok(nullptr, nullptr)   restores the saved position and returns null
char* MyStrtok(char* text, const char* delimiters);
// Empties the stack of saved positions without releasing it, and forgets a failed start.
void MyStrtokReset();
// True when a tokenization could not start because the stack of saved positions could not grow
// (out of memory); that call returned null. Cleared by MyStrtokReset and MyStrtokFree.
bool MyStrtokFailed();
// Releases the stack of saved positions.
void MyStrtokFree();
