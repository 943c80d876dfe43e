#pragma once
// Numbers for the text writers through std::to_chars, and floats at the export's
// precision through a formatter of their own: the characters the standard facet's
// printf gives, in a fraction of the time, which a large mesh's .osg and .osgt files
// spend mostly on their floats.
#include <locale>

// Room for any text writeFloatPrecision9 writes ("-1.17549435e-38") and the bytes it
// writes past that text on the way.
inline constexpr int kFloatPrecision9Room = 24;

// printf's "%.9g" of value, the form that gives every float back exactly: the same
// characters as std::to_chars of the value as a double in the general form at
// precision 9, in less than half its time. Writes at out (kFloatPrecision9Room
// characters, those past the text left undefined) and returns the text's end.
char* writeFloatPrecision9(char* out, float value);

// base with its floating-point formatting replaced by one that writes the same
// characters faster; whatever it cannot write exactly alike it leaves to
// std::num_put.
std::locale withFastNumbers(const std::locale& base);
