// The callbacks the flex scanner of the tokenizer benchmark reports its
// tokens through (TextTokenizerBench.l), and its entry point.
#pragma once

#include <cstddef>

// A token of grammar item Item, Length bytes long.
void TtbItem(int Item, int Length);
// A run of blanks and tabs.
void TtbSpace(int Length);
// One character no item matched.
void TtbOther(int Length);
// The end of a line.
void TtbLineEnd();
// Scans Size bytes at Data, which are followed by two zero bytes that the
// scanner may use (flex's buffer protocol).
void TtbScan(char* Data, std::size_t Size);
