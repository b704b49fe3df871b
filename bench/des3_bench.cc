// Speed of the generated cipher, of the generator, and of OpenSSL's DES-EDE3
// on one block as a yardstick.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/des.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "des3_circuit.h"
#include "des3_enc.h"
#include "emission.h"
#include "unit_writer.h"

namespace {

// Enough distinct argument sets that no call can reuse the last one's result;
// a power of two so the index wraps with a mask.
constexpr std::size_t kArgumentSets = 256;

std::vector<Des3Arguments> random_arguments() {
  std::mt19937 rng(7);
  std::vector<Des3Arguments> sets(kArgumentSets);
  for (auto& args : sets)
    for (int& a : args) a = static_cast<int>(rng() % 256);
  return sets;
}

void BM_Des3Enc(benchmark::State& state) {
  const std::vector<Des3Arguments> sets = random_arguments();
  Des3Result out{};
  std::size_t i = 0;
  for (auto _ : state) {
    const Des3Arguments& a = sets[i++ & (kArgumentSets - 1)];
    des3_enc(out.data(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
             a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23]);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Des3Enc);

// The generator's three steps apart, then together as des3gen runs them
// (less the file write).
void BM_BuildCircuit(benchmark::State& state) {
  for (auto _ : state) {
    Des3Circuit circuit = build_des3_circuit();
    benchmark::DoNotOptimize(circuit.netlist.gate_count());
  }
}
BENCHMARK(BM_BuildCircuit)->Unit(benchmark::kMillisecond);

void BM_Emit(benchmark::State& state) {
  const Netlist netlist = build_des3_circuit().netlist;
  for (auto _ : state) {
    Emission emission = emit(netlist);
    benchmark::DoNotOptimize(emission.wire_count);
  }
}
BENCHMARK(BM_Emit)->Unit(benchmark::kMillisecond);

void BM_WriteUnit(benchmark::State& state) {
  const Netlist netlist = build_des3_circuit().netlist;
  const Emission emission = emit(netlist);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = write_unit(netlist, emission);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteUnit)->Unit(benchmark::kMillisecond);

void BM_Generator(benchmark::State& state) {
  for (auto _ : state) {
    const Netlist netlist = build_des3_circuit().netlist;
    std::string text = write_unit(netlist, emit(netlist));
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_Generator)->Unit(benchmark::kMillisecond);

// Each call feeds its output back as the next input, so the block differs
// every time and calls cannot overlap.
void BM_OpenSslDesEde3(benchmark::State& state) {
  DES_cblock keys[3] = {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef},
                        {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10},
                        {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78}};
  DES_key_schedule ks[3];
  for (int k = 0; k < 3; ++k) DES_set_key_unchecked(&keys[k], &ks[k]);
  DES_cblock block = {0}, out;
  for (auto _ : state) {
    DES_ecb3_encrypt(&block, &out, &ks[0], &ks[1], &ks[2], DES_ENCRYPT);
    std::memcpy(block, out, sizeof block);
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslDesEde3);

// des3_enc derives its round keys on every call, so this row, with the three
// key schedules set up per block, is the closer comparison.
void BM_OpenSslDesEde3WithKeySetup(benchmark::State& state) {
  const std::vector<Des3Arguments> sets = random_arguments();
  DES_cblock block = {0}, out;
  std::size_t i = 0;
  for (auto _ : state) {
    const Des3Arguments& a = sets[i++ & (kArgumentSets - 1)];
    DES_cblock keys[3];
    for (int k = 0; k < 3; ++k)
      for (int b = 0; b < 8; ++b)
        keys[k][b] = static_cast<unsigned char>(a[static_cast<std::size_t>((8 * k + b) % 16)]);
    DES_key_schedule ks[3];
    for (int k = 0; k < 3; ++k) DES_set_key_unchecked(&keys[k], &ks[k]);
    DES_ecb3_encrypt(&block, &out, &ks[0], &ks[1], &ks[2], DES_ENCRYPT);
    std::memcpy(block, out, sizeof block);
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslDesEde3WithKeySetup);

}  // namespace

int main(int argc, char** argv) {
  // glibc would hand the generator's freed megabytes back to the kernel after
  // every iteration and fault them in again in the next, which times the
  // kernel, and differently from row to row. des3gen allocates once.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
