/*
 * Tests how the two DES keys K1 and K2 reach the circuit against a reference subkey computation.
 * It checks which input wire carries each key bit, which numbers are refused, and which wires and
 * gates the key preparation adds. Key bits and subkey bits count from 1 at the most significant
 * end, and every eighth key bit has no wire.
 */
#include "key_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "circuit_test_support.h"
#include "des_reference.h"
#include "netlist_eval.h"
#include "refusal.h"

namespace {

const char* key_name(DesKey key) { return key == DesKey::K1 ? "K1" : "K2"; }

TEST(KeySchedule, SubkeyBitsFollowThePublishedSchedule) {
  for (int n = 1; n <= 64; ++n) {
    if (n % 8 == 0) continue;
    // Only key bit n is set, counted from the top: n = 1 gives 1 << 63, so subkey bit j must be 1
    // exactly where subkey_key_bit names n.
    const auto subkeys = des_subkeys(std::uint64_t{1} << (64 - n));
    for (int round = 1; round <= 16; ++round)
      for (int j = 1; j <= 48; ++j)
        ASSERT_EQ(subkeys[round - 1] >> (48 - j) & 1, subkey_key_bit(round, j) == n ? 1u : 0u)
            << "key bit " << n << ", round " << round << ", subkey bit " << j;
  }
}

TEST(KeySchedule, KeyBitsLieOnTheirArgumentsBits) {
  struct Case {
    DesKey key;
    int bit, wire;
  };
  // Within a byte the key numbering runs against the wires: K1 bit 1 is wire 7 and bit 8 is wire
  // 0, while bit 33 of either key is wire 39.
  const Case cases[] = {
      {DesKey::K1, 1, 7},  {DesKey::K1, 8, 0},   {DesKey::K1, 57, 63}, {DesKey::K1, 64, 56},
      {DesKey::K2, 1, 71}, {DesKey::K2, 32, 88}, {DesKey::K2, 33, 39}, {DesKey::K1, 33, 39},
  };
  for (const Case& c : cases)
    EXPECT_EQ(key_bit_input(c.key, c.bit), NodeId(c.wire))
        << "key " << key_name(c.key) << " bit " << c.bit;
}

TEST(KeySchedule, RefusesNumbersOutsideTheirRanges) {
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[] { key_bit_input(DesKey::K1, 0); }, "no key bit 0"},
      {[] { key_bit_input(DesKey::K2, 65); }, "no key bit 65"},
      {[] { subkey_key_bit(0, 1); }, "no round 0"},
      {[] { subkey_key_bit(17, 48); }, "no round 17"},
      {[] { subkey_key_bit(1, 0); }, "no subkey bit 0"},
      {[] { subkey_key_bit(16, 49); }, "no subkey bit 49"},
  };
  for (const Case& c : cases) EXPECT_EQ(out_of_range_message(c.call), c.message);
}

TEST(KeySchedule, KeyPreparationsGiveTheKeyWires) {
  Netlist net;
  const KeyWires wires = prepare_keys(net);
  const auto value = evaluate(net, random_inputs(3));
  int input_wires = 0, copies = 0;
  for (DesKey key : {DesKey::K1, DesKey::K2}) {
    for (int bit = 1; bit <= 64; ++bit) {
      const NodeId wire = wires.of(key)[bit - 1];
      if (bit % 8 == 0) {
        EXPECT_EQ(wire, kNoNode);
        continue;
      }
      EXPECT_EQ(value[wire], value[key_bit_input(key, bit)])
          << "key " << key_name(key) << " bit " << bit;
      // Bytes 5..8 are shared: one wire for both keys, but for bit 43.
      if (key == DesKey::K2 && bit > 32)
        EXPECT_EQ(wire == wires.key1[bit - 1], bit != 43) << "bit " << bit;
      else
        ++(Netlist::is_input(wire) ? input_wires : copies);
    }
  }
  // K1's 56 non-parity bits plus the 28 among K2's first 32 bits give 84 counted wires: 48 input
  // wires and 36 copies.
  EXPECT_EQ(input_wires, 48);
  EXPECT_EQ(copies + 1, 37);  // and K2's own copy of bit 43
  EXPECT_EQ(net.gate_count(), 61u);
  EXPECT_EQ(swap_shape(net, all_gates(net)), (SwapShape{24, 37, 13, 11}));
}

}  // namespace
