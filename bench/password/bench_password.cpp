// One service-password check, as the window and radcomm-passwd --check make it: the
// cost a user waits for, and a guesser pays per guess.
#include <benchmark/benchmark.h>

#include "link/protocol/password.h"

namespace {

using rad::link::protocol::ServicePassword;

void benchCheckNewHash(benchmark::State& state) {
  const auto pw = ServicePassword::fromHash(rad::link::protocol::makePasswordHash("Radon.Lab"));
  for (auto _ : state) benchmark::DoNotOptimize(pw.check(state.range(0) ? "Radon.Lab" : "radon.lab"));
}
BENCHMARK(benchCheckNewHash)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// An entry of the older format with the most iterations still accepted.
void benchCheckOlderFormatAtItsBound(benchmark::State& state) {
  const auto pw = ServicePassword::fromHash(
      "pbkdf2-sha256$200000$6f72697330312d736572766963652d31$"
      "cb6b06ecc5edeedacba382316e8e8e9ad54f50841e22cf488fd4b00cd98df40d");
  for (auto _ : state) benchmark::DoNotOptimize(pw.check("7.90861"));
}
BENCHMARK(benchCheckOlderFormatAtItsBound)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// The costliest Argon2id entry still accepted: twice a new hash.
void benchCheckArgon2AtItsBound(benchmark::State& state) {
  const auto pw = ServicePassword::fromHash(
      "$argon2id$v=19$m=65536,t=3,p=1$8noySJI64DcZggbitGMY/A$oC4h7j5k9yhMMH0EaUT5IHcuWtjdg5ZrP1HADvA0fM4");
  for (auto _ : state) benchmark::DoNotOptimize(pw.check("Radon.Lab"));
}
BENCHMARK(benchCheckArgon2AtItsBound)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// A damaged entry: refused before any hashing.
void benchCheckDamaged(benchmark::State& state) {
  const auto pw = ServicePassword::fromHash("pbkdf2-sha256$99999999$00$00");
  for (auto _ : state) benchmark::DoNotOptimize(pw.check("7.90861"));
}
BENCHMARK(benchCheckDamaged);

}  // namespace

BENCHMARK_MAIN();
