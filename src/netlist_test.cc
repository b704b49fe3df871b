/*
 * Tests every refusal of Netlist at both sides of its boundary on a two-gate netlist: the output
 * NOT of input 3 at node 192, then an XOR at node 193. Each case runs on a fresh copy and expects
 * a pass, std::out_of_range or std::invalid_argument. A refused call must leave the node count and
 * the outputs as they were.
 */
#include "netlist.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Two gates, the first of them an output: the first gate and the last node differ.
Netlist two_gates() {
  Netlist net;
  net.set_outputs({net.add_not(Netlist::input(3))});
  net.add_xor(Netlist::input(0), Netlist::input(1));
  return net;
}

constexpr NodeId kFirstGate = kInputWires;
constexpr NodeId kLastNode = kInputWires + 1;
// The first id past node 193, so not yet a node.
constexpr NodeId kPastLastNode = kInputWires + 2;

TEST(Netlist, EachCheckMeetsItsBoundary) {
  // The boundary constants hold only while two_gates makes exactly two gates.
  ASSERT_EQ(two_gates().node_count(), kPastLastNode);
  enum class Outcome { kPasses, kOutOfRange, kInvalidArgument };
  struct Case {
    const char* call;
    std::function<void(Netlist&)> run;
    Outcome outcome;
  };
  using enum Outcome;
  // gate(191) throws std::out_of_range because 191 - 192 wraps to the largest NodeId, far past the
  // end of the gate vector.
  const Case kCases[] = {
      {"input(-1)", [](Netlist&) { Netlist::input(-1); }, kOutOfRange},
      {"input(0)", [](Netlist&) { Netlist::input(0); }, kPasses},
      {"input(191)", [](Netlist&) { Netlist::input(191); }, kPasses},
      {"input(192)", [](Netlist&) { Netlist::input(192); }, kOutOfRange},
      {"first operand past the last node",
       [](Netlist& n) { n.add_and(kPastLastNode, Netlist::input(0)); }, kInvalidArgument},
      {"second operand past the last node",
       [](Netlist& n) { n.add_or(Netlist::input(0), kPastLastNode); }, kInvalidArgument},
      {"operands up to the last node", [](Netlist& n) { n.add_xor(kLastNode, Netlist::input(0)); },
       kPasses},
      {"NOT of the node past the last", [](Netlist& n) { n.add_not(kPastLastNode); },
       kInvalidArgument},
      {"NOT of the last node", [](Netlist& n) { n.add_not(kLastNode); }, kPasses},
      {"one node read twice", [](Netlist& n) { n.add_xor(Netlist::input(2), Netlist::input(2)); },
       kInvalidArgument},
      {"output: the last input wire", [](Netlist& n) { n.set_outputs({kFirstGate - 1}); },
       kInvalidArgument},
      {"output: the first gate", [](Netlist& n) { n.set_outputs({kFirstGate}); }, kPasses},
      {"output: past the last node", [](Netlist& n) { n.set_outputs({kPastLastNode}); },
       kInvalidArgument},
      {"output: the last node", [](Netlist& n) { n.set_outputs({kLastNode}); }, kPasses},
      {"output: a gate twice", [](Netlist& n) { n.set_outputs(std::vector<NodeId>(2, kLastNode)); },
       kInvalidArgument},
      {"gate of the last input wire", [](Netlist& n) { n.gate(kFirstGate - 1); }, kOutOfRange},
      {"gate of the first gate", [](Netlist& n) { n.gate(kFirstGate); }, kPasses},
      {"gate past the last node", [](Netlist& n) { n.gate(kPastLastNode); }, kOutOfRange},
      {"gate of the last node", [](Netlist& n) { n.gate(kLastNode); }, kPasses},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.call);
    Netlist net = two_gates();
    switch (c.outcome) {
      // A passing call may add a gate, so continue skips the unchanged-netlist checks for it.
      case kPasses: EXPECT_NO_THROW(c.run(net)); continue;
      case kOutOfRange: EXPECT_THROW(c.run(net), std::out_of_range); break;
      case kInvalidArgument: EXPECT_THROW(c.run(net), std::invalid_argument); break;
    }
    // A refused call leaves the netlist as it was.
    EXPECT_EQ(net.node_count(), kPastLastNode);
    EXPECT_EQ(net.outputs(), std::vector<NodeId>{kFirstGate});
  }
}

}  // namespace
