// Test-only: a view of how an S-box network is made, statement by statement.
// Defined in sbox_network.cc, beside the construction it traces.
#pragma once

#include <cstdint>
#include <vector>

#include "netlist.h"

// Functions of x1..x6 are 64-bit truth tables: bit t is the value at
// t = 32*x1 + 16*x2 + 8*x3 + 4*x4 + 2*x5 + x6.
struct SboxStatement {
  GateKind kind;
  int first;   // 0..5 name x1..x6, 6 + i names statement i
  int second;  // -1 for Not
};

struct SboxTrace {
  std::vector<SboxStatement> made;  // in the order made, read or not
  std::vector<int> results;         // the wire of each function asked for
};

// Makes `functions` in turn with one sub-function table, as a network does.
SboxTrace trace_sbox_make(const std::vector<std::uint64_t>& functions);
