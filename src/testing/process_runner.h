// Runs a program as a child process and collects what it printed and how it
// ended; gives each case a directory of its own. Test-only.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ProcessOptions {
  std::vector<std::string> args = {};                // after argv[0], the program path
  std::string cwd = {};                              // empty: the caller's
  std::optional<std::vector<std::string>> env = {};  // nullopt: the caller's
  std::optional<rlim_t> file_size_limit = {};        // bytes; SIGXFSZ keeps its default action
  std::optional<mode_t> umask = {};                  // nullopt: the caller's
  // A descriptor of the caller's to be the child's standard output; `out`
  // then stays empty. nullopt: a pipe, read into `out`.
  std::optional<int> stdout_fd = {};
  // Further descriptors of the caller's, each at the number the child is to
  // find it under: {number in the child, 3 to kMaxChildDescriptor; caller's}.
  std::vector<std::pair<int, int>> descriptors = {};
};

inline constexpr int kMaxChildDescriptor = 31;

struct ProcessResult {
  int wait_status = 0;
  std::string out;
  std::string err;

  bool exited() const;
  int exit_code() const;  // meaningful only when exited()
  std::string describe() const;
};

// The child starts with an empty standard input, default signal actions and
// an empty signal mask. Throws std::runtime_error if it cannot be started.
ProcessResult run_process(const std::string& program, const ProcessOptions& options = {});

// A fresh directory under $TMPDIR (or /tmp), removed with all
// it holds when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
