// Test helper: evaluates a netlist on 64 input assignments at once, lane k of
// every word being assignment k.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "netlist.h"

using Lanes = std::uint64_t;

// Gates only read earlier nodes, so node order is an evaluation order.
inline std::vector<Lanes> evaluate(const Netlist& netlist,
                                   const std::array<Lanes, kInputWires>& inputs) {
  std::vector<Lanes> value(inputs.begin(), inputs.end());
  value.resize(netlist.node_count());
  for (NodeId node = kInputWires; node < netlist.node_count(); ++node) {
    const Gate& g = netlist.gate(node);
    switch (g.kind) {
      case GateKind::Xor: value[node] = value[g.first] ^ value[g.second]; break;
      case GateKind::And: value[node] = value[g.first] & value[g.second]; break;
      case GateKind::Or: value[node] = value[g.first] | value[g.second]; break;
      case GateKind::Not: value[node] = ~value[g.first]; break;
      case GateKind::Const: value[node] = 0; break;
    }
  }
  return value;
}

// Independent random bits on every lane of every input wire.
inline std::array<Lanes, kInputWires> random_inputs(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::array<Lanes, kInputWires> inputs;
  for (Lanes& lanes : inputs) lanes = rng();
  return inputs;
}
