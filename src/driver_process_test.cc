// The des3_enc program as a user sees it: with the all-zero block its exit
// status is 0, and nothing outside the process tells one run from another.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = DES3_ENC_PATH;

TEST(Driver, ExitsZeroSilentlyWhateverTheCommandLineAndEnvironment) {
  const std::vector<std::string> kArgs = {"--help", "-v", "255", "", "key=ff", "des3_enc.cpp"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool empty_env;
    bool odd_env;
  };
  const Case cases[] = {
      {"no arguments", {}, false, false},
      {"extra arguments", kArgs, false, false},
      {"empty environment", {}, true, false},
      {"odd environment", {}, false, true},
      {"extra arguments, odd environment", kArgs, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ProcessOptions options{.args = c.args, .cwd = dir.path()};
    if (c.empty_env) options.env.emplace();
    if (c.odd_env) {
      // Places to write to point into the scratch directory, so a stray
      // file would show there.
      const std::string here = dir.path();
      options.env = std::vector<std::string>{"HOME=" + here,
                                             "TMPDIR=" + here,
                                             "PWD=/nonexistent",
                                             "PATH=",
                                             "LANG=xx_YY.bogus",
                                             "LC_ALL=",
                                             "KEY=ffffffffffffffffffffffffffffffff",
                                             "PLAINTEXT=255",
                                             "=",
                                             "NOEQUALS",
                                             std::string("LONG=") + std::string(100000, 'x')};
    }

    const ProcessResult r = run_process(kProgram, options);

    EXPECT_TRUE(r.exited()) << r.describe();
    EXPECT_EQ(r.exit_code(), 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// memcheck watches the finished program as a whole, driver and unit as the
// compiler laid them out: no invalid read or write, and no undefined value
// reaching the exit status. A write one word past the driver's result array
// stays inside main's frame, where memcheck cannot see it; the sanitizer
// build's run of the program above reports that as a stack buffer overflow.
TEST(Driver, RunsCleanUnderMemcheck) {
#ifndef VALGRIND_PATH
  GTEST_SKIP() << "built with the sanitizers, which check the program's runs themselves "
                  "and cannot run under valgrind";
#else
  ScratchDir dir;
  constexpr int kMemcheckFound = 99;
  const ProcessResult r =
      run_process(VALGRIND_PATH,
                  {.args = {"--tool=memcheck", "--error-exitcode=" + std::to_string(kMemcheckFound),
                            "--quiet", kProgram},
                   .cwd = dir.path()});

  ASSERT_TRUE(r.exited()) << r.describe();
  EXPECT_EQ(r.exit_code(), 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
#endif
}

}  // namespace
