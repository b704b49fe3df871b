// The circuit as a graph: 192 input wires, gates with a kind and ordered
// operands, and the list of gates whose values leave the circuit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

enum class GateKind : std::uint8_t { Xor, And, Or, Not, Const };

// The circuit reads the unit's arguments k01..k16 and p01..p08 as one byte
// each: bit b of argument n is input wire 8n + b.
inline constexpr int kArguments = 24;
inline constexpr int kBitsPerArgument = 8;

// Input wire n is node n; gate g is node kInputWires + g.
using NodeId = std::uint32_t;
inline constexpr NodeId kInputWires = kArguments * kBitsPerArgument;
inline constexpr NodeId kNoNode = std::numeric_limits<NodeId>::max();

struct Gate {
  GateKind kind;
  NodeId first = kNoNode;   // unused by Const
  NodeId second = kNoNode;  // unused by Not and Const
};

// Number of operands a gate of this kind reads.
int operand_count(GateKind kind);

class Netlist {
 public:
  static NodeId input(int n);  // input wire n, 0..191; std::out_of_range for another n
  static bool is_input(NodeId node) { return node < kInputWires; }

  // Each adds one gate, even if an equal one exists: merging is the caller's
  // decision. Operands must be existing, distinct nodes.
  NodeId add_xor(NodeId first, NodeId second) { return add2(GateKind::Xor, first, second); }
  NodeId add_and(NodeId first, NodeId second) { return add2(GateKind::And, first, second); }
  NodeId add_or(NodeId first, NodeId second) { return add2(GateKind::Or, first, second); }
  NodeId add_not(NodeId operand);
  NodeId add_const();

  const Gate& gate(NodeId node) const { return gates_.at(node - kInputWires); }
  std::size_t gate_count() const { return gates_.size(); }
  std::size_t node_count() const { return kInputWires + gates_.size(); }

  // Entry j names the gate whose value leaves as output index j; the entries
  // are distinct gates.
  void set_outputs(std::vector<NodeId> outputs);
  const std::vector<NodeId>& outputs() const { return outputs_; }

 private:
  NodeId add2(GateKind kind, NodeId first, NodeId second);
  void check_operand(NodeId node) const;

  std::vector<Gate> gates_;
  std::vector<NodeId> outputs_;
};
