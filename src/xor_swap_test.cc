#include "xor_swap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "des_tables.h"
#include "key_schedule.h"
#include "netlist_eval.h"

namespace {

std::array<Lanes, kInputWires> random_inputs(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::array<Lanes, kInputWires> inputs;
  for (Lanes& lanes : inputs) lanes = rng();
  return inputs;
}

// Swap statements found by their shape: a copy is XOR(difference, w) where w
// is an operand of the difference.
struct SwapShape {
  int differences = 0, copies = 0, full = 0, half = 0;
  bool operator==(const SwapShape&) const = default;
};

SwapShape swap_shape(const Netlist& net) {
  std::map<NodeId, int> copies_of;
  for (NodeId n = kInputWires; n < net.node_count(); ++n) {
    const Gate& g = net.gate(n);
    if (g.kind != GateKind::Xor || Netlist::is_input(g.first)) continue;
    const Gate& d = net.gate(g.first);
    if (d.kind == GateKind::Xor && (d.first == g.second || d.second == g.second))
      ++copies_of[g.first];
  }
  SwapShape shape;
  for (const auto& [difference, copies] : copies_of) {
    ++shape.differences;
    shape.copies += copies;
    ++(copies == 2 ? shape.full : shape.half);
  }
  return shape;
}

NodeId block_wire(int d) { return Netlist::input(135 + 8 * ((d - 1) / 8) - (d - 1) % 8); }

TEST(XorSwap, MakesTheDifferenceThenTheCopiesAskedFor) {
  Netlist net;
  const NodeId u = Netlist::input(7), v = Netlist::input(9);
  EXPECT_EQ(xor_swap(net, u, v, false, false).into_upper, kNoNode);
  EXPECT_EQ(net.gate_count(), 0u);

  const SwapCopies half = xor_swap(net, u, v, false, true);
  EXPECT_EQ(half.into_upper, kNoNode);
  const Gate& copy = net.gate(half.into_lower);
  const Gate& difference = net.gate(copy.first);
  EXPECT_EQ(difference.first, u);
  EXPECT_EQ(difference.second, v);
  EXPECT_EQ(copy.second, v);

  const SwapCopies full = xor_swap(net, u, v, true, true);
  EXPECT_EQ(net.gate(full.into_upper).second, u);
  EXPECT_EQ(net.gate(full.into_upper).first, net.gate(full.into_lower).first);
}

TEST(XorSwap, InitialPermutationHoldsIpOfTheBlock) {
  Netlist net;
  const InitialHalves halves = initial_permutation(net);
  const auto value = evaluate(net, random_inputs(1));
  for (int i = 1; i <= 32; ++i) {
    EXPECT_EQ(value[halves.left[i - 1]], value[block_wire(des::kIp[i - 1])]) << "L0 bit " << i;
    EXPECT_EQ(value[halves.right[i - 1]], value[block_wire(des::kIp[31 + i])]) << "R0 bit " << i;
  }
  EXPECT_EQ(halves.left[21], Netlist::input(146));
  EXPECT_EQ(halves.right[10], Netlist::input(173));
  EXPECT_EQ(net.gate_count(), 108u);
  EXPECT_EQ(swap_shape(net), (SwapShape{46, 62, 16, 30}));
}

TEST(XorSwap, FinalPermutationHoldsFpOfThePreoutput) {
  Netlist net;
  HalfWires r16, l16;
  for (int i = 0; i < 32; ++i) r16[i] = Netlist::input(i), l16[i] = Netlist::input(32 + i);
  const auto preoutput = [&](int j) { return j <= 32 ? r16[j - 1] : l16[j - 33]; };
  const auto ciphertext = final_permutation(net, r16, l16);
  const auto value = evaluate(net, random_inputs(2));
  for (int d = 1; d <= 64; ++d)
    EXPECT_EQ(value[ciphertext[d - 1]], value[preoutput(des::kFp[d - 1])]) << "bit " << d;

  // Preoutput bits never copied, or never exchanged, reach the ciphertext as they are.
  for (int j : {7, 22, 25, 43, 58}) {
    int d = 1;
    while (des::kFp[d - 1] != j) ++d;
    EXPECT_EQ(ciphertext[d - 1], preoutput(j)) << "preoutput bit " << j;
  }
  EXPECT_EQ(net.gate_count(), 228u);
  EXPECT_EQ(swap_shape(net), (SwapShape{79, 149, 70, 9}));
}

TEST(XorSwap, KeyPreparationsGiveTheKeyWires) {
  Netlist net;
  const KeyWires wires = prepare_keys(net);
  const auto value = evaluate(net, random_inputs(3));
  int input_wires = 0, copies = 0;
  for (int key : {kKey1, kKey2}) {
    for (int bit = 1; bit <= 64; ++bit) {
      const NodeId wire = wires.of(key)[bit - 1];
      if (bit % 8 == 0) {
        EXPECT_EQ(wire, kNoNode);
        continue;
      }
      EXPECT_EQ(value[wire], value[key_bit_input(key, bit)]) << "key " << key << " bit " << bit;
      // Bytes 5..8 are shared: one wire for both keys, but for bit 43.
      if (key == kKey2 && bit > 32)
        EXPECT_EQ(wire == wires.key1[bit - 1], bit != 43) << "bit " << bit;
      else
        ++(Netlist::is_input(wire) ? input_wires : copies);
    }
  }
  EXPECT_EQ(input_wires, 48);
  EXPECT_EQ(copies + 1, 37);  // and K2's own copy of bit 43
  EXPECT_EQ(net.gate_count(), 61u);
  EXPECT_EQ(swap_shape(net), (SwapShape{24, 37, 13, 11}));
}

}  // namespace
