#pragma once
// A strtok-like splitter that lets one tokenization start while another is in progress and
// resume it afterwards. The current position and a stack of saved positions are per thread.
//
//   MyStrtok(text, delims)       saves the current position, then tokenizes `text` (in place)
//   MyStrtok(nullptr, delims)    continues from the current position
//   MyStrtok(nullptr, nullptr)   restores the saved position and returns null
char* MyStrtok(char* text, const char* delimiters);
// Empties the stack of saved positions without releasing it.
void MyStrtokReset();
// Releases the stack of saved positions.
void MyStrtokFree();
