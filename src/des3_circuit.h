// The whole cipher as one netlist: three passes of sixteen DES rounds.
#pragma once

#include <cstdint>
#include <vector>

#include "netlist.h"

enum class GateRole : std::uint8_t { KeySwap, IpSwap, FpSwap, KeyMixing, SBox, Feistel, Tail };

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
