// Which round-key bits enter which S-box inputs, and the XORs that mix them.
#pragma once

#include <array>
#include <optional>

#include "key_schedule.h"
#include "netlist.h"
#include "xor_swap.h"

struct KeyGroup {
  DesKey key;
  int subkey;        // 1..16
  int subkey_group;  // 1..8: subkey bits 6 * subkey_group - 5 .. 6 * subkey_group
};

// The key group that S-box `box` (1..8) takes in round `round` (1..16) of
// pass `pass` (1..3), or none when all six of its inputs are keyless. Throws
// std::out_of_range for a number outside its range.
std::optional<KeyGroup> key_group(int pass, int round, int box);

// Entry wires x1..x6 of the eight S-boxes of one round, from R(r - 1) (bit i
// at index i - 1). A keyed input is the XOR of its expansion wire and its key
// wire; two inputs needing the same XOR share one gate.
std::array<std::array<NodeId, 6>, 8> round_entry_wires(Netlist& netlist, int pass, int round,
                                                       const HalfWires& right,
                                                       const KeyWires& key_wires);
