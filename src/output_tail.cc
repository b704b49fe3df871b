/*
 * Sets 96 outputs: the 64 ciphertext gates, then 32 distinct NOTs of one negated constant gate,
 * distinct because set_outputs refuses a repeated gate.
 */
#include "output_tail.h"

#include <utility>
#include <vector>

void set_outputs_with_tail(Netlist& netlist,
                           const std::array<NodeId, kCiphertextBits>& ciphertext) {
  std::vector<NodeId> outputs(ciphertext.begin(), ciphertext.end());
  const NodeId zero = netlist.add_const();
  const NodeId one = netlist.add_not(zero);
  for (int j = 0; j < kTailWires; ++j) outputs.push_back(netlist.add_not(one));
  netlist.set_outputs(std::move(outputs));
}
