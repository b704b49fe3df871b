#include "xor_swap.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "des_tables.h"

SwapCopies xor_swap(Netlist& netlist, NodeId u, NodeId v, bool copy_into_upper,
                    bool copy_into_lower) {
  SwapCopies copies;
  if (!copy_into_upper && !copy_into_lower) return copies;
  const NodeId difference = netlist.add_xor(u, v);
  if (copy_into_upper) copies.into_upper = netlist.add_xor(difference, u);
  if (copy_into_lower) copies.into_lower = netlist.add_xor(difference, v);
  return copies;
}

namespace {

// A word position: which bit it holds (in the side's own numbering) and on
// which wire.
struct HeldBit {
  int bit;
  NodeId wire;
};
using Word = std::array<HeldBit, 32>;

enum class StepKind { Swap, Rotate };

struct Step {
  StepKind kind;
  int upper;  // index of the upper word (swaps) or of the rotated word
  int shift;  // rotations: bit q moves to bit q + shift, modulo 32
  std::uint32_t mask;
};

using CopyRule = std::function<bool(int bit)>;

void run_steps(Netlist& netlist, std::array<Word, 2>& words, const std::vector<Step>& steps,
               const CopyRule& copied) {
  for (const Step& step : steps) {
    Word& word = words[step.upper];
    if (step.kind == StepKind::Rotate) {
      const Word old = word;
      for (int q = 0; q < 32; ++q) word[(q + step.shift + 32) % 32] = old[q];
      continue;
    }
    Word& upper = word;
    Word& lower = words[1 - step.upper];
    for (int i = 0; i < 32; ++i) {
      if (!(step.mask >> i & 1)) continue;
      HeldBit& u = upper[i + step.shift];
      HeldBit& v = lower[i];
      const bool into_upper = copied(v.bit);
      const bool into_lower = copied(u.bit);
      const SwapCopies copies = xor_swap(netlist, u.wire, v.wire, into_upper, into_lower);
      const HeldBit moved_up{v.bit, into_upper ? copies.into_upper : v.wire};
      const HeldBit moved_down{u.bit, into_lower ? copies.into_lower : u.wire};
      u = moved_up;
      v = moved_down;
    }
  }
}

// The steps must leave every bit where the published table puts it.
void check_holds(const HeldBit& held, int want) {
  if (held.bit != want)
    throw std::logic_error("swap steps leave bit " + std::to_string(held.bit) + " where bit " +
                           std::to_string(want) + " belongs");
}

}  // namespace

InitialHalves initial_permutation(Netlist& netlist) {
  constexpr int kLeft = 0, kRight = 1;
  const std::vector<Step> steps = {
      {StepKind::Swap, kLeft, 4, 0x0f0f0f0f},  {StepKind::Swap, kLeft, 16, 0x0000ffff},
      {StepKind::Swap, kRight, 2, 0x33333333}, {StepKind::Swap, kRight, 8, 0x00ff00ff},
      {StepKind::Rotate, kRight, 1, 0},        {StepKind::Swap, kLeft, 0, 0xaaaaaaaa},
      {StepKind::Rotate, kLeft, 1, 0},
  };
  // Block bit d is bit 7 - (d - 1) % 8 of argument p0(1 + (d - 1) / 8).
  const auto block_wire = [](int d) {
    return Netlist::input(128 + 8 * ((d - 1) / 8) + 7 - (d - 1) % 8);
  };
  // Word bit q holds block bit 32 - q, or 64 - q: bit 31 holds the word's first bit.
  std::array<Word, 2> words;
  for (int q = 0; q < 32; ++q) {
    words[kLeft][q] = {32 - q, block_wire(32 - q)};
    words[kRight][q] = {64 - q, block_wire(64 - q)};
  }
  std::array<bool, 65> copied_before{};
  run_steps(netlist, words, steps, [&](int bit) {
    const bool first_exchange = !copied_before[bit];
    copied_before[bit] = true;
    return first_exchange;
  });

  // Both words now hold their half rotated left by one bit.
  InitialHalves halves;
  for (int q = 0; q < 32; ++q) {
    const int i = q == 0 ? 1 : 33 - q;
    check_holds(words[kLeft][q], des::kIp[i - 1]);
    check_holds(words[kRight][q], des::kIp[32 + i - 1]);
    halves.left[i - 1] = words[kLeft][q].wire;
    halves.right[i - 1] = words[kRight][q].wire;
  }
  return halves;
}

std::array<NodeId, 64> final_permutation(Netlist& netlist, const HalfWires& r16,
                                         const HalfWires& l16) {
  constexpr int kR16 = 0, kL16 = 1;
  const std::vector<Step> steps = {
      {StepKind::Swap, kL16, 0, 0xaaaaaaaa},  {StepKind::Rotate, kL16, -1, 0},
      {StepKind::Swap, kL16, 8, 0x00ff00ff},  {StepKind::Swap, kL16, 2, 0x33333333},
      {StepKind::Swap, kR16, 16, 0x0000ffff}, {StepKind::Swap, kR16, 4, 0x0f0f0f0f},
  };
  // Preoutput bit j is R16 bit j, then L16 bit j - 32; the L16 word starts
  // rotated left by one bit.
  std::array<Word, 2> words;
  for (int q = 0; q < 32; ++q) {
    words[kR16][q] = {32 - q, r16[31 - q]};
    const int i = q == 0 ? 1 : 33 - q;
    words[kL16][q] = {32 + i, l16[i - 1]};
  }
  run_steps(netlist, words, steps, [](int bit) { return bit != 7 && bit != 25 && bit != 58; });

  std::array<NodeId, 64> ciphertext;
  for (int q = 0; q < 32; ++q) {
    check_holds(words[kR16][q], des::kFp[32 - q - 1]);
    check_holds(words[kL16][q], des::kFp[64 - q - 1]);
    ciphertext[32 - q - 1] = words[kR16][q].wire;
    ciphertext[64 - q - 1] = words[kL16][q].wire;
  }
  return ciphertext;
}
