// A plain table-driven model of the cipher that des3_enc computes, for tests only:
// it shares nothing with the generator but the published tables.
//
// Blocks and keys are big-endian 64-bit values: DES bit 1 is the most significant
// bit, so byte 1 of a block is its top byte. Subkeys are 48-bit values numbered
// the same way within their low 48 bits.
#pragma once

#include <array>
#include <cstdint>

#include "des3_enc.h"

// Single DES, as published.
std::array<uint64_t, 16> des_subkeys(uint64_t key);
uint64_t des_encrypt(uint64_t key, uint64_t block);

// The byte that des3_enc takes from one int argument: values above 255 give
// 255, negative values give 0 except the 128 most negative, which give 255.
unsigned int argument_byte(int value);

// The two DES keys and the block that the 24 arguments carry. The keys share
// bytes 5 to 8 (k05..k08); k13..k16 belong to neither.
uint64_t first_key(const Des3Arguments& args);
uint64_t second_key(const Des3Arguments& args);
uint64_t argument_block(const Des3Arguments& args);

// The three passes on 64-bit values, with keys as first_key and second_key give them.
uint64_t des3_encrypt(uint64_t k1, uint64_t k2, uint64_t block);

// What des3_enc writes for these arguments: words 0..7 the ciphertext bytes in
// block order, word 8 zero.
Des3Result des3_reference(const Des3Arguments& args);

// The nine words that carry this ciphertext.
Des3Result block_result(uint64_t ciphertext);
