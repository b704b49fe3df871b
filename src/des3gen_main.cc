// des3gen OUTPUT_FILE: writes the source unit of des3_enc and its driver.
#include <csignal>
#include <cstdio>
#include <exception>

#include "des3_circuit.h"
#include "emission.h"
#include "file_output.h"
#include "unit_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: des3gen OUTPUT_FILE\n");
    return 2;
  }
  // A file-size limit must fail the write, not kill us before we clean up.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const Netlist netlist = build_des3_circuit().netlist;
    write_file_atomically(argv[1], write_unit(netlist, emit(netlist)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "des3gen: %s\n", e.what());
    return 1;
  }
}
