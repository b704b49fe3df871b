#pragma once

#include <string>
#include <string_view>

// Makes the file `path` hold `contents`. A file that already holds exactly
// that is left as it is, modification time included, so that nothing built
// from it looks out of date. Otherwise the text goes to a temporary file
// beside `path`, which is then renamed over it: `path` holds either its old
// contents or all of the new. Returns whether the file was written. Throws
// std::runtime_error with a one-line reason in terms of `path`; the temporary
// file never stays.
bool update_file_atomically(const std::string& path, std::string_view contents);
