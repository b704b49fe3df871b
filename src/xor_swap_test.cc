/*
 * Checks the XOR-swap statements and both DES permutations by evaluating each netlist on random
 * inputs and comparing each result wire with the bit that the IP or FP table names. It also pins
 * which bits stay on their own wires, plus the exact gate count and swap shape.
 */
#include "xor_swap.h"

#include <gtest/gtest.h>

#include "circuit_test_support.h"
#include "des_tables.h"
#include "netlist_eval.h"

namespace {

// Same wiring as initial_permutation: block bit 1 is input 135, bit 22 is input 146 and bit 43 is
// input 173.
NodeId block_wire(int d) { return Netlist::input(135 + 8 * ((d - 1) / 8) - (d - 1) % 8); }

TEST(XorSwap, MakesTheDifferenceThenTheCopiesAskedFor) {
  Netlist net;
  const NodeId u = Netlist::input(7), v = Netlist::input(9);
  EXPECT_EQ(xor_swap(net, u, v, false, false).into_upper, kNoNode);
  EXPECT_EQ(net.gate_count(), 0u);

  // Asking only for the lower copy gives two gates: the difference u ^ v, then that difference
  // XORed with v.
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
  // Block bits 22 and 43 are never exchanged, so L0 bit 22 and R0 bit 11 are the bare inputs 146
  // and 173.
  EXPECT_EQ(halves.left[21], Netlist::input(146));
  EXPECT_EQ(halves.right[10], Netlist::input(173));
  EXPECT_EQ(net.gate_count(), 108u);
  EXPECT_EQ(swap_shape(net, all_gates(net)), (SwapShape{46, 62, 16, 30}));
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
  EXPECT_EQ(swap_shape(net, all_gates(net)), (SwapShape{79, 149, 70, 9}));
}

}  // namespace
