// Test-only: one int of each class that the unit's input decomposition tells
// apart, with the byte des3_enc takes from it: bytes, values above 255,
// negatives, and the 128 most negative values, which read as 255.
#pragma once

#include <climits>

struct ArgumentClass {
  int value;
  unsigned int byte;
};

inline constexpr ArgumentClass kArgumentClasses[] = {
    {0, 0},         {1, 1},  {128, 128}, {255, 255},         {256, 255},           {300, 255},
    {INT_MAX, 255}, {-1, 0}, {-128, 0},  {INT_MIN + 128, 0}, {INT_MIN + 127, 255}, {INT_MIN, 255},
};
