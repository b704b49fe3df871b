// Test-only: measures of a netlist and of the unit's text that tests of more
// than one module take.
#pragma once

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "netlist.h"

// The lines of des3_enc in the unit's text, from its head to its closing brace.
inline std::vector<std::string> des3_enc_lines(const std::string& unit) {
  std::vector<std::string> lines;
  std::istringstream in(unit);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    inside = inside || line.rfind("void des3_enc(", 0) == 0;
    if (inside) lines.push_back(line);
    if (inside && line == "}") break;
  }
  return lines;
}

// XOR swap statements among `gates`, found by their shape: a copy is
// XOR(difference, w), the difference being an XOR among `gates` that reads w.
// A full swap copies both ways, a half swap one way.
struct SwapShape {
  int differences = 0, copies = 0, full = 0, half = 0;
  bool operator==(const SwapShape&) const = default;
};

inline SwapShape swap_shape(const Netlist& net, const std::vector<NodeId>& gates) {
  std::vector<bool> among(net.node_count(), false);
  for (NodeId g : gates) among[g] = true;
  std::map<NodeId, int> copies_of;
  for (NodeId g : gates) {
    const Gate& copy = net.gate(g);
    if (copy.kind != GateKind::Xor || !among[copy.first]) continue;
    const Gate& d = net.gate(copy.first);
    if (d.kind == GateKind::Xor && (d.first == copy.second || d.second == copy.second))
      ++copies_of[copy.first];
  }
  SwapShape shape;
  for (const auto& [difference, copies] : copies_of) {
    ++shape.differences;
    shape.copies += copies;
    ++(copies == 2 ? shape.full : shape.half);
  }
  return shape;
}

// Every gate of the netlist, in node order.
inline std::vector<NodeId> all_gates(const Netlist& net) {
  std::vector<NodeId> gates;
  for (NodeId g = kInputWires; g < net.node_count(); ++g) gates.push_back(g);
  return gates;
}

// The longest operand chain to every node, by node: along `gates`, which
// lists operands before their readers, a gate stands one above its highest
// operand; input wires and nodes left out stand at 0. Only the gates that
// `counted` accepts add a step, so a depth in ANDs alone is a chain too.
template <typename Counted>
std::vector<long> longest_chains(const Netlist& net, const std::vector<NodeId>& gates,
                                 Counted counted) {
  std::vector<long> chain(net.node_count(), 0);
  for (NodeId node : gates) {
    const Gate& g = net.gate(node);
    long longest = 0;
    for (int k = 0; k < operand_count(g.kind); ++k)
      longest = std::max(longest, chain[k ? g.second : g.first]);
    chain[node] = longest + (counted(g) ? 1 : 0);
  }
  return chain;
}

inline std::vector<long> longest_chains(const Netlist& net, const std::vector<NodeId>& gates) {
  return longest_chains(net, gates, [](const Gate&) { return true; });
}
