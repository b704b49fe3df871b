// The text of the source unit: the straight-line function des3_enc followed
// by the driver main.
#pragma once

#include <string>

#include "emission.h"
#include "netlist.h"

inline constexpr int kArguments = 24;  // k01..k16, p01..p08
inline constexpr int kResultWords = 9;
inline constexpr int kOutputWires = 96;

// Throws std::invalid_argument unless the netlist has 96 outputs.
std::string write_unit(const Netlist& netlist, const Emission& emission);

// Lines of des3_enc, head to closing brace, for W wires.
long function_line_count(WireNumber wire_count);
