#pragma once

#include <string>
#include <string_view>

// Makes what `path` names receive `contents`. The kernel resolves `path`
// once, under its own rules for links; what it resolved is then treated by
// what it is:
// - missing: created through a temporary file in its directory, renamed into
//   place, so readers never see part of it. The mode is 0666 less the umask.
// - a regular file, named directly or through ordinary symbolic links: left
//   as it is, modification time included, if it holds exactly `contents`, so
//   that nothing built from it looks out of date; otherwise replaced as
//   above, beside the file itself, so links stay links.
// - one of the process's own descriptors (/dev/stdout, /dev/fd/N,
//   /proc/self/fd/N, or a link to one): written into that descriptor, as
//   printing to it would, at its offset or appending. Never renamed over.
// - a character device or a FIFO: written straight through, without reading
//   it first, since reading would consume its data or block.
// - a dangling link, a regular file reached through another process's /proc
//   link, a directory, socket or block device, or a path the kernel does not
//   resolve: refused, nothing touched.
// Throws std::runtime_error with a one-line reason in terms of `path`.
//
// A failed write or rename removes the temporary file, but a signal that
// kills the process mid-write can leave it behind. There is no fsync before
// the rename: the file is a build output, and after a crash the build runs
// the generator again.
void update_output_file(const std::string& path, std::string_view contents);
