// des3gen OUTPUT_FILE: writes the source unit of des3_enc and its driver.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "des3_circuit.h"
#include "emission.h"
#include "file_output.h"
#include "unit_writer.h"

namespace {

// Printed alone by -h, and after the one-line problem on a usage error.
constexpr std::string_view kUsage =
    "usage: des3gen OUTPUT_FILE\n"
    "Writes OUTPUT_FILE: one C++ source unit holding des3_enc, the gate circuit of\n"
    "the three-pass DES cipher as straight-line code, and a driver main that calls\n"
    "it once. A file that already holds exactly this text is left untouched;\n"
    "otherwise it is replaced whole. A symbolic link is followed, but not a\n"
    "dangling one; a character device, a FIFO or a descriptor of des3gen's own\n"
    "such as /dev/stdout is written straight into. Name a file that starts with\n"
    "'-' as ./-name.\n";

constexpr int kUsageError = 2;

int usage_error(const std::string& problem) {
  // %.*s with an explicit length, since a string_view carries no terminating null.
  std::fprintf(stderr, "des3gen: %s\n%.*s", problem.c_str(), static_cast<int>(kUsage.size()),
               kUsage.data());
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Help is handled when it is reached, so it wins over file names in any position. An unknown
    // option that comes before it has already returned.
    if (arg == "-h" || arg == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      // Without this flush a write failure, for example on /dev/full, would go unseen and the exit
      // status would be 0.
      if (std::fflush(stdout) != 0) {
        std::perror("des3gen: cannot write the usage");
        return 1;
      }
      return 0;
    }
    // Any argument that starts with '-' is an option, a lone "-" included, so a file with such a
    // name is given as ./-name.
    if (arg.starts_with('-')) return usage_error("unknown option " + std::string(arg));
    files.emplace_back(arg);
  }
  // The files are counted only after the whole loop, so the message gives the total.
  if (files.size() != 1)
    return usage_error("expected one output file, got " + std::to_string(files.size()));
  // An empty name is a usage error, but it is reported without the usage text.
  if (files[0].empty()) {
    std::fprintf(stderr, "des3gen: empty output file name\n");
    return kUsageError;
  }

  // A file-size limit must fail the write, not kill us before we clean up.
  std::signal(SIGXFSZ, SIG_IGN);
  // A failure in building or writing ends as one line on stderr and exit status 1; success falls
  // off the end of main with 0.
  try {
    const Netlist netlist = build_des3_circuit().netlist;
    update_output_file(files[0], write_unit(netlist, emit(netlist)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "des3gen: %s\n", e.what());
    return 1;
  }
}
