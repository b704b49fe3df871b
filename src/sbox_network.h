// S-box networks: the gates that compute one DES S-box from six entry wires.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "netlist.h"

// Adds to `netlist` the network of S-box `box` (1..8) reading `entries`
// (inputs x1..x6 in the order of the published table) and returns its outputs
// y1..y4, y1 being the most significant bit of the table entry. Every call
// makes gates of its own: no gate is shared with another network. Throws
// std::out_of_range for another box, std::invalid_argument if two entries are
// one wire.
std::array<NodeId, 4> build_sbox_network(Netlist& netlist, int box,
                                         const std::array<NodeId, 6>& entries);

// A view of the construction for tests. Functions of x1..x6 are 64-bit truth
// tables: bit t is the value at t = 32*x1 + 16*x2 + 8*x3 + 4*x4 + 2*x5 + x6.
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
