// Test-only: measures of a netlist that tests of more than one module take.
#pragma once

#include <map>
#include <vector>

#include "netlist.h"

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
