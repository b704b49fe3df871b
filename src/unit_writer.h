// The text of the source unit: the straight-line function des3_enc followed
// by the driver main.
#pragma once

#include <string>

#include "emission.h"
#include "netlist.h"
#include "output_tail.h"

// Result words 0..7 carry one ciphertext byte each, word 8 the whole tail.
inline constexpr int kCiphertextBytes = kCiphertextBits / 8;
inline constexpr int kResultWords = kCiphertextBytes + 1;

// Throws std::invalid_argument unless the netlist has kOutputWires outputs.
std::string write_unit(const Netlist& netlist, const Emission& emission);
