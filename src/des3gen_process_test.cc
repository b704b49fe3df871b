// des3gen as the build and a user run it: a command that writes its one file
// whole, or leaves it untouched when it already holds the unit, or fails with
// a line on stderr that says why and leaves the directory as it was; that
// writes where the kernel resolves its path to, into devices, FIFOs and its
// own descriptors as they are.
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
    case S_IFBLK:
      return std::string(S_ISCHR(st.st_mode) ? "character" : "block") + " device " +
             std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev));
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
      {"a name longer than the file system allows",
       {std::string(256, 'n')},
       nullptr,
       nullptr,
       {},
       1,
       std::string(256, 'n') + ": File name too long",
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
  // Masks other than the usual 022: the mode follows the mask, as for any
  // build output, and is not the private mode of a temporary file. The
  // longest name a directory allows is written like any other.
  const struct {
    std::string name;
    mode_t umask;
    const char* mode;
  } runs[] = {
      {"first.cpp", 027, "640"},
      {"./-second.cpp", 002, "664"},  // a name that starts with '-'
      {std::string(255, 'n'), 0, "666"},
  };
  ScratchDir dir;
  for (const auto& run : runs) expect_success(generate(dir, {run.name}, {.umask = run.umask}));
  EXPECT_EQ(names(snapshot(dir.path())),
            (std::vector<std::string>{"-second.cpp", "first.cpp", std::string(255, 'n')}));

  const std::string first = read_file(dir.path() / "first.cpp");
  EXPECT_NE(first.find("des3_enc("), std::string::npos);
  EXPECT_NE(first.find("int main("), std::string::npos);
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    EXPECT_TRUE(same_bytes(read_file(dir.path() / run.name), first));
    EXPECT_EQ(octal(static_cast<unsigned>(fs::status(dir.path() / run.name).permissions())),
              run.mode);
  }
}

// The build recompiles the unit only when des3gen changes its text, so a run
// over a file that already holds it must leave the file untouched.
TEST(Des3genOutput, OnlyAChangedUnitIsReplaced) {
  const std::string& unit = reference_unit();
  ASSERT_GT(unit.size(), 1000u);

  std::string one_byte_changed = unit;
  one_byte_changed[unit.size() / 2] ^= 1;
  std::string last_byte_changed = unit;
  last_byte_changed.back() ^= 1;
  struct Case {
    const char* name;
    std::string contents;
    bool replaced;
  };
  const Case cases[] = {
      {"the same text", unit, false},
      {"one byte changed", one_byte_changed, true},
      {"the last byte changed", last_byte_changed, true},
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
  enum Kind { kDirectory, kFile, kLink, kFifo, kSocket, kCharDevice, kBlockDevice } kind;
  std::string name;  // relative to the scratch directory
  // A file's contents; a link's text, where "{dir}" stands for the scratch
  // directory and "{held}" for /proc/<the test>/fd/<a descriptor of the
  // test's>; for kCharDevice, the device whose numbers the node takes.
  std::string text = "";
};

// A FIFO behind a chain of `links` links: out.cpp, hop1, hop2, ..., fifo.
std::vector<Entry> fifo_behind_links(int links) {
  std::vector<Entry> entries{{Entry::kFifo, "fifo"}};
  std::string next = "fifo";
  for (int i = links - 1; i >= 0; --i) {
    const std::string name = i == 0 ? "out.cpp" : "hop" + std::to_string(i);
    entries.push_back({Entry::kLink, name, next});
    next = name;
  }
  return entries;
}

// A socket node at dir/name, whatever the length of dir: the address names
// the directory through a descriptor, so it fits in sun_path.
void bind_socket(const fs::path& dir, const std::string& name) {
  const Fd directory(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  check(directory.get() >= 0, "open " + dir.string());
  const std::string address_path = "/proc/self/fd/" + std::to_string(directory.get()) + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (address_path.size() >= sizeof address.sun_path)
    throw std::runtime_error("too long: " + address_path);
  address_path.copy(address.sun_path, address_path.size());
  const Fd socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  check(socket_fd.get() >= 0, "socket");
  // The node outlives the descriptor.
  const auto* generic = reinterpret_cast<const sockaddr*>(&address);
  check(bind(socket_fd.get(), generic, sizeof address) == 0, "bind " + address_path);
}

// Block device numbers that no driver here has: a major of the range kept
// for local use that /proc/devices does not list.
dev_t unused_block_device() {
  std::ifstream devices("/proc/devices");
  std::string line;
  bool block = false;
  std::vector<unsigned> taken;
  while (std::getline(devices, line)) {
    if (line == "Block devices:") block = true;
    unsigned major_number;
    if (block && std::istringstream(line) >> major_number) taken.push_back(major_number);
  }
  if (!block) throw std::runtime_error("/proc/devices lists no block devices");
  for (unsigned major_number = 240; major_number <= 254; ++major_number)
    if (std::find(taken.begin(), taken.end(), major_number) == taken.end())
      return makedev(major_number, 0);
  throw std::runtime_error("no unused block device major");
}

// Makes `e` in `dir`; `held` is the descriptor that "{held}" stands for.
void make(const fs::path& dir, const Entry& e, int held) {
  const fs::path path = dir / e.name;
  switch (e.kind) {
    case Entry::kDirectory: fs::create_directory(path); break;
    case Entry::kFile: write_file(path, e.text); break;
    case Entry::kLink: {
      std::string text = e.text;
      if (text.starts_with("{dir}")) text.replace(0, 5, dir.string());
      if (text == "{held}")
        text = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(held);
      check(symlink(text.c_str(), path.c_str()) == 0, "symlink " + path.string());
      break;
    }
    case Entry::kFifo: check(mkfifo(path.c_str(), 0600) == 0, "mkfifo " + path.string()); break;
    case Entry::kSocket: bind_socket(dir, e.name); break;
    case Entry::kCharDevice: {
      struct stat st;
      check(stat(e.text.c_str(), &st) == 0, e.text);
      check(mknod(path.c_str(), S_IFCHR | 0600, st.st_rdev) == 0, "mknod " + path.string());
      break;
    }
    case Entry::kBlockDevice:
      check(mknod(path.c_str(), S_IFBLK | 0600, unused_block_device()) == 0,
            "mknod " + path.string());
      break;
  }
}

// Why device nodes cannot be tested here, if they cannot: making them needs
// CAP_MKNOD, and opening them a file system mounted without nodev.
std::optional<std::string> device_nodes_unavailable() {
  ScratchDir dir;
  try {
    make(dir.path(), {Entry::kCharDevice, "null", "/dev/null"}, -1);
  } catch (const std::runtime_error& e) {
    return std::string(e.what());
  }
  const Fd opened(open((dir.path() / "null").c_str(), O_WRONLY | O_CLOEXEC));
  if (opened.get() < 0) return std::string("cannot open a device node: ") + std::strerror(errno);
  return std::nullopt;
}

enum class Arrives { kNowhere, kInFile, kThroughFifo, kOnStdout };

struct PathCase {
  const char* name;
  std::vector<Entry> entries;  // links made last; the generator writes out.cpp
  int exit_status;
  std::string message;  // stderr after "des3gen: ", if any
  Arrives arrives;
  const char* file = nullptr;  // for kInFile: the file that holds the unit
  const char* held = nullptr;  // an entry the test holds open during the run
};

// Runs des3gen on out.cpp in a scratch directory made of `c.entries` and
// checks what it said, what arrived where, and that every entry there is what
// it was but for the file that receives the unit. A FIFO gets a reader, so
// that a wrong open cannot hang the test.
void expect_path_case(const PathCase& c) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  for (const Entry& e : c.entries)
    if (e.kind != Entry::kLink) make(dir.path(), e, -1);
  const Fd held(c.held ? open((dir.path() / c.held).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                       : -1);
  ASSERT_EQ(held.get() >= 0, c.held != nullptr) << std::strerror(errno);
  for (const Entry& e : c.entries)
    if (e.kind == Entry::kLink) make(dir.path(), e, held.get());
  auto expected = snapshot(dir.path());
  if (c.arrives == Arrives::kInFile) expected[c.file] = reference_unit();
  std::optional<FifoReader> reader;
  for (const Entry& e : c.entries)
    if (e.kind == Entry::kFifo) reader.emplace(dir.path() / e.name);

  const ProcessResult r = generate(dir, {"out.cpp"});

  const std::string through_fifo = reader ? reader->finish() : "";
  ASSERT_TRUE(r.exited()) << r.describe() << "; stderr: " << r.err;
  EXPECT_EQ(r.exit_code(), c.exit_status);
  EXPECT_EQ(r.err, c.message.empty() ? "" : "des3gen: " + c.message + "\n");
  EXPECT_TRUE(same_bytes(r.out, c.arrives == Arrives::kOnStdout ? reference_unit() : ""));
  EXPECT_TRUE(same_bytes(through_fifo, c.arrives == Arrives::kThroughFifo ? reference_unit() : ""));
  EXPECT_TRUE(same_entries(snapshot(dir.path()), expected));
}

// As root, replacing a link's target, a FIFO or a device with a regular file
// destroys it silently: each kind of path must stay what it is and receive
// the unit where the kernel resolves it to, or be refused. Every target lives
// in the scratch directory.
TEST(Des3genOutput, EachKindOfPathIsWrittenAsWhatItIs) {
  const std::string kStale = "// a stale unit\n";
  std::string long_text;  // ././.../stale.cpp, past any first guess at a link's length
  while (long_text.size() < 300) long_text += "./";
  long_text += "stale.cpp";

  const PathCase cases[] = {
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
      {"a link whose text is longer than 256 bytes",
       {{Entry::kFile, "stale.cpp", kStale}, {Entry::kLink, "out.cpp", long_text}},
       0,
       "",
       Arrives::kInFile,
       "stale.cpp"},
      {"a FIFO behind 40 links, as many as the kernel follows", fifo_behind_links(40), 0, "",
       Arrives::kThroughFifo},
      {"a FIFO behind 41 links", fifo_behind_links(41), 1,
       "out.cpp: Too many levels of symbolic links", Arrives::kNowhere},
      {"a link to itself",
       {{Entry::kLink, "out.cpp", "out.cpp"}},
       1,
       "out.cpp: Too many levels of symbolic links",
       Arrives::kNowhere},
      // Creating the file it names would follow a link the kernel never checked.
      {"a dangling link",
       {{Entry::kLink, "out.cpp", "{dir}/made.cpp"}},
       1,
       "out.cpp: not writing through a dangling symbolic link",
       Arrives::kNowhere},
      {"a link to des3gen's standard output, a pipe",
       {{Entry::kLink, "out.cpp", "/proc/self/fd/1"}},
       0,
       "",
       Arrives::kOnStdout},
      // Its text names the file, but only the test holds it open.
      {"a link to another process's descriptor on a regular file",
       {{Entry::kFile, "held.cpp", kStale}, {Entry::kLink, "out.cpp", "{held}"}},
       1,
       "out.cpp: leads through /proc to a file that is not one of des3gen's descriptors",
       Arrives::kNowhere,
       nullptr,
       "held.cpp"},
      {"a link to another process's descriptor on a FIFO",
       {{Entry::kFifo, "fifo"}, {Entry::kLink, "out.cpp", "{held}"}},
       0,
       "",
       Arrives::kThroughFifo,
       nullptr,
       "fifo"},
      {"a socket",
       {{Entry::kSocket, "out.cpp"}},
       1,
       "out.cpp: cannot write to a socket",
       Arrives::kNowhere},
  };
  for (const PathCase& c : cases) expect_path_case(c);
}

// A copy of a system device made in the scratch directory stands in for it.
TEST(Des3genOutput, DeviceNodesStayDevices) {
  if (const auto why = device_nodes_unavailable()) GTEST_SKIP() << *why;
  const PathCase cases[] = {
      {"a character device that takes anything",
       {{Entry::kCharDevice, "out.cpp", "/dev/null"}},
       0,
       "",
       Arrives::kNowhere},
      {"a character device that is always full",
       {{Entry::kCharDevice, "out.cpp", "/dev/full"}},
       1,
       "out.cpp: cannot write: No space left on device",
       Arrives::kNowhere},
      {"a link to a character device",
       {{Entry::kCharDevice, "null", "/dev/null"}, {Entry::kLink, "out.cpp", "null"}},
       0,
       "",
       Arrives::kNowhere},
      // Its numbers name no device, so not even a wrong open could reach one.
      {"a block device",
       {{Entry::kBlockDevice, "out.cpp"}},
       1,
       "out.cpp: cannot write to a block device",
       Arrives::kNowhere},
  };
  for (const PathCase& c : cases) expect_path_case(c);
}

// Where device nodes cannot be made, the system's own devices, which an
// ordinary user cannot replace, stand in for them.
TEST(Des3genOutput, SystemDevicesThroughLinksAsAnOrdinaryUser) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root could replace a system device should des3gen regress; "
                    "DeviceNodesStayDevices covers devices with copies made for it";
  const PathCase cases[] = {
      {"a link to /dev/null", {{Entry::kLink, "out.cpp", "/dev/null"}}, 0, "", Arrives::kNowhere},
      {"a link to /dev/full",
       {{Entry::kLink, "out.cpp", "/dev/full"}},
       1,
       "out.cpp: cannot write: No space left on device",
       Arrives::kNowhere},
  };
  for (const PathCase& c : cases) expect_path_case(c);
}

// The whole of what `fd` reads from its start, leaving its offset alone.
std::string read_all(int fd) {
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(data.size()));
    check(n >= 0, "pread");
    if (n == 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

// /dev/stdout and its kind lead to a descriptor that des3gen already holds:
// the unit goes into it at its offset, as printing would, and the file the
// shell opened is neither replaced nor truncated.
TEST(Des3genOutput, AnOwnDescriptorIsWrittenIntoAsPrintingWould) {
  struct Case {
    const char* name;
    int number;          // des3gen's descriptor, which out.cpp leads to through /proc/self/fd
    bool append;         // opened to append, as by >>
    std::string before;  // what the shell wrote into the file before the run
    std::string after;   // and through the same descriptor after it
    bool deleted;        // the file is unlinked before the run
  };
  const Case cases[] = {
      {"standard output opened to append", 1, true, "kept\n", "", false},
      {"lines before and after in one redirection", 1, false, "HEADER\n", "FOOTER\n", false},
      {"a descriptor on a deleted file", 3, false, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path file = dir.path() / "log.txt";
    write_file(file, c.before);
    const Fd fd(open(file.c_str(), O_RDWR | O_CLOEXEC | (c.append ? O_APPEND : 0)));
    ASSERT_GE(fd.get(), 0) << std::strerror(errno);
    ASSERT_GE(lseek(fd.get(), 0, SEEK_END), 0);  // where the shell's writes left it
    if (c.deleted) fs::remove(file);
    const std::string link_text = "/proc/self/fd/" + std::to_string(c.number);
    ASSERT_EQ(symlink(link_text.c_str(), (dir.path() / "out.cpp").c_str()), 0);
    auto expected = snapshot(dir.path());
    ProcessOptions options;
    if (c.number == 1) {
      options.stdout_fd = fd.get();
    } else {
      options.descriptors = {{c.number, fd.get()}};
    }

    const ProcessResult r = generate(dir, {"out.cpp"}, options);
    ASSERT_EQ(write(fd.get(), c.after.data(), c.after.size()),
              static_cast<ssize_t>(c.after.size()));

    expect_success(r);
    const std::string whole = c.before + reference_unit() + c.after;
    EXPECT_TRUE(same_bytes(read_all(fd.get()), whole));
    if (!c.deleted) expected["log.txt"] = whole;
    EXPECT_TRUE(same_entries(snapshot(dir.path()), expected));
  }
}

}  // namespace
