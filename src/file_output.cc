#include "file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

// Removes the temporary file unless the rename has taken it over.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) : name_(target + ".tmpXXXXXX") {
    std::vector<char> pattern(name_.begin(), name_.end());
    pattern.push_back('\0');
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) fail("cannot create a file beside", target, errno);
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

void write_file_atomically(const std::string& path, std::string_view contents) {
  TemporaryFile tmp(path);
  // mkstemp makes the file private; the unit is an ordinary build output.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(tmp.fd(), 0666 & ~mask) != 0) fail("cannot set the mode of", tmp.name(), errno);

  const char* data = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const ssize_t n = write(tmp.fd(), data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", path, errno);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (tmp.close_now() != 0) fail("cannot write", path, errno);
  if (rename(tmp.name().c_str(), path.c_str()) != 0) fail("cannot replace", path, errno);
  tmp.release();
}
