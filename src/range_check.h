// How the generator refuses a number outside the range it is defined on.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Throws std::out_of_range "no <what> <value>" unless first <= value <= last.
inline void check_range(std::string_view what, int value, int first, int last) {
  if (value < first || value > last)
    throw std::out_of_range("no " + std::string(what) + " " + std::to_string(value));
}
