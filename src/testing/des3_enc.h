// The generated cipher function, as the unit defines it, and a call with arrays.
#pragma once

#include <array>

#include "netlist.h"
#include "unit_writer.h"

void des3_enc(unsigned int* output, int k01, int k02, int k03, int k04, int k05, int k06, int k07,
              int k08, int k09, int k10, int k11, int k12, int k13, int k14, int k15, int k16,
              int p01, int p02, int p03, int p04, int p05, int p06, int p07, int p08);

using Des3Arguments = std::array<int, kArguments>;  // k01..k16, then p01..p08
using Des3Result = std::array<unsigned int, kResultWords>;

// `fill` is what the nine words hold before the call.
inline Des3Result call_des3_enc(const Des3Arguments& a, unsigned int fill = 0) {
  Des3Result out;
  out.fill(fill);
  des3_enc(out.data(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
           a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23]);
  return out;
}
