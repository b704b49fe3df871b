// Bit permutations carried out as masked shift-and-swap steps on 32-bit
// words, where an exchanged bit either moves by wiring or is copied by XOR
// swap statements.
#pragma once

#include <array>

#include "netlist.h"

struct SwapCopies {
  NodeId into_upper = kNoNode;  // carries v's bit; kNoNode when not made
  NodeId into_lower = kNoNode;  // carries u's bit
};

// The statements of one exchanged pair, u from the upper word and v from the
// lower: the difference u ^ v, then each copy asked for (difference ^ the
// wire that its position held). Nothing at all when no copy is asked for.
SwapCopies xor_swap(Netlist& netlist, NodeId u, NodeId v, bool copy_into_upper,
                    bool copy_into_lower);

// Bit i (1..32) of a half at index i - 1.
using HalfWires = std::array<NodeId, 32>;

struct InitialHalves {
  HalfWires left, right;  // L0 and R0 of the first pass
};

// IP of the block held on input wires 128..191. A block bit is copied at its
// first exchange only; bits 22 and 43 stay on their input wires.
InitialHalves initial_permutation(Netlist& netlist);

// FP of the preoutput R16 || L16: ciphertext bit d (1..64) at index d - 1.
// Every exchange is copied, except that preoutput bits 7, 25 and 58 always
// move by wiring.
std::array<NodeId, 64> final_permutation(Netlist& netlist, const HalfWires& r16,
                                         const HalfWires& l16);
