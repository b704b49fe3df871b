// Writes a small unit for testing the frame of des3_enc: output bit j is
// in(j) ^ in(64 + j) ^ in(128 + j), so result word j is the XOR of the bytes
// of k(j+1), k(j+9) and p(j+1).
#include <cstdio>
#include <exception>

#include "emission.h"
#include "file_output.h"
#include "netlist.h"
#include "output_tail.h"
#include "unit_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame_unit_gen OUTPUT_FILE\n");
    return 2;
  }
  try {
    Netlist netlist;
    std::array<NodeId, kCiphertextBits> bits;
    for (int j = 0; j < kCiphertextBits; ++j)
      bits[j] = netlist.add_xor(netlist.add_xor(Netlist::input(j), Netlist::input(64 + j)),
                                Netlist::input(128 + j));
    set_outputs_with_tail(netlist, bits);
    update_output_file(argv[1], write_unit(netlist, emit(netlist)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "frame_unit_gen: %s\n", e.what());
    return 1;
  }
}
