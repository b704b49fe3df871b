#include "des_reference.h"

#include <cstddef>

#include "des_tables.h"

namespace {

// Output bit i (counted from 1 at the most significant end) is input bit
// table[i - 1] of an `in_bits`-wide value, numbered the same way.
template <std::size_t N>
uint64_t permute(uint64_t in, int in_bits, const std::array<int, N>& table) {
  uint64_t out = 0;
  for (const int entry : table) out = (out << 1) | ((in >> (in_bits - entry)) & 1);
  return out;
}

uint32_t rotate28(uint32_t v, int places) {
  return ((v << places) | (v >> (28 - places))) & 0x0fffffffu;
}

// Group g (1..8) of a subkey: the six bits that S-box g takes in published DES.
uint64_t subkey_group_bits(uint64_t subkey, int g) { return (subkey >> (48 - 6 * g)) & 63; }

// `mix` is XORed into the 48 expansion bits: a subkey in single DES, key groups
// placed by the tables below in this cipher.
uint32_t feistel(uint32_t r, uint64_t mix) {
  const uint64_t x = permute(r, 32, des::kE) ^ mix;
  uint64_t s = 0;
  for (int b = 1; b <= 8; ++b) {
    s = (s << 4) |
        static_cast<uint64_t>(des::sbox_lookup(b, static_cast<int>((x >> (48 - 6 * b)) & 63)));
  }
  return static_cast<uint32_t>(permute(s, 32, des::kP));
}

// Sixteen rounds on L || R, then the exchange of halves, so the result is R16 || L16.
uint64_t run_pass(uint64_t lr, const std::array<uint64_t, 16>& mixes) {
  uint32_t l = static_cast<uint32_t>(lr >> 32);
  uint32_t r = static_cast<uint32_t>(lr);
  for (const uint64_t mix : mixes) {
    const uint32_t next = l ^ feistel(r, mix);
    l = r;
    r = next;
  }
  return (static_cast<uint64_t>(r) << 32) | l;
}

// Which subkey groups one round mixes in. Subkeys count from 1; 0 leaves those
// S-boxes keyless, taking their expansion bits as they are.
struct RoundKeying {
  int odd_subkey;   // S-box b = 1, 3, 5, 7 takes group b + 1 of it
  int even_subkey;  // S-box b = 2, 4, 6, 8 takes group b + even_shift of it
  int even_shift;
};

// Passes 1 and 3, with K1: not the published Triple-DES layout, on purpose.
constexpr std::array<RoundKeying, 16> kOuterPassKeying = {{
    {1, 0, 0},
    {2, 1, -1},
    {3, 2, -1},
    {4, 3, -1},
    {5, 4, -1},
    {6, 5, -1},
    {7, 6, -1},
    {8, 7, -1},
    {9, 8, -1},
    {10, 9, -1},
    {11, 10, -1},
    {12, 11, -1},
    {13, 12, -1},
    {14, 13, -1},
    {15, 14, -1},
    {16, 15, -1},
}};

// Pass 2, with K2: no key at all in rounds 1 to 7.
constexpr std::array<RoundKeying, 16> kMiddlePassKeying = {{
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 16, -1},
    {16, 15, 0},
    {14, 13, 0},
    {12, 11, 0},
    {10, 9, 0},
    {8, 7, 0},
    {6, 5, 0},
    {4, 3, 0},
    {2, 1, 0},
}};

std::array<uint64_t, 16> pass_mixes(const std::array<RoundKeying, 16>& keying,
                                    const std::array<uint64_t, 16>& subkeys) {
  std::array<uint64_t, 16> mixes{};
  for (int round = 0; round < 16; ++round) {
    const RoundKeying& k = keying[round];
    for (int b = 1; b <= 8; ++b) {
      const bool odd = b % 2 == 1;
      const int subkey = odd ? k.odd_subkey : k.even_subkey;
      if (subkey == 0) continue;
      const int group = odd ? b + 1 : b + k.even_shift;
      mixes[round] |= subkey_group_bits(subkeys[subkey - 1], group) << (48 - 6 * b);
    }
  }
  return mixes;
}

uint64_t bytes_to_block(const Des3Arguments& args, const std::array<int, 8>& positions) {
  uint64_t block = 0;
  for (const int n : positions) block = (block << 8) | argument_byte(args[n]);
  return block;
}

}  // namespace

std::array<uint64_t, 16> des_subkeys(uint64_t key) {
  const uint64_t cd = permute(key, 64, des::kPc1);
  uint32_t c = static_cast<uint32_t>(cd >> 28);
  uint32_t d = static_cast<uint32_t>(cd & 0x0fffffffu);
  std::array<uint64_t, 16> subkeys{};
  for (int round = 0; round < 16; ++round) {
    c = rotate28(c, des::kShifts[round]);
    d = rotate28(d, des::kShifts[round]);
    subkeys[round] = permute((static_cast<uint64_t>(c) << 28) | d, 56, des::kPc2);
  }
  return subkeys;
}

uint64_t des_encrypt(uint64_t key, uint64_t block) {
  return permute(run_pass(permute(block, 64, des::kIp), des_subkeys(key)), 64, des::kFp);
}

unsigned int argument_byte(int value) {
  const uint32_t u = static_cast<uint32_t>(value);
  if (u <= 255) return u;
  return u < 0x80000080u ? 255 : 0;
}

uint64_t first_key(const Des3Arguments& args) {
  return bytes_to_block(args, {0, 1, 2, 3, 4, 5, 6, 7});
}

uint64_t second_key(const Des3Arguments& args) {
  return bytes_to_block(args, {8, 9, 10, 11, 4, 5, 6, 7});
}

uint64_t argument_block(const Des3Arguments& args) {
  return bytes_to_block(args, {16, 17, 18, 19, 20, 21, 22, 23});
}

uint64_t des3_encrypt(uint64_t k1, uint64_t k2, uint64_t block) {
  const std::array<uint64_t, 16> outer = pass_mixes(kOuterPassKeying, des_subkeys(k1));
  const std::array<uint64_t, 16> middle = pass_mixes(kMiddlePassKeying, des_subkeys(k2));
  // Each pass ends by exchanging its halves, which is exactly how the next one
  // starts; the last exchange gives R16 || L16 for FP.
  uint64_t lr = permute(block, 64, des::kIp);
  lr = run_pass(lr, outer);
  lr = run_pass(lr, middle);
  lr = run_pass(lr, outer);
  return permute(lr, 64, des::kFp);
}

Des3Result des3_reference(const Des3Arguments& args) {
  return block_result(des3_encrypt(first_key(args), second_key(args), argument_block(args)));
}

Des3Result block_result(uint64_t ciphertext) {
  Des3Result out{};
  for (int j = 0; j < 8; ++j) {
    out[j] = static_cast<unsigned int>((ciphertext >> (56 - 8 * j)) & 0xff);
  }
  return out;
}
