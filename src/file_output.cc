#include "file_output.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw std::runtime_error(path + ": " + what);
}

[[noreturn]] void fail(const std::string& path, const std::string& what, int error) {
  fail(path, what + ": " + std::strerror(error));
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&&) = delete;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The directory that holds the entry `name`, as the user would write it.
std::string directory_of(const std::string& name) {
  const std::string parent = std::filesystem::path(name).parent_path().string();
  return parent.empty() ? "." : parent;
}

std::string last_component(const std::string& name) {
  return std::filesystem::path(name).filename().string();
}

Fd open_directory(const std::string& name) {
  return Fd(open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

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

// The text of the symbolic link that `link` (opened with O_PATH | O_NOFOLLOW)
// is, met while following `path`.
std::string link_text(const std::string& path, int link) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(link, "", text.data(), text.size());
    if (n < 0) fail(path, "cannot read a symbolic link on the way", errno);
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// A name in a directory held open, so that what is done there does not
// depend on the path being looked up again.
struct DirectoryEntry {
  Fd directory;
  std::string directory_name;  // for messages
  std::string name;
};

// Where the kernel's resolution of the output path ended up.
struct Location {
  enum class Kind {
    kEntry,          // a name in a directory
    kOwnDescriptor,  // /proc/self/fd/N: the descriptor N of this process
    kProcLink,       // any other link in /proc, which names no directory entry
  } kind;
  DirectoryEntry entry = {};
  int descriptor = -1;
};

// The number N if `link` is /proc/self/fd/N, under any name; else -1.
int own_descriptor_number(const std::string& link) {
  struct stat directory;
  const Fd opened = open_directory(directory_of(link));
  if (opened.get() < 0 || fstat(opened.get(), &directory) != 0) return -1;
  bool ours = false;
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    struct stat st;
    ours = ours || (stat(own, &st) == 0 && same_file(st, directory));
  }
  const std::string number = last_component(link);
  int fd = -1;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
  if (!ours || error != std::errc() || end != number.data() + number.size()) return -1;
  return fd;
}

// Finds which name, or which descriptor, the object `target` that the kernel
// resolved `path` to stands behind. The links are read only to tell where
// the kernel went: each step is checked against `target`, so a path that
// changes meanwhile is refused rather than followed somewhere else.
Location locate(const std::string& path, const struct stat& target) {
  constexpr int kMaxLinks = 40;  // as many as the kernel follows
  std::string name = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    const Fd step(open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (step.get() < 0 || fstat(step.get(), &st) != 0) break;
    if (!S_ISLNK(st.st_mode)) {
      if (!same_file(st, target)) break;
      const std::string directory_name = directory_of(name);
      DirectoryEntry entry{open_directory(directory_name), directory_name, last_component(name)};
      struct stat there;
      if (entry.directory.get() < 0 ||
          fstatat(entry.directory.get(), entry.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
          !same_file(there, target))
        break;
      return {Location::Kind::kEntry, std::move(entry)};
    }
    // Links in /proc lead to what a process holds open: a pipe, a deleted
    // file, a file shared with the shell. Their text is not a name to replace.
    struct statfs fs;
    if (fstatfs(step.get(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
      const int fd = own_descriptor_number(name);
      if (fd < 0) return {Location::Kind::kProcLink};
      struct stat held;
      if (fstat(fd, &held) != 0 || !same_file(held, target)) break;
      return {Location::Kind::kOwnDescriptor, {}, fd};
    }
    // A relative link is relative to its own directory; `/` keeps an absolute one whole.
    name = (std::filesystem::path(name).parent_path() / link_text(path, step.get())).string();
  }
  fail(path, "changed while it was being opened");
}

// Whether the regular file at `entry` is `target` and holds exactly
// `contents`. Anything that cannot be read counts as different: it is
// replaced, or the replacing fails.
bool holds_exactly(const DirectoryEntry& entry, const struct stat& target,
                   std::string_view contents) {
  const Fd file(openat(entry.directory.get(), entry.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !same_file(st, target) || static_cast<std::size_t>(st.st_size) != contents.size())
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

// A new, hidden file in a directory, removed unless the rename has taken it
// over. Its name has a fixed length, so any name the directory allows can
// be replaced. Failures are told in terms of `path`, the name the caller gave.
class TemporaryFile {
 public:
  TemporaryFile(const DirectoryEntry& beside, const std::string& path)
      : directory_(beside.directory.get()) {
    constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = ".des3gen-XXXXXX";
      for (char& c : name)
        if (c == 'X') c = kLetters[letter(random)];
      // The kernel applies the umask: the unit is an ordinary build output.
      fd_ = openat(directory_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        name_ = std::move(name);
        return;
      }
      if (errno != EEXIST) break;
    }
    const int error = errno;
    fail(path, "cannot create a file in directory " + beside.directory_name, error);
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlinkat(directory_, name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  int close_now() { return close(std::exchange(fd_, -1)); }
  void release() { name_.clear(); }

 private:
  int directory_;
  std::string name_;
  int fd_ = -1;
};

void replace_file(const DirectoryEntry& entry, const std::string& path, std::string_view contents) {
  TemporaryFile tmp(entry, path);
  write_all(tmp.fd(), contents, path);
  if (tmp.close_now() != 0) fail(path, "cannot write", errno);
  const int directory = entry.directory.get();
  if (renameat(directory, tmp.name().c_str(), directory, entry.name.c_str()) != 0)
    fail(path, "cannot replace", errno);
  tmp.release();
}

// `path` names nothing yet: the kernel answered `error`, ENOENT or ENOTDIR.
void create_file(const std::string& path, int error, std::string_view contents) {
  const std::string directory_name = directory_of(path);
  Fd directory = open_directory(directory_name);
  if (directory.get() < 0) {
    const int why = errno;
    if (why == ENOENT) fail(path, "directory " + directory_name + " does not exist");
    if (why == ENOTDIR) fail(path, directory_name + " is not a directory");
    fail(path, "cannot create a file in directory " + directory_name, why);
  }
  if (error != ENOENT) fail(path, std::strerror(error));
  replace_file({std::move(directory), directory_name, last_component(path)}, path, contents);
}

// Writes through the device or FIFO that `target` holds, opened anew through
// /proc, so that no name is looked up again.
void write_through(const std::string& path, const Fd& target, const struct stat& resolved,
                   std::string_view contents) {
  const std::string reopen = "/proc/self/fd/" + std::to_string(target.get());
  Fd out(open(reopen.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (out.get() < 0) fail(path, "cannot open for writing", errno);
  struct stat st;
  if (fstat(out.get(), &st) != 0 || !same_file(st, resolved) ||
      !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))
    fail(path, "changed while it was being opened");
  write_all(out.get(), contents, path);
  if (close(out.release()) != 0) fail(path, "cannot write", errno);
}

}  // namespace

void update_output_file(const std::string& path, std::string_view contents) {
  if (path.empty()) throw std::runtime_error("empty output file name");
  // O_PATH: the kernel follows the links under its own rules, and opens no
  // device and no FIFO, which could block or have effects of their own.
  const Fd target(open(path.c_str(), O_PATH | O_CLOEXEC));
  if (target.get() < 0) {
    const int error = errno;
    if (error != ENOENT && error != ENOTDIR) fail(path, std::strerror(error));
    if (path.back() == '/') fail(path, "names a directory, not a file");
    struct stat st;
    // Creating what a dangling link names would follow a link the kernel never checked.
    if (error == ENOENT && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      fail(path, "not writing through a dangling symbolic link");
    create_file(path, error, contents);
    return;
  }
  struct stat st;
  if (fstat(target.get(), &st) != 0) fail(path, "cannot examine", errno);
  if (S_ISDIR(st.st_mode)) fail(path, "is a directory");
  if (S_ISSOCK(st.st_mode)) fail(path, "cannot write to a socket");
  if (S_ISBLK(st.st_mode)) fail(path, "cannot write to a block device");
  const bool regular = S_ISREG(st.st_mode);
  if (!regular && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
    fail(path, "cannot write to a file of this type");

  const Location at = locate(path, st);
  switch (at.kind) {
    case Location::Kind::kOwnDescriptor: write_all(at.descriptor, contents, path); return;
    case Location::Kind::kProcLink:
      if (regular)
        fail(path, "leads through /proc to a file that is not one of des3gen's descriptors");
      write_through(path, target, st, contents);
      return;
    case Location::Kind::kEntry:
      if (!regular) {
        write_through(path, target, st, contents);
      } else if (!holds_exactly(at.entry, st, contents)) {
        replace_file(at.entry, path, contents);
      }
      return;
  }
}
