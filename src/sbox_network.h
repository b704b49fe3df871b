// S-box networks: the gates that compute one DES S-box from six entry wires.
#pragma once

#include <array>

#include "netlist.h"

// Adds to `netlist` the network of S-box `box` (1..8) reading `entries`
// (inputs x1..x6 in the order of the published table) and returns its outputs
// y1..y4, y1 being the most significant bit of the table entry. Every call
// makes gates of its own: no gate is shared with another network. Throws
// std::out_of_range for another box, std::invalid_argument if two entries are
// one wire.
std::array<NodeId, 4> build_sbox_network(Netlist& netlist, int box,
                                         const std::array<NodeId, 6>& entries);
