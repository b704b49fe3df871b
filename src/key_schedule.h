// The two DES keys of the circuit, their round keys, and the wire that key
// mixing reads for each key bit.
#pragma once

#include <array>

#include "netlist.h"

// K1 is k01..k08; K2 is k09..k12 followed by k05..k08 (k13..k16 are unused).
enum class DesKey { K1, K2 };

// Input wire of key bit `bit` (1..64, bit 1 the most significant bit of the
// key's first byte) of key `key`. Throws std::out_of_range for another bit.
NodeId key_bit_input(DesKey key, int bit);

// Key bit (1..64) that the published schedule places at bit `subkey_bit`
// (1..48) of the subkey of round `round` (1..16). Throws std::out_of_range for
// a number outside its range.
int subkey_key_bit(int round, int subkey_bit);

// By key bit 1..64 at index bit - 1; kNoNode for the parity bits.
using KeyWireTable = std::array<NodeId, 64>;

struct KeyWires {
  KeyWireTable key1, key2;
  const KeyWireTable& of(DesKey key) const { return key == DesKey::K1 ? key1 : key2; }
};

// Adds the XOR swaps of both key preparations (one shift-and-swap step each,
// shift 4, mask 0x0f0f0f0f, second word upper) and returns the key wires.
KeyWires prepare_keys(Netlist& netlist);
