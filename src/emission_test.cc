/*
 * Checks emit on small netlists: statement order from the depth-first walk, wire numbers of plain
 * gates, outputs and the constant, kNoWire for an unreached gate, a million-deep chain, and the
 * refusal of a second constant.
 */
#include "emission.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "output_tail.h"

namespace {

NodeId in(int n) { return Netlist::input(n); }

TEST(Emission, FirstOperandIsWrittenFirst) {
  Netlist net;
  const NodeId a = net.add_xor(in(0), in(1));
  const NodeId b = net.add_and(in(2), in(3));
  const NodeId ba = net.add_xor(b, a);
  const NodeId ab = net.add_or(a, b);
  net.set_outputs({ba, ab});
  const Emission e = emit(net);
  EXPECT_EQ(e.order, (std::vector<NodeId>{b, a, ba, ab}));
  // Four statements on 192 input wires give W = 196; outputs ba and ab take 194 and 195, so b and
  // a, written first, take 192 and 193.
  EXPECT_EQ(e.wire_count, 196u);
  EXPECT_EQ(e.wire[b], 192u);
  EXPECT_EQ(e.wire[a], 193u);
  EXPECT_EQ(e.wire[ba], 194u);
  EXPECT_EQ(e.wire[ab], 195u);
}

TEST(Emission, NodeReachedAgainKeepsItsFirstPlace) {
  Netlist net;
  const NodeId shared = net.add_not(in(5));
  const NodeId x = net.add_xor(in(1), shared);
  const NodeId y = net.add_and(shared, x);
  net.set_outputs({y});
  const Emission e = emit(net);
  EXPECT_EQ(e.order, (std::vector<NodeId>{shared, x, y}));
}

TEST(Emission, OutputWrittenInsideAnEarlierConeKeepsItsNumber) {
  Netlist net;
  const NodeId late = net.add_not(in(0));         // output 1
  const NodeId inner = net.add_xor(late, in(1));  // plain gate
  const NodeId early = net.add_and(inner, late);  // output 0
  net.set_outputs({early, late});
  const Emission e = emit(net);
  EXPECT_EQ(e.order, (std::vector<NodeId>{late, inner, early}));  // output 1's turn adds nothing
  // W = 195 with two outputs: early, output 0, gets 193 and late, output 1, gets 194 though
  // written first; inner, the only plain gate, gets 192.
  EXPECT_EQ(e.wire_count, 195u);
  EXPECT_EQ(e.wire[early], 193u);
  EXPECT_EQ(e.wire[late], 194u);
  EXPECT_EQ(e.wire[inner], 192u);
}

TEST(Emission, ConstantTakesTheNumberAboveItsNegation) {
  Netlist net;
  std::array<NodeId, kCiphertextBits> bits;
  for (int j = 0; j < kCiphertextBits; ++j) bits[j] = net.add_not(in(j));
  const NodeId unread = net.add_and(in(0), in(1));
  set_outputs_with_tail(net, bits);
  const Emission e = emit(net);

  ASSERT_EQ(e.order.size(), 64u + 34u);
  EXPECT_EQ(e.wire_count, 192u + 98u);
  const NodeId constant = e.order[64];
  const NodeId negation = e.order[65];
  EXPECT_EQ(net.gate(constant).kind, GateKind::Const);
  EXPECT_EQ(net.gate(negation).first, constant);
  // The constant at W - 97 = 193 is one above its negation at 192, the first plain number, which
  // leaves 96 outputs at the top.
  EXPECT_EQ(e.wire[constant], e.wire_count - 97);
  EXPECT_EQ(e.wire[negation], e.wire_count - 98);
  EXPECT_EQ(e.wire[net.outputs()[64]], e.wire_count - 32);
  EXPECT_EQ(e.wire[unread], kNoWire);
}

TEST(Emission, DeepChainsNeedNoDeepStack) {
  Netlist net;
  NodeId last = in(0);
  // Each gate's first operand is the gate before, so a walk that recursed per operand would nest a
  // million deep.
  for (int i = 0; i < 1'000'000; ++i) last = net.add_xor(last, in(1 + i % 2));
  net.set_outputs({last});
  const Emission e = emit(net);
  EXPECT_EQ(e.order.size(), 1'000'000u);
  EXPECT_EQ(e.wire[last], e.wire_count - 1);
}

TEST(Emission, RefusesASecondConstant) {
  Netlist net;
  const NodeId a = net.add_const();
  const NodeId b = net.add_const();
  net.set_outputs({net.add_xor(a, b)});
  EXPECT_THROW(emit(net), std::invalid_argument);
}

}  // namespace
