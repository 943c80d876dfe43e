#pragma once
// Numbers for the text writers through std::to_chars: the characters the standard
// facet's printf gives, in a fraction of the time, which a large mesh's .osgt file
// spends mostly on its floats.
#include <locale>

// base with its floating-point formatting replaced by one that writes the same
// characters faster; whatever it cannot write exactly alike it leaves to
// std::num_put.
std::locale withFastNumbers(const std::locale& base);
