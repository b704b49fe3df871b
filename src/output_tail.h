// The 32 always-zero outputs after the 64 ciphertext bits.
#pragma once

#include <array>

#include "netlist.h"

inline constexpr int kCiphertextBits = 64;
inline constexpr int kTailWires = 32;
inline constexpr int kOutputWires = kCiphertextBits + kTailWires;

// Adds the constant gate, its negation and one NOT of that negation per tail
// output, then sets the netlist's 96 outputs: the 64 given gates, then the tail.
void set_outputs_with_tail(Netlist& netlist, const std::array<NodeId, kCiphertextBits>& ciphertext);
