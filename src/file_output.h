#pragma once

#include <string>
#include <string_view>

// Makes what `path` names receive `contents`, by what it is:
// - missing, or a regular file: a file that already holds exactly `contents`
//   is left as it is, modification time included, so that nothing built from
//   it looks out of date. Otherwise the text goes to a temporary file beside
//   it, which is then renamed over it: readers see either the old contents or
//   all of the new. The new file's mode is 0666 less the umask.
// - a symbolic link, or a chain of them: what it finally leads to is treated
//   by this list, and the links stay links. For a file, the temporary file
//   goes beside the file, not the link, so the rename stays on one file
//   system; a dangling link gets the file it names created, as a shell
//   redirection does.
// - a character device or a FIFO: written straight through, without a
//   temporary file and without reading it first, since reading would consume
//   its data or block.
// - anything else: refused.
// Throws std::runtime_error with a one-line reason in terms of `path`.
//
// A failed write or rename removes the temporary file, but a signal that
// kills the process mid-write can leave it behind. There is no fsync before
// the rename: the file is a build output, and after a crash the build runs
// the generator again.
void update_output_file(const std::string& path, std::string_view contents);
