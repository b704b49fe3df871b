/*
 * Tests the S-box networks on entry wires scattered over the inputs. It checks the outputs against
 * the published table on all 64 inputs, the gate counts by kind and the shape every network takes.
 * It also checks the exact statements NetworkBuilder makes for small functions and that separate
 * calls share no gates. Truth tables are 64 lanes wide, lane t holding a node's value at entry
 * bits t with x1 the most significant, the layout the builder uses.
 */
#include "sbox_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "circuit_test_support.h"
#include "des_tables.h"
#include "emission.h"
#include "netlist_eval.h"
#include "sbox_network_internal.h"

namespace {

// Scattered, out of order, so a mix-up of entries shows.
constexpr std::array<NodeId, 6> kEntries = {17, 3, 150, 42, 99, 8};

struct Network {
  NodeId first_gate;  // gates [first_gate, end) were added by the call
  NodeId end;
  std::array<NodeId, 4> outputs;
};

// Gates are numbered in the order added, so the node counts before and after the call bound the
// network's gates.
Network add_network(Netlist& net, int box, const std::array<NodeId, 6>& entries = kEntries) {
  const auto first = static_cast<NodeId>(net.node_count());
  const auto outputs = build_sbox_network(net, box, entries);
  return {first, static_cast<NodeId>(net.node_count()), outputs};
}

bool is_kind(const Netlist& net, NodeId node, GateKind kind) {
  return !Netlist::is_input(node) && net.gate(node).kind == kind;
}

// A NOT's second operand is kNoNode, so it is left out.
std::vector<NodeId> operands(const Netlist& net, NodeId node) {
  const Gate& g = net.gate(node);
  if (g.kind == GateKind::Not) return {g.first};
  return {g.first, g.second};
}

// The gates the outputs depend on, ascending (operands before readers).
std::vector<NodeId> cone(const Netlist& net, const std::array<NodeId, 4>& outputs) {
  // Depth-first from the outputs, stopping at input wires; the std::set gives ascending ids, which
  // is operand-first order because a gate reads only earlier nodes.
  std::set<NodeId> seen;
  std::vector<NodeId> todo(outputs.begin(), outputs.end());
  while (!todo.empty()) {
    const NodeId node = todo.back();
    todo.pop_back();
    if (Netlist::is_input(node) || !seen.insert(node).second) continue;
    for (NodeId operand : operands(net, node)) todo.push_back(operand);
  }
  return {seen.begin(), seen.end()};
}

// Every node's truth table: lane t holds its value for the entry bits of t,
// x1 the most significant.
std::vector<Lanes> truth_tables(const Netlist& net) {
  std::array<Lanes, kInputWires> inputs{};
  for (int i = 0; i < 6; ++i)
    for (int t = 0; t < 64; ++t) inputs[kEntries[i]] |= Lanes((t >> (5 - i)) & 1) << t;
  return evaluate(net, inputs);
}

TEST(SboxNetwork, ComputesThePublishedTableOnEveryInput) {
  for (int box = 1; box <= 8; ++box) {
    Netlist net;
    const Network network = add_network(net, box);
    const auto table = truth_tables(net);
    for (int t = 0; t < 64; ++t) {
      const int x1 = t >> 5, x6 = t & 1, column = (t >> 1) & 15;
      // Row from x1 and x6, column from the middle four bits: t = 33 gives row 3, column 0, table
      // index 48.
      const int expected = des::kSBoxes[box - 1][(2 * x1 + x6) * 16 + column];
      int got = 0;
      // y1 enters first and ends as the most significant bit.
      for (NodeId y : network.outputs) got = 2 * got + static_cast<int>(table[y] >> t & 1);
      EXPECT_EQ(got, expected) << "S" << box << " input " << t;
    }
  }
}

TEST(SboxNetwork, GateCountsByKind) {
  // repeats: statements beyond the distinct functions (other than x1..x6) they compute.
  struct Counts {
    int box, and_count, not_count, xor_count, repeats;
  };
  // S1 worked: 52 + 11 + 93 = 156 gates with 30 repeats, so they compute 126 distinct functions
  // besides the entries.
  const Counts kCounts[] = {{1, 52, 11, 93, 30}, {2, 45, 9, 89, 26},  {3, 47, 10, 89, 26},
                            {4, 57, 7, 100, 38}, {5, 52, 8, 100, 30}, {6, 49, 7, 97, 30},
                            {7, 46, 8, 91, 27},  {8, 50, 10, 95, 33}};
  // All eight networks go into one netlist too; 1222 is the sum of the eight per-box totals, so
  // adding a network beside others changes nothing.
  Netlist round;
  for (const Counts& c : kCounts) {
    Netlist net;
    const Network network = add_network(net, c.box);
    add_network(round, c.box);
    const auto gates = cone(net, network.outputs);
    std::map<GateKind, int> by_kind;
    for (NodeId g : gates) ++by_kind[net.gate(g).kind];
    EXPECT_EQ(by_kind[GateKind::And], c.and_count) << "S" << c.box;
    EXPECT_EQ(by_kind[GateKind::Not], c.not_count) << "S" << c.box;
    EXPECT_EQ(by_kind[GateKind::Xor], c.xor_count) << "S" << c.box;
    EXPECT_EQ(gates.size(), static_cast<std::size_t>(c.and_count + c.not_count + c.xor_count));
    // Equal counts mean the call adds no gate outside the cone.
    EXPECT_EQ(net.gate_count(), gates.size()) << "S" << c.box << " adds a gate nothing reads";

    const auto table = truth_tables(net);
    std::set<std::uint64_t> functions;
    for (NodeId g : gates) functions.insert(table[g]);
    // Entry functions are removed, so a gate that recomputes an entry counts as a repeat.
    for (NodeId x : kEntries) functions.erase(table[x]);
    EXPECT_EQ(gates.size() - functions.size(), static_cast<std::size_t>(c.repeats)) << "S" << c.box;
  }
  EXPECT_EQ(round.gate_count(), 1222u);
}

TEST(SboxNetwork, StructureOfEveryNetwork) {
  for (int box = 1; box <= 8; ++box) {
    SCOPED_TRACE("S" + std::to_string(box));
    Netlist net;
    const Network network = add_network(net, box);
    const auto gates = cone(net, network.outputs);
    const auto [x1, x2, x3, x4, x5, x6] = kEntries;
    const std::set<NodeId> outputs(network.outputs.begin(), network.outputs.end());
    ASSERT_EQ(outputs.size(), 4u);

    // Root of every output: XOR(a, AND(x1, XOR(b, a))).
    std::set<NodeId> root_ands;
    // The expected root is the general multiplexer case with select x1: the AND reads x1 first and
    // the difference XOR reads a second.
    for (NodeId y : network.outputs) {
      ASSERT_TRUE(is_kind(net, y, GateKind::Xor));
      const NodeId a = net.gate(y).first, t = net.gate(y).second;
      ASSERT_TRUE(is_kind(net, t, GateKind::And));
      EXPECT_EQ(net.gate(t).first, x1);
      const NodeId d = net.gate(t).second;
      ASSERT_TRUE(is_kind(net, d, GateKind::Xor));
      EXPECT_EQ(net.gate(d).second, a);
      root_ands.insert(t);
    }

    // x1..x4 are the only selects, because functions of x5 and x6 alone go to the leaf rows.
    const std::set<NodeId> selects = {x1, x2, x3, x4};
    NodeId not_x4 = kNoNode;
    std::multiset<NodeId> negated;  // entry wires under a NOT
    std::set<NodeId> x1_readers;
    // Keyed by kind and sorted operands, as share_or_add keys them, so a duplicated gate shows as
    // a failed insert.
    std::set<std::tuple<GateKind, NodeId, NodeId>> statements;
    const auto longest_chain = longest_chains(net, gates);
    const auto and_depth =
        longest_chains(net, gates, [](const Gate& g) { return g.kind == GateKind::And; });
    int xor_naming_x4_first = 0;
    for (NodeId g : gates) {
      const Gate& gate = net.gate(g);
      const auto ops = operands(net, g);
      for (NodeId op : ops) {
        // Outputs are for the caller only; inside, a network reads only its entries and its own
        // gates.
        EXPECT_EQ(outputs.count(op), 0u) << "an output is read inside its network";
        EXPECT_TRUE(std::find(kEntries.begin(), kEntries.end(), op) != kEntries.end() ||
                    (op >= network.first_gate && op < network.end));
        if (op == x1) x1_readers.insert(g);
      }
      // A NOT lists one operand, so low and high are then the same node.
      const NodeId low = *std::min_element(ops.begin(), ops.end());
      const NodeId high = *std::max_element(ops.begin(), ops.end());
      EXPECT_TRUE(statements.insert({gate.kind, low, high}).second) << "repeated statement";

      if (gate.kind == GateKind::Not && Netlist::is_input(gate.first)) {
        negated.insert(gate.first);
        if (gate.first == x4) not_x4 = g;
      }
      if (gate.kind == GateKind::Xor) {
        const NodeId u = gate.first;
        EXPECT_NE(u, x2);
        EXPECT_NE(u, x3);
        if (u == x4) ++xor_naming_x4_first;
      }
    }
    // A select (or NOT x4) read by an AND stands first there.
    for (NodeId g : gates) {
      const Gate& gate = net.gate(g);
      if (gate.kind != GateKind::And) continue;
      // NOT x4 counts as a select because a multiplexer on x4 with f1 = 0 makes AND(NOT x4, f0).
      const auto reads_select = [&](NodeId op) { return selects.count(op) > 0 || op == not_x4; };
      if (reads_select(gate.first) || reads_select(gate.second)) {
        EXPECT_TRUE(reads_select(gate.first));
      }
    }
    EXPECT_EQ(xor_naming_x4_first, box == 5 ? 1 : 0);
    // x1 is the top select, so only the root ANDs may read it.
    EXPECT_EQ(x1_readers, root_ands);
    for (NodeId n : negated) {
      EXPECT_TRUE(n == x4 || n == x5 || n == x6);
      EXPECT_EQ(negated.count(n), 1u);
    }
    for (NodeId y : network.outputs) {
      EXPECT_EQ(and_depth[y], 5);
      EXPECT_GE(longest_chain[y], 14);
      EXPECT_LE(longest_chain[y], 16);
    }
  }
}

// The builder's entry tables again, so traces can be asked for in its layout.
constexpr std::uint64_t kOnes = ~std::uint64_t{0};
constexpr std::uint64_t X1 = 0xFFFFFFFF00000000, X2 = 0xFFFF0000FFFF0000, X3 = 0xFF00FF00FF00FF00,
                        X4 = 0xF0F0F0F0F0F0F0F0, X5 = 0xCCCCCCCCCCCCCCCC, X6 = 0xAAAAAAAAAAAAAAAA;

// f0 where x4 is 0, f1 where it is 1.
constexpr std::uint64_t on_x4(std::uint64_t f0, std::uint64_t f1) { return (~X4 & f0) | (X4 & f1); }

// "s0=XOR(x6,x5) s1=NOT(s0) | s1": the statements made, then the wire of each function.
std::string render(const SboxTrace& trace) {
  // Refs below 6 name entries x1..x6; ref 6 + i names statement s_i.
  const auto name = [](int operand) {
    return operand < 6 ? "x" + std::to_string(operand + 1) : "s" + std::to_string(operand - 6);
  };
  std::string text;
  for (std::size_t i = 0; i < trace.made.size(); ++i) {
    const SboxStatement& st = trace.made[i];
    const char* kind = st.kind == GateKind::Xor ? "XOR" : st.kind == GateKind::And ? "AND" : "NOT";
    text += "s" + std::to_string(i) + "=" + kind + "(" + name(st.first) +
            (st.kind == GateKind::Not ? "" : "," + name(st.second)) + ") ";
  }
  text += "|";
  for (int r : trace.results) text += " " + name(r);
  return text;
}

// Each rule of make is reached by a small function that needs it. In "NOT of a NOT", asking for
// the complement of s3 returns its operand s2 and makes nothing.
TEST(SboxNetwork, MakeFollowsEachRuleWithItsOperandOrder) {
  struct Case {
    const char* rule;
    std::vector<std::uint64_t> functions;
    const char* made;
  };
  // Case 6 traced: f0 = NOT(x5 XOR x6) is the leaf pair s0, s1. f1 = NOT x5 AND NOT x6 is s2..s4.
  // The difference s4 XOR s1 meets no rewrite rule and becomes s5. Then s6 = AND(x4, s5) and s7 =
  // XOR(s1, s6).
  const Case kCases[] = {
      {"table hit", {X5, X5 & X6, X5 & X6}, "s0=AND(x5,x6) | x5 s0 s0"},
      {"leaf NOT x5", {~X5}, "s0=NOT(x5) | s0"},
      {"leaf NOT x6", {~X6}, "s0=NOT(x6) | s0"},
      {"leaf x5 AND x6", {X5 & X6}, "s0=AND(x5,x6) | s0"},
      {"leaf x5 AND NOT x6", {X5 & ~X6}, "s0=NOT(x6) s1=AND(x5,s0) | s1"},
      {"leaf NOT x5 AND x6", {~X5 & X6}, "s0=NOT(x5) s1=AND(s0,x6) | s1"},
      {"leaf NOT x5 AND NOT x6", {~X5 & ~X6}, "s0=NOT(x5) s1=NOT(x6) s2=AND(s0,s1) | s2"},
      {"leaf x5 XOR x6", {X5 ^ X6}, "s0=XOR(x6,x5) | s0"},
      {"leaf NOT (x5 XOR x6)", {~(X5 ^ X6)}, "s0=XOR(x6,x5) s1=NOT(s0) | s1"},
      {"leaf NOT (x5 AND x6)", {~(X5 & X6)}, "s0=AND(x5,x6) s1=NOT(s0) | s1"},
      {"leaf NOT x5 OR x6", {~X5 | X6}, "s0=NOT(x6) s1=AND(x5,s0) s2=NOT(s1) | s2"},
      {"leaf x5 OR NOT x6", {X5 | ~X6}, "s0=NOT(x6) s1=AND(x5,x6) s2=XOR(s0,s1) | s2"},
      {"leaf x5 OR x6", {X5 | X6}, "s0=NOT(x6) s1=AND(x5,s0) s2=XOR(x6,s1) | s2"},
      {"complement hit",
       {on_x4(X5, X6), ~on_x4(X5, X6)},
       "s0=XOR(x6,x5) s1=AND(x4,s0) s2=XOR(x5,s1) s3=NOT(s2) | s2 s3"},
      {"select is the first input depended on",
       {X2 & X3, X3 ^ X1},
       "s0=AND(x2,x3) s1=XOR(x3,x1) | s0 s1"},
      {"case 1", {on_x4(0, X5 ^ X6)}, "s0=XOR(x6,x5) s1=AND(x4,s0) | s1"},
      {"case 2", {on_x4(X5, 0)}, "s0=NOT(x4) s1=AND(s0,x5) | s1"},
      {"case 3", {on_x4(X5 & X6, ~(X5 & X6))}, "s0=AND(x5,x6) s1=XOR(s0,x4) | s1"},
      {"case 4", {on_x4(kOnes, X5 & X6)}, "s0=AND(x5,x6) s1=NOT(s0) s2=AND(x4,s1) s3=NOT(s2) | s3"},
      {"case 5",
       {on_x4(X5 ^ X6, kOnes)},
       "s0=XOR(x6,x5) s1=NOT(s0) s2=AND(x4,s1) s3=XOR(s0,s2) | s3"},
      {"case 6",
       {on_x4(~(X5 ^ X6), ~X5 & ~X6)},
       "s0=XOR(x6,x5) s1=NOT(s0) s2=NOT(x5) s3=NOT(x6) s4=AND(s2,s3) s5=XOR(s4,s1) "
       "s6=AND(x4,s5) s7=XOR(s1,s6) | s7"},
      {"NOT of a NOT",
       {on_x4(kOnes, X5 & X6), ~on_x4(kOnes, X5 & X6)},
       "s0=AND(x5,x6) s1=NOT(s0) s2=AND(x4,s1) s3=NOT(s2) | s3 s2"},
      {"XOR of two NOTs",
       {on_x4(~X5, ~X6)},
       "s0=NOT(x5) s1=NOT(x6) s2=XOR(x6,x5) s3=AND(x4,s2) s4=XOR(s0,s3) | s4"},
      // The difference gives x5 (s2 stays unread), then the result shares x5.
      {"XOR of two ANDs with an operand in common",
       {on_x4(X5 & X6, X5 & ~X6)},
       "s0=AND(x5,x6) s1=NOT(x6) s2=AND(x5,s1) s3=AND(x4,x5) s4=XOR(x6,x4) s5=AND(s4,x5) | s5"},
      {"XOR of an operand and its AND",
       {on_x4(X5 & X6, X6)},
       "s0=AND(x5,x6) s1=NOT(x5) s2=AND(s1,x6) s3=AND(x4,s2) s4=XOR(s0,s3) | s4"},
      {"XOR of an AND and its first operand",
       {on_x4(X5, X5 & X6)},
       "s0=AND(x5,x6) s1=NOT(x6) s2=AND(s1,x5) s3=AND(x4,s2) s4=XOR(x5,s3) | s4"},
      {"sharing in the other order",
       {on_x4(~X6, X5 & X6), X5 | ~X6},
       "s0=NOT(x6) s1=AND(x5,x6) s2=XOR(s1,s0) s3=AND(x4,s2) s4=XOR(s0,s3) | s4 s2"},
  };
  // render lists unread statements too, so a rule that makes more than it needs shows here.
  for (const Case& c : kCases) EXPECT_EQ(render(trace_sbox_make(c.functions)), c.made) << c.rule;
}

TEST(SboxNetwork, FirstStatementsOfS1) {
  Netlist net;
  const Network network = add_network(net, 1);
  const auto [x1, x2, x3, x4, x5, x6] = kEntries;
  // These eight gates are case 6 of the trace test: the general multiplexer on x4 of NOT(x5 XOR
  // x6) and NOT x5 AND NOT x6.
  const NodeId u = network.first_gate, v = u + 1, not5 = u + 2, not6 = u + 3, w = u + 4,
               difference = u + 5, t = u + 6, mux = u + 7;
  struct Expected {
    NodeId node;
    GateKind kind;
    NodeId first, second;
  };
  const Expected kFirst[] = {
      {u, GateKind::Xor, x6, x5},         {v, GateKind::Not, u, kNoNode},
      {not5, GateKind::Not, x5, kNoNode}, {not6, GateKind::Not, x6, kNoNode},
      {w, GateKind::And, not5, not6},     {difference, GateKind::Xor, w, v},
      {t, GateKind::And, x4, difference}, {mux, GateKind::Xor, v, t},
  };
  for (const Expected& e : kFirst) {
    const Gate& g = net.gate(e.node);
    EXPECT_EQ(g.kind, e.kind) << e.node - u;
    EXPECT_EQ(g.first, e.first) << e.node - u;
    if (e.kind != GateKind::Not) {
      EXPECT_EQ(g.second, e.second) << e.node - u;
    }
  }

  // The walk from the outputs writes them in that order too.
  net.set_outputs({network.outputs.begin(), network.outputs.end()});
  const Emission emission = emit(net);
  ASSERT_GE(emission.order.size(), 8u);
  EXPECT_EQ(std::vector<NodeId>(emission.order.begin(), emission.order.begin() + 8),
            (std::vector<NodeId>{u, v, not5, not6, w, difference, t, mux}));
}

TEST(SboxNetwork, EachCallMakesItsOwnGates) {
  // The first network's x5 and x6 become the second's x1 and x2, so the two networks read shared
  // input wires.
  constexpr std::array<NodeId, 6> kNext = {kEntries[4], kEntries[5], 60, 61, 62, 63};
  struct Case {
    int first_box, second_box;
    std::array<NodeId, 6> second_entries;
  };
  const Case kCases[] = {
      {1, 1, kEntries},  // the same entry wires twice
      {3, 3, kNext},     // same box, other wires
      {1, 2, kNext},     // x5, x6 of one are x1, x2 of the next
      {8, 1, kNext},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("S" + std::to_string(c.first_box) + " then S" + std::to_string(c.second_box));
    Netlist net;
    const Network first = add_network(net, c.first_box);
    const Network second = add_network(net, c.second_box, c.second_entries);
    for (const auto& [network, entries] :
         {std::pair{first, kEntries}, std::pair{second, c.second_entries}}) {
      std::set<NodeId> inputs_read;
      for (NodeId g = network.first_gate; g < network.end; ++g)
        for (NodeId op : operands(net, g)) {
          // An input read must be an entry of this call, and a gate read must come earlier in the
          // same network.
          if (Netlist::is_input(op))
            inputs_read.insert(op);
          else
            EXPECT_TRUE(op >= network.first_gate && op < g) << "reads another network's gate";
        }
      EXPECT_EQ(inputs_read, std::set<NodeId>(entries.begin(), entries.end()));
      for (NodeId y : network.outputs) EXPECT_TRUE(y >= network.first_gate && y < network.end);
    }
    // Only same-box pairs have the same plan to compare statement by statement.
    if (c.first_box != c.second_box) continue;
    // Same S-box: the same statements in the same order, up to the wires read.
    ASSERT_EQ(first.end - first.first_gate, second.end - second.first_gate);
    // Filled in gate order, so every operand is mapped before it is looked up.
    std::map<NodeId, NodeId> renamed;
    for (int i = 0; i < 6; ++i) renamed[kEntries[i]] = c.second_entries[i];
    for (NodeId g = first.first_gate; g < first.end; ++g) {
      const NodeId h = second.first_gate + (g - first.first_gate);
      renamed[g] = h;
      ASSERT_EQ(net.gate(g).kind, net.gate(h).kind);
      const auto a = operands(net, g), b = operands(net, h);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(renamed.at(a[k]), b[k]);
    }
    for (int j = 0; j < 4; ++j) EXPECT_EQ(renamed.at(first.outputs[j]), second.outputs[j]);
  }
}

TEST(SboxNetwork, RejectsAnUnknownBoxOrRepeatedEntries) {
  Netlist net;
  EXPECT_THROW(build_sbox_network(net, 0, kEntries), std::out_of_range);
  EXPECT_THROW(build_sbox_network(net, 9, kEntries), std::out_of_range);
  // Entries 1 and 6 are both wire 1.
  EXPECT_THROW(build_sbox_network(net, 1, {1, 2, 3, 4, 5, 1}), std::invalid_argument);
  // Every refusal comes before any gate is added.
  EXPECT_EQ(net.gate_count(), 0u);
}

}  // namespace
