// Test-only: OpenSSL's DES as an oracle, on big-endian 64-bit keys and blocks
// (bit 1 the most significant bit of byte 1).
#pragma once

// Only the old single-block calls give raw DES; they are deprecated in OpenSSL 3.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <cstdint>

inline void to_des_bytes(std::uint64_t v, DES_cblock& bytes) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (56 - 8 * i));
}

inline std::uint64_t from_des_bytes(const DES_cblock& bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | bytes[i];
  return v;
}

inline DES_key_schedule openssl_schedule(std::uint64_t key) {
  DES_cblock bytes;
  to_des_bytes(key, bytes);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&bytes, &schedule);
  return schedule;
}

inline std::uint64_t openssl_des(std::uint64_t key, std::uint64_t block) {
  DES_key_schedule schedule = openssl_schedule(key);
  DES_cblock in, out;
  to_des_bytes(block, in);
  DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
  return from_des_bytes(out);
}
