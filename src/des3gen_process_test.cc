// des3gen as the build and a user run it: a command that writes its one file
// whole, or leaves it untouched when it already holds the unit, or fails with
// a line on stderr that says why and leaves the directory as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
#include <string>
#include <utility>
#include <vector>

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

// Every entry below `dir`, relative to it: a directory maps to "/", a file
// to its bytes. Equal snapshots mean nothing was created, removed or changed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).string();
    entries[name] = e.is_directory() ? "/" : read_file(e.path());
  }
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
  return testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size()
                                     << ", first difference at byte " << (ia - a.begin());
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
  ScratchDir reference_dir;
  expect_success(generate(reference_dir, {"des3_enc.cpp"}));
  const std::string unit = read_file(reference_dir.path() / "des3_enc.cpp");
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

}  // namespace
