// des3gen as the build runs it: a command that either writes its one file
// whole or fails with one line on stderr and leaves the directory as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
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

void expect_one_line_failure(const ProcessResult& r) {
  ASSERT_TRUE(r.exited()) << r.describe() << "; stderr: " << r.err;
  EXPECT_NE(r.exit_code(), 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(r.err.size() > 1 && r.err.back() == '\n') << r.err;
}

TEST(Des3genUsage, WrongArgumentCountFailsAndCreatesNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"des3_enc.cpp", "other.cpp"},
      {"des3_enc.cpp", "other.cpp", "third.cpp"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    ScratchDir dir;
    const ProcessResult r = run_process(kGenerator, {.args = args, .cwd = dir.path()});
    expect_one_line_failure(r);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(Des3genFailure, UnwritableTargetLeavesTheDirectoryAsItWas) {
  struct Case {
    const char* name;
    const char* existing_file;  // created beforehand, with kOldContents
    const char* existing_dir;   // created beforehand
    const char* target;         // relative to the scratch directory
    std::optional<rlim_t> file_size_limit;
  };
  const std::string kOldContents = "// an earlier unit\nint main() { return 0; }\n";
  const Case cases[] = {
      {"missing directory", nullptr, nullptr, "missing/des3_enc.cpp", {}},
      {"parent is a regular file", "unit", nullptr, "unit/des3_enc.cpp", {}},
      {"target is a directory", nullptr, "des3_enc.cpp", "des3_enc.cpp", {}},
      {"disk full, new target", nullptr, nullptr, "des3_enc.cpp", kSmallFileLimit},
      {"disk full, existing unit", "des3_enc.cpp", nullptr, "des3_enc.cpp", kSmallFileLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.existing_file) write_file(dir.path() / c.existing_file, kOldContents);
    if (c.existing_dir) fs::create_directory(dir.path() / c.existing_dir);
    const auto before = snapshot(dir.path());
    const std::string target = dir.path() / c.target;

    const ProcessResult r = run_process(
        kGenerator, {.args = {target}, .cwd = dir.path(), .file_size_limit = c.file_size_limit});

    expect_one_line_failure(r);
    EXPECT_NE(r.err.find(target), std::string::npos) << "the line names the target: " << r.err;
    const auto after = snapshot(dir.path());
    EXPECT_EQ(names(after), names(before));
    EXPECT_TRUE(after == before) << "a file changed";
  }
}

TEST(Des3genOutput, RunsWriteIdenticalBytes) {
  ScratchDir dir;
  const std::string target = dir.path() / "des3_enc.cpp";
  auto generate = [&] {
    const ProcessResult r = run_process(kGenerator, {.args = {target}, .cwd = dir.path()});
    EXPECT_TRUE(r.exited() && r.exit_code() == 0) << r.describe() << "; stderr: " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(names(snapshot(dir.path())), std::vector<std::string>{"des3_enc.cpp"});
    return read_file(target);
  };

  const std::string first = generate();
  EXPECT_NE(first.find("des3_enc("), std::string::npos);
  EXPECT_NE(first.find("int main("), std::string::npos);
  // An ordinary build output, not the private mode of a temporary file.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(octal(static_cast<unsigned>(fs::status(target).permissions())), octal(0666 & ~mask));

  const std::string second = generate();  // over the first
  EXPECT_TRUE(same_bytes(first, second));
}

}  // namespace
