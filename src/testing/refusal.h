// Test-only: what a call says when it refuses a number outside its range.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

// The message of the std::out_of_range that `call` throws; empty if it returns.
inline std::string out_of_range_message(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::out_of_range& e) {
    return e.what();
  }
  return "";
}
