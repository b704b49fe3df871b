/*
 * Runs a program as a child process and collects its standard output and standard error.
 * run_process copies every descriptor it hands over to numbers above kMaxChildDescriptor, forks,
 * and in the child resets signals, moves those copies onto their numbers and execs. The parent
 * closes its copies of the child's ends, drains both output pipes through poll until each reaches
 * end-of-file, then reaps the child. A close-on-exec report pipe tells a failed start apart from a
 * program that ran, because the child writes its errno there only when setup or exec fails.
 * ScratchDir creates a temporary directory and removes it with its contents when destroyed.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "fd.h"

// The parent's environment, passed to the child when options.env is unset.
extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// Every descriptor handed to the child lands above the numbers it is given
// under: a parent started without standard streams would otherwise get them
// as 0..2, and the child's dup2 calls would clobber them.
constexpr int kHandedFrom = kMaxChildDescriptor + 1;

int dup_above(int fd) {
  // F_DUPFD_CLOEXEC takes the lowest free number at or above kHandedFrom and marks it
  // close-on-exec. A copy therefore reaches the program only after dup2 in the child places it,
  // because dup2 clears that flag on the new number.
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, kHandedFrom);
  if (copy < 0) fail("fcntl", errno);
  return copy;
}

struct Pipe {
  Fd read;
  Fd write;

  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe", errno);
    // The original pair may sit at 0..2. low closes it when the constructor ends or throws, so
    // only the raised copies remain.
    Fd low[2];
    low[0].reset(fds[0]);
    low[1].reset(fds[1]);
    read.reset(dup_above(fds[0]));
    write.reset(dup_above(fds[1]));
  }
};

// The result points into `strings`, which must outlive it. The trailing null ends the array as
// execve requires.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (const std::string& s : strings) result.push_back(const_cast<char*>(s.c_str()));
  result.push_back(nullptr);
  return result;
}

// The parent reads the errno from `report`; a successful exec closes it empty.
[[noreturn]] void report_and_exit(int report) {
  // errno is saved before write can change it.
  const int error = errno;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

// Runs in the forked child: async-signal-safe calls only.
[[noreturn]] void exec_child(const char* program, char* const* argv, char* const* envp,
                             const char* cwd, const rlimit* fsize, const mode_t* mask, int in,
                             int out, int err, const std::pair<int, int>* extra,
                             std::size_t extra_count, int report) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  // exec keeps ignored dispositions and the blocked mask, so every signal is reset to its default
  // and none is blocked. sigaction simply fails for SIGKILL and SIGSTOP.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Every source sits above kMaxChildDescriptor, so no dup2 overwrites a source that a later dup2
  // still needs.
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) report_and_exit(report);
  for (std::size_t i = 0; i < extra_count; ++i)
    if (dup2(extra[i].second, extra[i].first) < 0) report_and_exit(report);
  // A relative program path is resolved after this chdir.
  if (cwd && chdir(cwd) != 0) report_and_exit(report);
  if (fsize && setrlimit(RLIMIT_FSIZE, fsize) != 0) report_and_exit(report);
  if (mask) umask(*mask);
  // On success the close-on-exec report end closes, so the parent reads end-of-file from it.
  execve(program, argv, envp);
  report_and_exit(report);
}

}  // namespace

bool ProcessResult::exited() const { return WIFEXITED(wait_status); }

// This is meaningful only when exited() is true.
int ProcessResult::exit_code() const { return WEXITSTATUS(wait_status); }

std::string ProcessResult::describe() const {
  if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) {
    const int sig = WTERMSIG(wait_status);
    return "killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
  }
  return "wait status " + std::to_string(wait_status);
}

ProcessResult run_process(const std::string& program, const ProcessOptions& options) {
  std::vector<std::string> arg_strings{program};
  arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
  const std::vector<char*> argv = c_strings(arg_strings);
  std::vector<char*> env_storage;
  char* const* envp = environ;
  if (options.env) {
    env_storage = c_strings(*options.env);
    envp = env_storage.data();
  }
  rlimit fsize{};
  // Soft and hard limits are set alike, so an unprivileged child cannot raise the limit again.
  if (options.file_size_limit) fsize = {*options.file_size_limit, *options.file_size_limit};

  Pipe in, out, err, report;
  Fd given_out;  // above the child's numbers, like the pipes
  if (options.stdout_fd) given_out.reset(dup_above(*options.stdout_fd));
  std::vector<Fd> given(options.descriptors.size());
  std::vector<std::pair<int, int>> extra;  // {number in the child, copy}
  for (std::size_t i = 0; i < given.size(); ++i) {
    const auto [number, fd] = options.descriptors[i];
    // Numbers 0..2 belong to the three streams, and numbers above kMaxChildDescriptor could
    // collide with the raised copies.
    if (number < 3 || number > kMaxChildDescriptor)
      throw std::invalid_argument("descriptor number out of range: " + std::to_string(number));
    given[i].reset(dup_above(fd));
    extra.emplace_back(number, given[i].get());
  }

  // Everything the child needs, argv and envp included, is built before fork, because the child
  // may make only async-signal-safe calls.
  const pid_t pid = fork();
  if (pid < 0) fail("fork", errno);
  if (pid == 0) {
    exec_child(
        program.c_str(), argv.data(), envp, options.cwd.empty() ? nullptr : options.cwd.c_str(),
        options.file_size_limit ? &fsize : nullptr, options.umask ? &*options.umask : nullptr,
        in.read.get(), options.stdout_fd ? given_out.get() : out.write.get(), err.write.get(),
        extra.data(), extra.size(), report.write.get());
  }
  in.read.reset();
  in.write.reset();  // the child reads end-of-file at once
  // The parent must close its write ends, or the reads below would never see end-of-file.
  out.write.reset();
  given_out.reset();
  given.clear();
  err.write.reset();
  report.write.reset();

  ProcessResult result;
  pollfd fds[2] = {{out.read.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_streams = 2;
  while (open_streams > 0) {
    // Both pipes are polled together, so a full stderr pipe cannot stall the child while the
    // parent waits on stdout.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll", errno);
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // An interrupted read leaves the stream open, and it is retried after the next poll.
      if (n < 0 && errno == EINTR) continue;
      // A return of 0 is end-of-file, and a read error also drops the stream.
      if (n <= 0) {
        fds[i].fd = -1;
        --open_streams;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      }
    }
  }

  // The child is reaped only after both streams close, and the wait is retried on EINTR.
  while (waitpid(pid, &result.wait_status, 0) < 0) {
    if (errno != EINTR) fail("waitpid", errno);
  }
  int exec_error = 0;
  // A full errno means setup or exec failed in the child and takes precedence over its exit
  // status. End-of-file means exec succeeded.
  if (read(report.read.get(), &exec_error, sizeof exec_error) == sizeof exec_error)
    fail("cannot start " + program, exec_error);
  return result;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "process_test_XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the created path.
  if (!mkdtemp(pattern.data())) fail("mkdtemp " + pattern, errno);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload does not throw, so a failed removal cannot escape the destructor.
  std::filesystem::remove_all(path_, ignored);
}
