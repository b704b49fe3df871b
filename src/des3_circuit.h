// The whole cipher as one netlist: three passes of sixteen DES rounds.
#pragma once

#include <cstdint>
#include <vector>

#include "netlist.h"

// Each names the module that makes the gate.
enum class GateRole : std::uint8_t {
  KeySwap,    // key_schedule.cc: prepare_keys, the key preparations' XOR swaps
  IpSwap,     // xor_swap.cc: initial_permutation
  FpSwap,     // xor_swap.cc: final_permutation
  KeyMixing,  // key_mixing.cc: round_entry_wires
  SBox,       // sbox_network.cc: build_sbox_network
  Feistel,    // des3_circuit.cc: feistel_round, the XOR of P(S(..)) into L(r - 1)
  Tail,       // output_tail.cc: set_outputs_with_tail
};

// Where a gate comes from; pass, round and box are 0 where they do not apply.
struct GateOrigin {
  GateRole role;
  std::uint8_t pass = 0, round = 0, box = 0;
};

struct Des3Circuit {
  Netlist netlist;
  std::vector<GateOrigin> origin;  // by gate index, node - kInputWires
};

Des3Circuit build_des3_circuit();
