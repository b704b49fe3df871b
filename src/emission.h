// The one order in which a netlist's gates become statements, and the wire
// number of every node.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "netlist.h"

using WireNumber = std::uint32_t;
inline constexpr WireNumber kNoWire = std::numeric_limits<WireNumber>::max();

struct Emission {
  std::vector<NodeId> order;     // the gates written, in statement order
  std::vector<WireNumber> wire;  // by node; kNoWire for gates never written
  WireNumber wire_count = 0;     // W: input wires plus statements
};

// Depth-first post-order from the outputs, first operand before second; a
// node keeps the place of its first visit. Output j gets wire W - n + j (n
// outputs), the constant gate W - n - 1, every other gate the next number
// from 192 in statement order. Throws std::invalid_argument on a netlist
// with more than one constant gate reached.
Emission emit(const Netlist& netlist);
