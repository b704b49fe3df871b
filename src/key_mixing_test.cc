/*
 * Checks key_group on worked cases, per-pass counts and range refusals, and round_entry_wires on
 * gates per round, operand order and worked entry wires. Rounds read halves of fresh NOT gates, so
 * an operand found in the key tables is the key wire.
 */
#include "key_mixing.h"

#include <gtest/gtest.h>

#include <functional>

#include "des_tables.h"
#include "refusal.h"
#include "xor_swap.h"

namespace {

TEST(KeyMixing, KeyGroupsByPassRoundAndBox) {
  struct Case {
    int pass, round, box;
    std::optional<KeyGroup> group;
  };
  const Case cases[] = {
      {1, 1, 1, KeyGroup{DesKey::K1, 1, 2}},
      {1, 1, 2, std::nullopt},
      {1, 5, 7, KeyGroup{DesKey::K1, 5, 8}},
      {1, 5, 8, KeyGroup{DesKey::K1, 4, 7}},
      {3, 16, 2, KeyGroup{DesKey::K1, 15, 1}},
      {2, 7, 1, std::nullopt},
      {2, 8, 1, std::nullopt},
      {2, 8, 4, KeyGroup{DesKey::K2, 16, 3}},
      {2, 9, 3, KeyGroup{DesKey::K2, 16, 4}},
      {2, 9, 6, KeyGroup{DesKey::K2, 15, 6}},
      {2, 16, 7, KeyGroup{DesKey::K2, 2, 8}},
      {2, 16, 8, KeyGroup{DesKey::K2, 1, 8}},
  };
  for (const Case& c : cases) {
    const auto got = key_group(c.pass, c.round, c.box);
    SCOPED_TRACE(testing::Message()
                 << "pass " << c.pass << " round " << c.round << " box " << c.box);
    ASSERT_EQ(got.has_value(), c.group.has_value());
    if (!got) continue;
    EXPECT_EQ(got->key, c.group->key);
    EXPECT_EQ(got->subkey, c.group->subkey);
    EXPECT_EQ(got->subkey_group, c.group->subkey_group);
  }
}

// Pass 2 leaves rounds 1 to 7 keyless: its rows show that no early answer
// skips a check.
TEST(KeyMixing, KeyGroupRefusesNumbersOutsideTheirRanges) {
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[] { key_group(0, 1, 1); }, "no pass 0"},  {[] { key_group(4, 16, 8); }, "no pass 4"},
      {[] { key_group(2, 0, 1); }, "no round 0"}, {[] { key_group(2, 17, 1); }, "no round 17"},
      {[] { key_group(2, 1, 0); }, "no S-box 0"}, {[] { key_group(2, 1, 9); }, "no S-box 9"},
  };
  for (const Case& c : cases) EXPECT_EQ(out_of_range_message(c.call), c.message);
}

TEST(KeyMixing, KeyedNetworksPerPass) {
  // Passes 1 and 3 key every odd box in 16 rounds and every even box in 15: 64 + 60 = 124; pass 2
  // keys 4 boxes in round 8 and 8 in rounds 9 to 16: 4 + 64 = 68.
  for (auto [pass, keyed] : {std::pair{1, 124}, {2, 68}, {3, 124}}) {
    int count = 0;
    for (int round = 1; round <= 16; ++round)
      for (int box = 1; box <= 8; ++box) count += key_group(pass, round, box).has_value();
    EXPECT_EQ(count, keyed) << "pass " << pass;
  }
}

}  // namespace

namespace {

// Stand-ins for R(r - 1) of every round: gates no key wire can be.
HalfWires fresh_half(Netlist& net) {
  HalfWires half;
  for (int i = 0; i < 32; ++i) half[i] = net.add_not(Netlist::input(128 + i));
  return half;
}

// Searches all 128 entries of both tables.
bool is_key_wire(const KeyWires& keys, NodeId node) {
  for (const auto* table : {&keys.key1, &keys.key2})
    for (NodeId wire : *table)
      if (wire == node) return true;
  return false;
}

TEST(KeyMixing, GatesPerPassAndOperandOrder) {
  Netlist net;
  const KeyWires keys = prepare_keys(net);
  int expansion_first = 0, key_first = 0;
  for (auto [pass, want] : {std::pair{1, 741}, {2, 408}, {3, 741}}) {
    int gates = 0;
    for (int round = 1; round <= 16; ++round) {
      const HalfWires right = fresh_half(net);
      const std::size_t before = net.gate_count();
      round_entry_wires(net, pass, round, right, keys);
      const int made = static_cast<int>(net.gate_count() - before);
      // Six gates per keyed box, so 24 or 48, less one where two inputs share a gate: pass 1 sums
      // to 24 + 15 × 48 - 3 = 741, pass 2 to 24 + 8 × 48 = 408.
      const int full = pass == 2 ? (round < 8 ? 0 : round == 8 ? 24 : 48) : round == 1 ? 24 : 48;
      const bool shares = pass != 2 && (round == 2 || round == 9 || round == 16);
      EXPECT_EQ(made, full - shares) << "pass " << pass << " round " << round;
      gates += made;
      // Gate node ids follow the input wires, so this round's gates start at kInputWires + before.
      for (NodeId g = static_cast<NodeId>(kInputWires + before); g < net.node_count(); ++g)
        ++(is_key_wire(keys, net.gate(g).first) ? key_first : expansion_first);
    }
    EXPECT_EQ(gates, want) << "pass " << pass;
  }
  // 957 + 933 = 1890, every gate of the three passes.
  EXPECT_EQ(expansion_first, 957);
  EXPECT_EQ(key_first, 933);
}

TEST(KeyMixing, WorkedEntryWires) {
  Netlist net;
  const KeyWires keys = prepare_keys(net);
  const InitialHalves initial = initial_permutation(net);
  const auto first = round_entry_wires(net, 1, 1, initial.right, keys);
  // S-box 3 is odd and unshared, so its gate names the expansion wire first and the key wire
  // second.
  const Gate& s3_input4 = net.gate(first[2][3]);
  EXPECT_EQ(s3_input4.first, Netlist::input(173));
  EXPECT_EQ(s3_input4.second, Netlist::input(29));
  // Even boxes are keyless in round 1 of passes 1 and 3, so their entries are the expansion wires
  // themselves.
  for (int box : {2, 4, 6, 8})
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(first[box - 1][i], initial.right[des::kE[6 * (box - 1) + i] - 1]);

  // Input 5 of S-box 6 and input 1 of S-box 7 read R1 bit 24 and one key bit
  // in round 2: one gate serves both, in an order of its own per pass.
  const HalfWires r1 = fresh_half(net);
  for (auto [pass, key_first] : {std::pair{1, true}, {3, false}}) {
    const auto second = round_entry_wires(net, pass, 2, r1, keys);
    // Both inputs hold the one gate; the table puts the key wire first in pass 1 and the expansion
    // wire first in pass 3.
    EXPECT_EQ(second[5][4], second[6][0]);
    const Gate& shared = net.gate(second[5][4]);
    EXPECT_EQ(shared.first, key_first ? Netlist::input(35) : r1[23]) << "pass " << pass;
    EXPECT_EQ(shared.second, key_first ? r1[23] : Netlist::input(35)) << "pass " << pass;
    // Input 6 of S-box 6 is unshared in an even box, so the key wire comes first.
    const Gate& s6_input6 = net.gate(second[5][5]);
    EXPECT_EQ(s6_input6.first, Netlist::input(4));
    EXPECT_EQ(s6_input6.second, r1[24]);
  }
}

}  // namespace
