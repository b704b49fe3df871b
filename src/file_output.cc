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
#include <string>
#include <utility>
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
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void write_all(int fd, std::string_view contents, const std::string& path) {
  const char* data = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path, "cannot write", errno);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

// The text of the symbolic link `link`, met while following `path`.
std::string link_text(const std::string& path, const std::string& link) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = readlink(link.c_str(), text.data(), text.size());
    if (n < 0) fail(path, "cannot read the symbolic link " + link, errno);
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// The name at the end of the chain of symbolic links that starts at `path`:
// where the file is, or is to be created. Anything that stops the walk
// short is left for the creation of the temporary file to report.
std::string end_of_links(const std::string& path) {
  constexpr int kMaxLinks = 40;  // as many as the kernel follows
  std::string name = path;
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    if (links == kMaxLinks)
      fail(path, "too many levels of symbolic links (a loop, or more than " +
                     std::to_string(kMaxLinks) + ")");
    // A relative link is relative to its own directory; `/` keeps an absolute one whole.
    name = (std::filesystem::path(name).parent_path() / link_text(path, name)).string();
  }
}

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

// Removes the temporary file unless the rename has taken it over. Failures
// are told in terms of `path`, the name the caller gave.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& path, const std::string& beside) {
    std::vector<char> pattern(beside.begin(), beside.end());
    const std::string_view suffix = ".tmpXXXXXX";
    pattern.insert(pattern.end(), suffix.begin(), suffix.end());
    pattern.push_back('\0');
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) {
      const int error = errno;
      const std::string directory = directory_of(beside);
      struct stat st;
      // /proc, for one, exists and answers ENOENT to any new name.
      if (error == ENOENT && stat(directory.c_str(), &st) != 0)
        fail(path, "directory " + directory + " does not exist");
      if (error == ENOTDIR) fail(path, directory + " is not a directory");
      fail(path, "cannot create a file in directory " + directory, error);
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

// `file` is `path` with its symbolic links followed: a regular file, or no
// file yet.
void replace_file(const std::string& path, const std::string& file, std::string_view contents) {
  TemporaryFile tmp(path, file);
  // mkstemp makes the file private; the unit is an ordinary build output.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(tmp.fd(), 0666 & ~mask) != 0) fail(path, "cannot write", errno);
  write_all(tmp.fd(), contents, path);
  if (tmp.close_now() != 0) fail(path, "cannot write", errno);
  if (rename(tmp.name().c_str(), file.c_str()) != 0) fail(path, "cannot replace", errno);
  tmp.release();
}

void write_through(const std::string& path, std::string_view contents) {
  // No O_CREAT: should the node have gone meanwhile, no file takes its place.
  Fd out(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (out.get() < 0) fail(path, "cannot open for writing", errno);
  write_all(out.get(), contents, path);
  if (close(out.release()) != 0) fail(path, "cannot write", errno);
}

}  // namespace

void update_output_file(const std::string& path, std::string_view contents) {
  if (path.empty()) throw std::runtime_error("empty output file name");
  // stat follows links that name no file, such as /dev/stdout ->
  // /proc/self/fd/1 -> pipe:[N], to what they stand for.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) fail(path, "is a directory");
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      write_through(path, contents);
      return;
    }
    if (S_ISSOCK(st.st_mode)) fail(path, "cannot write to a socket");
    if (S_ISBLK(st.st_mode)) fail(path, "cannot write to a block device");
    if (!S_ISREG(st.st_mode)) fail(path, "cannot write to a file of this type");
  }
  if (path.back() == '/') fail(path, "names a directory, not a file");
  const std::string file = end_of_links(path);
  if (!holds_exactly(file, contents)) replace_file(path, file, contents);
}
