#pragma once

#include <string>
#include <string_view>

// Writes `contents` to `path` through a temporary file beside it and a rename,
// so `path` holds either its old contents or all of the new. Throws
// std::runtime_error with a one-line reason; the temporary file never stays.
void write_file_atomically(const std::string& path, std::string_view contents);
