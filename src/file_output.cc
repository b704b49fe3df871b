#include "file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw std::runtime_error(path + ": " + what);
}

[[noreturn]] void fail(const std::string& path, const std::string& what, int error) {
  fail(path, what + ": " + std::strerror(error));
}

// The directory a new file at `path` would go into, as the user would name it.
std::string directory_of(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }

 private:
  int fd_;
};

// Whether `path` is a regular file holding exactly `contents`. Anything that
// cannot be read counts as different: it is replaced, or the replacing fails.
bool holds_exactly(const std::string& path, std::string_view contents) {
  // O_NONBLOCK: a FIFO at `path` must not block the open.
  const Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) != contents.size())
    return false;
  char buffer[1 << 16];
  std::size_t offset = 0;
  while (offset < contents.size()) {
    const ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || static_cast<std::size_t>(n) > contents.size() - offset) return false;
    if (contents.compare(offset, static_cast<std::size_t>(n), buffer,
                         static_cast<std::size_t>(n)) != 0)
      return false;
    offset += static_cast<std::size_t>(n);
  }
  char extra;
  return read(file.get(), &extra, 1) == 0;  // the file has not grown since fstat
}

// Removes the temporary file unless the rename has taken it over.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    std::vector<char> pattern(target.begin(), target.end());
    const std::string_view suffix = ".tmpXXXXXX";
    pattern.insert(pattern.end(), suffix.begin(), suffix.end());
    pattern.push_back('\0');
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) {
      const int error = errno;
      const std::string directory = directory_of(target);
      if (error == ENOENT) fail(target, "directory " + directory + " does not exist");
      if (error == ENOTDIR) fail(target, directory + " is not a directory");
      fail(target, "cannot create a file in directory " + directory, error);
    }
    name_ = pattern.data();
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlink(name_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  int close_now() {
    const int rc = close(fd_);
    fd_ = -1;
    return rc;
  }
  void release() { name_.clear(); }

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace

bool update_file_atomically(const std::string& path, std::string_view contents) {
  if (path.empty()) throw std::runtime_error("empty output file name");
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) fail(path, "is a directory");
  if (path.back() == '/') fail(path, "names a directory, not a file");
  if (holds_exactly(path, contents)) return false;

  TemporaryFile tmp(path);
  // mkstemp makes the file private; the unit is an ordinary build output.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(tmp.fd(), 0666 & ~mask) != 0) fail(path, "cannot write", errno);

  const char* data = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const ssize_t n = write(tmp.fd(), data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path, "cannot write", errno);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (tmp.close_now() != 0) fail(path, "cannot write", errno);
  if (rename(tmp.name().c_str(), path.c_str()) != 0) fail(path, "cannot replace", errno);
  tmp.release();
  return true;
}
