/*
 * Numbers a Netlist's gates as wires in evaluation order. post_order lists each gate reachable
 * from an output after its operands, with nodes below kInputWires already done. emit keeps the
 * input numbers, gives the outputs the top numbers in outputs() order, puts the constant just
 * below them and counts the other gates up from kInputWires; unreached nodes keep kNoWire.
 */
#include "emission.h"

#include <stdexcept>

namespace {

// Post-order with an explicit stack: operand chains run some 800 gates deep.
std::vector<NodeId> post_order(const Netlist& netlist) {
  std::vector<NodeId> order;
  std::vector<bool> written(netlist.node_count(), false);
  for (NodeId n = 0; n < kInputWires; ++n) written[n] = true;

  struct Frame {
    NodeId node;
    int next_operand;
  };
  std::vector<Frame> stack;
  for (NodeId output : netlist.outputs()) {
    if (written[output]) continue;
    stack.push_back({output, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const Gate& gate = netlist.gate(top.node);
      // Operands are pushed one at a time, first then second, and the node is finished only once
      // operand_count of them have been visited.
      if (top.next_operand < operand_count(gate.kind)) {
        const NodeId operand = top.next_operand++ == 0 ? gate.first : gate.second;
        if (!written[operand]) stack.push_back({operand, 0});
        continue;
      }
      // A node can sit on the stack twice only if the graph had a cycle,
      // which Netlist's add functions rule out.
      written[top.node] = true;
      order.push_back(top.node);
      stack.pop_back();
    }
  }
  return order;
}

}  // namespace

Emission emit(const Netlist& netlist) {
  Emission result;
  result.order = post_order(netlist);
  const auto& outputs = netlist.outputs();
  const WireNumber wire_count = static_cast<WireNumber>(kInputWires + result.order.size());
  // With 10 ordered gates and 3 outputs, the outputs get kInputWires+7 to kInputWires+9.
  const WireNumber first_output = wire_count - static_cast<WireNumber>(outputs.size());

  result.wire_count = wire_count;
  result.wire.assign(netlist.node_count(), kNoWire);
  for (NodeId n = 0; n < kInputWires; ++n) result.wire[n] = n;
  for (std::size_t j = 0; j < outputs.size(); ++j)
    result.wire[outputs[j]] = first_output + static_cast<WireNumber>(j);

  WireNumber next = kInputWires;
  bool constant_seen = false;
  for (NodeId node : result.order) {
    if (result.wire[node] != kNoWire) continue;  // an output
    if (netlist.gate(node).kind == GateKind::Const) {
      if (constant_seen) throw std::invalid_argument("the netlist has more than one constant gate");
      constant_seen = true;
      // The lone constant takes the number just below the outputs; a second constant would need
      // that same wire, hence the throw.
      result.wire[node] = first_output - 1;
    } else {
      result.wire[node] = next++;
    }
  }
  return result;
}
