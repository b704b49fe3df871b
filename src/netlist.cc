/*
 * Builds the circuit graph one gate at a time. Each add checks that its operands are existing
 * nodes, so a gate reads only nodes made before it and node order is an evaluation order. Every
 * check runs before anything is stored, so a refused call leaves the netlist unchanged.
 */
#include "netlist.h"

#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "range_check.h"

int operand_count(GateKind kind) {
  switch (kind) {
    case GateKind::Xor:
    case GateKind::And:
    case GateKind::Or: return 2;
    case GateKind::Not: return 1;
    case GateKind::Const: return 0;
  }
  // Reached only for a value outside the listed kinds, such as one made by a cast.
  throw std::logic_error("no gate kind " + std::to_string(static_cast<int>(kind)));
}

NodeId Netlist::input(int n) {
  check_range("input wire", n, 0, static_cast<int>(kInputWires) - 1);
  return static_cast<NodeId>(n);
}

void Netlist::check_operand(NodeId node) const {
  // This also refuses kNoNode, the largest NodeId.
  if (node >= node_count())
    throw std::invalid_argument("operand " + std::to_string(node) + " is not a node yet");
}

NodeId Netlist::add2(GateKind kind, NodeId first, NodeId second) {
  check_operand(first);
  check_operand(second);
  if (first == second)
    throw std::invalid_argument("a gate may not read node " + std::to_string(first) + " twice");
  gates_.push_back({kind, first, second});
  // The new node is kInputWires plus the gate's index, so the first gate is node 192.
  return static_cast<NodeId>(node_count() - 1);
}

NodeId Netlist::add_not(NodeId operand) {
  check_operand(operand);
  gates_.push_back({GateKind::Not, operand, kNoNode});
  return static_cast<NodeId>(node_count() - 1);
}

NodeId Netlist::add_const() {
  gates_.push_back({GateKind::Const, kNoNode, kNoNode});
  return static_cast<NodeId>(node_count() - 1);
}

void Netlist::set_outputs(std::vector<NodeId> outputs) {
  std::unordered_set<NodeId> seen;
  for (NodeId node : outputs) {
    if (is_input(node) || node >= node_count())
      throw std::invalid_argument("output " + std::to_string(node) + " is not a gate");
    if (!seen.insert(node).second)
      throw std::invalid_argument("gate " + std::to_string(node) + " is listed as two outputs");
  }
  outputs_ = std::move(outputs);
}
