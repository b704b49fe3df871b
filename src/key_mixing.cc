/*
 * Finds the key group each S-box reads in a round and pass, then builds the round's S-box entry
 * wires: each input starts as its expansion wire, and each keyed input becomes an XOR of that wire
 * with its key wire. Gates are made box by box, input by input, and two inputs needing the same
 * XOR share one gate whose operand order comes from a fixed table.
 */
#include "key_mixing.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "des_tables.h"
#include "range_check.h"

std::optional<KeyGroup> key_group(int pass, int round, int box) {
  check_range("pass", pass, 1, 3);
  check_range("round", round, 1, 16);
  check_range("S-box", box, 1, 8);
  const bool odd = box % 2 == 1;
  if (pass != 2) {
    // Passes 1 and 3: odd boxes take group box + 1 of this round's subkey, even ones group box - 1
    // of the previous round's, so round 1 leaves even boxes keyless.
    if (odd) return KeyGroup{DesKey::K1, round, box + 1};
    if (round == 1) return std::nullopt;
    return KeyGroup{DesKey::K1, round - 1, box - 1};
  }
  if (round <= 7) return std::nullopt;
  // Pass 2 round 8 keys only even boxes, from subkey 16.
  if (round == 8) {
    if (odd) return std::nullopt;
    return KeyGroup{DesKey::K2, 16, box - 1};
  }
  // Pass 2 runs the decrypt direction, so K2's subkeys come in reverse, two a
  // round from round 9 on: odd S-boxes take 16, 14, .., 2, even ones 15, 13, .., 1.
  if (odd) return KeyGroup{DesKey::K2, 34 - 2 * round, box + 1};
  return KeyGroup{DesKey::K2, 33 - 2 * round, box};
}

namespace {

// Gates shared by two inputs take this order; every other gate names the
// expansion wire first for odd S-boxes and the key wire first for even ones.
struct SharedGate {
  int pass, round;
  bool key_first;
};
constexpr SharedGate kSharedGates[] = {
    {1, 2, true}, {1, 9, false}, {1, 16, true}, {3, 2, false}, {3, 9, false}, {3, 16, true},
};

bool shared_gate_key_first(int pass, int round) {
  for (const SharedGate& g : kSharedGates)
    if (g.pass == pass && g.round == round) return g.key_first;
  throw std::logic_error("no operand order for a shared key-mixing XOR in pass " +
                         std::to_string(pass) + ", round " + std::to_string(round));
}

struct KeyedInput {
  int box, input;  // S-box 1..8, input 1..6 (x1..x6)
  NodeId expansion, key;
};

}  // namespace

std::array<std::array<NodeId, 6>, 8> round_entry_wires(Netlist& netlist, int pass, int round,
                                                       const HalfWires& right,
                                                       const KeyWires& key_wires) {
  std::array<std::array<NodeId, 6>, 8> entries;
  const auto entry = [&entries](int box, int input) -> NodeId& {
    return entries[box - 1][input - 1];
  };
  std::vector<KeyedInput> keyed;
  for (int box = 1; box <= 8; ++box) {
    const std::optional<KeyGroup> group = key_group(pass, round, box);
    for (int input = 1; input <= 6; ++input) {
      const NodeId expansion = right[des::kE[6 * (box - 1) + input - 1] - 1];
      entry(box, input) = expansion;
      if (!group) continue;
      // Group 4 input 2, for one, is subkey bit 20, which the schedule maps to a key bit and so to
      // its wire.
      const int subkey_bit = 6 * (group->subkey_group - 1) + input;
      const NodeId key = key_wires.of(group->key)[subkey_key_bit(group->subkey, subkey_bit) - 1];
      keyed.push_back({box, input, expansion, key});
    }
  }
  for (std::size_t k = 0; k < keyed.size(); ++k) {
    const KeyedInput& in = keyed[k];
    // An entry already changed was set by an earlier shared gate, so a pair's second input makes
    // no gate.
    if (entry(in.box, in.input) != in.expansion) continue;  // served by a shared gate
    std::size_t partner = k + 1;
    // Pairs only with the first later input reading the same expansion and key wire.
    while (partner < keyed.size() &&
           (keyed[partner].expansion != in.expansion || keyed[partner].key != in.key))
      ++partner;
    const bool shared = partner < keyed.size();
    const bool even_box = in.box % 2 == 0;
    const bool key_first = shared ? shared_gate_key_first(pass, round) : even_box;
    const NodeId gate =
        key_first ? netlist.add_xor(in.key, in.expansion) : netlist.add_xor(in.expansion, in.key);
    entry(in.box, in.input) = gate;
    if (shared) entry(keyed[partner].box, keyed[partner].input) = gate;
  }
  return entries;
}
