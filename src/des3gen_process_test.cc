// des3gen as the build and a user run it: a command that writes its one file
// whole, or leaves it untouched when it already holds the unit, or fails with
// a line on stderr that says why and leaves the directory as it was; that
// follows links and writes devices and FIFOs as they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fd.h"
#include "process_runner.h"

namespace {

namespace fs = std::filesystem;

const std::string kGenerator = DES3GEN_PATH;

// Stands in for a full disk; far below the size of any unit the generator
// writes. SIGXFSZ stays at its default, as under a shell's ulimit -f, so the
// generator must ignore it itself to fail cleanly.
constexpr rlim_t kSmallFileLimit = 4096;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// What the entry at `path` itself is: "/" for a directory, the bytes of a
// regular file, the text of a link, the numbers of a device. Never opens a
// FIFO or a device, which could block or never end.
std::string describe(const fs::path& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "(gone)";
  switch (st.st_mode & S_IFMT) {
    case S_IFDIR: return "/";
    case S_IFREG: return read_file(path);
    case S_IFLNK: return "link to " + fs::read_symlink(path).string();
    case S_IFIFO: return "FIFO";
    case S_IFSOCK: return "socket";
    case S_IFCHR:
      return "character device " + std::to_string(major(st.st_rdev)) + "," +
             std::to_string(minor(st.st_rdev));
    default: return "other";
  }
}

// Every entry below `dir`, relative to it, as describe() gives it. Equal
// snapshots mean nothing was created, removed or changed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    entries[e.path().lexically_relative(dir).string()] = describe(e.path());
  return entries;
}

std::vector<std::string> names(const std::map<std::string, std::string>& entries) {
  std::vector<std::string> result;
  for (const auto& [name, contents] : entries) result.push_back(name);
  return result;
}

std::string octal(unsigned mode) {
  std::ostringstream s;
  s << std::oct << mode;
  return s.str();
}

// Compares large texts without printing them whole.
testing::AssertionResult same_bytes(const std::string& a, const std::string& b) {
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (ia == a.end() && ib == b.end()) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure()
                                     << "sizes " << a.size() << " and " << b.size()
                                     << ", first difference at byte " << (ia - a.begin());
  constexpr std::size_t kShort = 200;  // a short text is shown whole
  for (const std::string* text : {&a, &b})
    if (text->size() < kShort) failure << "; \"" << *text << '"';
  return failure;
}

// Compares snapshots, naming the first entry that differs.
testing::AssertionResult same_entries(const std::map<std::string, std::string>& a,
                                      const std::map<std::string, std::string>& b) {
  if (names(a) != names(b))
    return testing::AssertionFailure() << "entries " << testing::PrintToString(names(a)) << " and "
                                       << testing::PrintToString(names(b));
  for (const auto& [name, contents] : a) {
    testing::AssertionResult same = same_bytes(contents, b.at(name));
    if (!same) return testing::AssertionFailure() << name << ": " << same.message();
  }
  return testing::AssertionSuccess();
}

// One generator run from a scratch directory, for the tests below.
ProcessResult generate(const ScratchDir& dir, std::vector<std::string> args,
                       ProcessOptions options = {}) {
  options.args = std::move(args);
  options.cwd = dir.path();
  return run_process(kGenerator, options);
}

void expect_success(const ProcessResult& r) {
  EXPECT_TRUE(r.exited() && r.exit_code() == 0) << r.describe() << "; stderr: " << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// The text -h prints; a usage error prints it after its one line.
const std::string& usage() {
  static const std::string text = [] {
    ScratchDir dir;
    return generate(dir, {"--help"}).out;
  }();
  return text;
}

// The unit as a plain run writes it.
const std::string& reference_unit() {
  static const std::string text = [] {
    ScratchDir dir;
    expect_success(generate(dir, {"des3_enc.cpp"}));
    return read_file(dir.path() / "des3_enc.cpp");
  }();
  return text;
}

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Reads a FIFO from before the generator starts until it closes it, so the
// generator's open finds a reader and its writes never stall. finish()
// returns even if the generator never opened the FIFO.
class FifoReader {
 public:
  // O_NONBLOCK: a reader's open would otherwise wait for a writer.
  explicit FifoReader(const fs::path& fifo)
      : fifo_(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    check(fifo_.get() >= 0, "open " + fifo.string());
    check(pipe2(stop_, O_CLOEXEC) == 0, "pipe2");
    thread_ = std::thread([this] { read_until_closed(); });
  }
  ~FifoReader() {
    if (thread_.joinable()) finish();
    close(stop_[0]);
    close(stop_[1]);
  }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Call once the generator has ended.
  std::string finish() {
    (void)!write(stop_[1], "", 1);
    thread_.join();
    return std::move(data_);
  }

 private:
  void read_until_closed() {
    // Until a writer has come, the FIFO polls as nothing to read, while
    // read() would already say end-of-file.
    pollfd fds[2] = {{fifo_.get(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
    bool stopping = false;
    for (;;) {
      if (!stopping && poll(fds, 2, -1) < 0) continue;
      stopping = stopping || fds[1].revents != 0;
      char buffer[1 << 16];
      const ssize_t n = read(fifo_.get(), buffer, sizeof buffer);
      if (n > 0) {
        data_.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || stopping) {
        fifo_.reset();  // a writer still there fails rather than waits
        return;
      }
    }
  }

  Fd fifo_;
  int stop_[2] = {-1, -1};
  std::string data_;
  std::thread thread_;
};

TEST(Des3genUsage, HelpPrintsTheUsageAndWritesNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"-h"}, {"--help"}, {"--help", "des3_enc.cpp"}, {"des3_enc.cpp", "-h"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    ScratchDir dir;
    const ProcessResult r = generate(dir, args);
    EXPECT_TRUE(r.exited() && r.exit_code() == 0) << r.describe();
    EXPECT_EQ(r.out.rfind("usage: des3gen OUTPUT_FILE\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("des3_enc"), std::string::npos) << "says what it writes: " << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(Des3genFailure, LeavesTheDirectoryAsItWasAndSaysWhy) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // run from the scratch directory
    const char* existing_file;      // created beforehand, with kOldContents
    const char* existing_dir;       // created beforehand
    std::optional<rlim_t> file_size_limit;
    int exit_status;
    std::string message;       // the first line of stderr
    bool then_usage;           // and the usage after it
    bool stdout_full = false;  // standard output is /dev/full
  };
  const std::string kOldContents = "// an earlier unit\nint main() { return 0; }\n";
  const Case cases[] = {
      {"no arguments", {}, nullptr, nullptr, {}, 2, "expected one output file, got 0", true},
      {"two files",
       {"a.cpp", "b.cpp"},
       nullptr,
       nullptr,
       {},
       2,
       "expected one output file, got 2",
       true},
      {"three files",
       {"a.cpp", "b.cpp", "c.cpp"},
       nullptr,
       nullptr,
       {},
       2,
       "expected one output file, got 3",
       true},
      {"--version", {"--version"}, nullptr, nullptr, {}, 2, "unknown option --version", true},
      {"option before the file",
       {"-o", "des3_enc.cpp"},
       nullptr,
       nullptr,
       {},
       2,
       "unknown option -o",
       true},
      {"option after the file",
       {"des3_enc.cpp", "--force"},
       nullptr,
       nullptr,
       {},
       2,
       "unknown option --force",
       true},
      {"a lone dash", {"-"}, nullptr, nullptr, {}, 2, "unknown option -", true},
      {"empty name", {""}, nullptr, nullptr, {}, 2, "empty output file name", false},
      {"help, standard output full",
       {"--help"},
       nullptr,
       nullptr,
       {},
       1,
       "cannot write the usage: No space left on device",
       false,
       true},
      {"missing directory",
       {"nodir/out.cpp"},
       nullptr,
       nullptr,
       {},
       1,
       "nodir/out.cpp: directory nodir does not exist",
       false},
      {"parent is a regular file",
       {"unit/des3_enc.cpp"},
       "unit",
       nullptr,
       {},
       1,
       "unit/des3_enc.cpp: unit is not a directory",
       false},
      {"target is a directory",
       {"des3_enc.cpp"},
       nullptr,
       "des3_enc.cpp",
       {},
       1,
       "des3_enc.cpp: is a directory",
       false},
      {"target is the current directory",
       {"."},
       nullptr,
       nullptr,
       {},
       1,
       ".: is a directory",
       false},
      {"name ends in a slash",
       {"out.cpp/"},
       nullptr,
       nullptr,
       {},
       1,
       "out.cpp/: names a directory, not a file",
       false},
      {"disk full, new target",
       {"des3_enc.cpp"},
       nullptr,
       nullptr,
       kSmallFileLimit,
       1,
       "des3_enc.cpp: cannot write: File too large",
       false},
      {"disk full, existing unit",
       {"des3_enc.cpp"},
       "des3_enc.cpp",
       nullptr,
       kSmallFileLimit,
       1,
       "des3_enc.cpp: cannot write: File too large",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.existing_file) write_file(dir.path() / c.existing_file, kOldContents);
    if (c.existing_dir) fs::create_directory(dir.path() / c.existing_dir);
    const auto before = snapshot(dir.path());
    const Fd full(c.stdout_full ? open("/dev/full", O_WRONLY | O_CLOEXEC) : -1);
    ASSERT_EQ(c.stdout_full, full.get() >= 0) << std::strerror(errno);

    const ProcessResult r =
        generate(dir, c.args,
                 {.file_size_limit = c.file_size_limit,
                  .stdout_fd = c.stdout_full ? std::optional<int>(full.get()) : std::nullopt});

    ASSERT_TRUE(r.exited()) << r.describe() << "; stderr: " << r.err;
    EXPECT_EQ(r.exit_code(), c.exit_status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "des3gen: " + c.message + "\n" + (c.then_usage ? usage() : ""));
    const auto after = snapshot(dir.path());
    EXPECT_EQ(names(after), names(before));
    EXPECT_TRUE(after == before) << "a file changed";
  }
}

TEST(Des3genOutput, RunsWriteIdenticalBytes) {
  ScratchDir dir;
  // Two masks, neither the usual 022: the mode follows the mask, as for any
  // build output, and is not the private mode of a temporary file.
  expect_success(generate(dir, {"first.cpp"}, {.umask = 027}));
  expect_success(generate(dir, {"./-second.cpp"}, {.umask = 002}));  // a name that starts with '-'
  EXPECT_EQ(names(snapshot(dir.path())), (std::vector<std::string>{"-second.cpp", "first.cpp"}));

  const std::string first = read_file(dir.path() / "first.cpp");
  EXPECT_NE(first.find("des3_enc("), std::string::npos);
  EXPECT_NE(first.find("int main("), std::string::npos);
  EXPECT_TRUE(same_bytes(first, read_file(dir.path() / "-second.cpp")));
  const auto mode = [&](const char* name) {
    return octal(static_cast<unsigned>(fs::status(dir.path() / name).permissions()));
  };
  EXPECT_EQ(mode("first.cpp"), "640");
  EXPECT_EQ(mode("-second.cpp"), "664");
}

// The build recompiles the unit only when des3gen changes its text, so a run
// over a file that already holds it must leave the file untouched.
TEST(Des3genOutput, OnlyAChangedUnitIsReplaced) {
  const std::string& unit = reference_unit();
  ASSERT_GT(unit.size(), 1000u);

  std::string one_byte_changed = unit;
  one_byte_changed[unit.size() / 2] ^= 1;
  struct Case {
    const char* name;
    std::string contents;
    bool replaced;
  };
  const Case cases[] = {
      {"the same text", unit, false},
      {"one byte changed", one_byte_changed, true},
      {"one byte short", unit.substr(0, unit.size() - 1), true},
      {"one byte more", unit + "\n", true},
      {"empty", "", true},
  };
  // Far in the past, so that any write shows whatever the clock's resolution.
  const auto kOldTime = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path target = dir.path() / "des3_enc.cpp";
    write_file(target, c.contents);
    fs::last_write_time(target, kOldTime);
    struct stat before;
    ASSERT_EQ(stat(target.c_str(), &before), 0);

    expect_success(generate(dir, {"des3_enc.cpp"}));

    EXPECT_TRUE(same_bytes(read_file(target), unit));
    EXPECT_EQ(names(snapshot(dir.path())), std::vector<std::string>{"des3_enc.cpp"});
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(fs::last_write_time(target) != kOldTime, c.replaced);
    EXPECT_EQ(after.st_ino != before.st_ino, c.replaced) << "replaced by a rename, or kept";
  }
}

// Something a test makes in its scratch directory before a run.
struct Entry {
  enum Kind { kDirectory, kFile, kLink, kFifo, kSocket, kDeviceLike } kind;
  std::string name;  // relative to the scratch directory
  // A file's contents; a link's text, where "{dir}" stands for the scratch
  // directory; for kDeviceLike, the device whose numbers the node takes.
  std::string text = "";
};

void bind_socket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  if (name.size() >= sizeof address.sun_path) throw std::runtime_error("too long: " + name);
  name.copy(address.sun_path, name.size());
  const Fd socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  check(socket_fd.get() >= 0, "socket");
  // The node outlives the descriptor.
  const auto* generic = reinterpret_cast<const sockaddr*>(&address);
  check(bind(socket_fd.get(), generic, sizeof address) == 0, "bind " + name);
}

// Makes `e` in `dir`. Returns why it cannot, where making or opening device
// nodes is not permitted.
std::optional<std::string> make(const fs::path& dir, const Entry& e) {
  const fs::path path = dir / e.name;
  switch (e.kind) {
    case Entry::kDirectory: fs::create_directory(path); break;
    case Entry::kFile: write_file(path, e.text); break;
    case Entry::kLink: {
      std::string text = e.text;
      if (text.starts_with("{dir}")) text.replace(0, 5, dir.string());
      check(symlink(text.c_str(), path.c_str()) == 0, "symlink " + path.string());
      break;
    }
    case Entry::kFifo: check(mkfifo(path.c_str(), 0600) == 0, "mkfifo " + path.string()); break;
    case Entry::kSocket: bind_socket(path); break;
    case Entry::kDeviceLike: {
      struct stat st;
      check(stat(e.text.c_str(), &st) == 0, e.text);
      if (mknod(path.c_str(), S_IFCHR | 0600, st.st_rdev) != 0)
        return std::string("mknod: ") + std::strerror(errno);
      const Fd opened(open(path.c_str(), O_WRONLY | O_CLOEXEC));  // fails on a nodev mount
      if (opened.get() < 0) return std::string("opening a device node: ") + std::strerror(errno);
      break;
    }
  }
  return std::nullopt;
}

// As root, replacing a device node or a link's target with a regular file
// destroys it silently: each kind of path must stay what it is and receive
// the unit where it leads. Every target lives in the scratch directory.
TEST(Des3genOutput, EachKindOfPathIsWrittenAsWhatItIs) {
  enum class Arrives { kNowhere, kInFile, kThroughFifo, kOnStdout };
  struct Case {
    const char* name;
    std::vector<Entry> entries;  // made in this order; the generator writes out.cpp
    int exit_status;
    std::string message;  // stderr after "des3gen: ", if any
    Arrives arrives;
    const char* file = nullptr;  // for kInFile: the file that holds the unit
  };
  const std::string kStale = "// a stale unit\n";
  const Case cases[] = {
      {"a character device that takes anything",
       {{Entry::kDeviceLike, "out.cpp", "/dev/null"}},
       0,
       "",
       Arrives::kNowhere},
      {"a character device that is always full",
       {{Entry::kDeviceLike, "out.cpp", "/dev/full"}},
       1,
       "out.cpp: cannot write: No space left on device",
       Arrives::kNowhere},
      {"a FIFO with a reader", {{Entry::kFifo, "out.cpp"}}, 0, "", Arrives::kThroughFifo},
      {"a link to a stale file",
       {{Entry::kFile, "stale.cpp", kStale}, {Entry::kLink, "out.cpp", "stale.cpp"}},
       0,
       "",
       Arrives::kInFile,
       "stale.cpp"},
      // Each relative link is read from its own directory.
      {"a chain of two links",
       {{Entry::kDirectory, "links"},
        {Entry::kDirectory, "data"},
        {Entry::kFile, "data/final.cpp", kStale},
        {Entry::kLink, "out.cpp", "links/middle.cpp"},
        {Entry::kLink, "links/middle.cpp", "../data/final.cpp"}},
       0,
       "",
       Arrives::kInFile,
       "data/final.cpp"},
      {"a dangling link",
       {{Entry::kLink, "out.cpp", "{dir}/made.cpp"}},
       0,
       "",
       Arrives::kInFile,
       "made.cpp"},
      // The kernel resolves /dev/stdout through /proc/self/fd/1 to the pipe.
      {"a link to standard output, a pipe",
       {{Entry::kLink, "out.cpp", "/dev/stdout"}},
       0,
       "",
       Arrives::kOnStdout},
      {"a link to itself",
       {{Entry::kLink, "out.cpp", "out.cpp"}},
       1,
       "out.cpp: too many levels of symbolic links (a loop, or more than 40)",
       Arrives::kNowhere},
      {"a socket",
       {{Entry::kSocket, "out.cpp"}},
       1,
       "out.cpp: cannot write to a socket",
       Arrives::kNowhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::optional<std::string> why_not;
    for (const Entry& e : c.entries)
      if (!why_not) why_not = make(dir.path(), e);
    if (why_not) {
      std::cout << "skipping \"" << c.name << "\": " << *why_not << "\n";
      continue;
    }
    auto expected = snapshot(dir.path());
    if (c.arrives == Arrives::kInFile) expected[c.file] = reference_unit();
    std::optional<FifoReader> reader;
    if (c.arrives == Arrives::kThroughFifo) reader.emplace(dir.path() / "out.cpp");

    const ProcessResult r = generate(dir, {"out.cpp"});

    const std::string through_fifo = reader ? reader->finish() : "";
    ASSERT_TRUE(r.exited()) << r.describe() << "; stderr: " << r.err;
    EXPECT_EQ(r.exit_code(), c.exit_status);
    EXPECT_EQ(r.err, c.message.empty() ? "" : "des3gen: " + c.message + "\n");
    EXPECT_TRUE(same_bytes(r.out, c.arrives == Arrives::kOnStdout ? reference_unit() : ""));
    EXPECT_TRUE(
        same_bytes(through_fifo, c.arrives == Arrives::kThroughFifo ? reference_unit() : ""));
    EXPECT_TRUE(same_entries(snapshot(dir.path()), expected));
  }
}

}  // namespace
