// Packet cipher throughput, enciphering and deciphering, against OpenSSL's EVP aes-256-cfb128
// on the same data in the same run, and the number of allocations per call.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "net/NetEncrypt.h"
#include "zel/build_settings.h"

namespace {
std::atomic<long> g_allocations{0};
}

// Counts every allocation in the process so the bench can show the cipher makes none. Kept out
// of line: inlined into a new-expression, GCC would see malloc'd memory reach free and warn.
__attribute__((noinline)) void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kKey[] = {ZEL_PACKET_KEY_BYTES};
constexpr uint8_t kIv[] = {ZEL_PACKET_IV_BYTES};
constexpr std::array<int, 3> kSizes = {16, 1024, 16384};

// Reference throughput (bytes/s) per direction and size, measured just before the cipher's own
// run.
std::array<std::array<double, kSizes.size()>, 2> g_evpRate{};

size_t slot(int size) {
    for (size_t i = 0; i < kSizes.size(); ++i) {
        if (kSizes[i] == size) {
            return i;
        }
    }
    return 0;
}

std::vector<uint8_t> payload(int size) {
    std::vector<uint8_t> b(static_cast<size_t>(size));
    for (size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<uint8_t>(i * 31 + 1);
    }
    return b;
}

double rate(const benchmark::State& state, int size, Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return seconds > 0 ? static_cast<double>(state.iterations()) * size / seconds : 0;
}

// OpenSSL CFB-128 restarted from the IV per call, as the packet cipher is; the context and key
// schedule are set up once, outside the timed loop.
template <bool Decrypt>
void BM_EvpCfb128(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::vector<uint8_t> in = payload(size);
    std::vector<uint8_t> out(in.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_256_cfb128(), nullptr, kKey, kIv, Decrypt ? 0 : 1);
    const auto start = Clock::now();
    for (auto _ : state) {
        int n = 0;
        EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, kIv, -1);
        EVP_CipherUpdate(ctx, out.data(), &n, in.data(), size);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    g_evpRate[Decrypt ? 1 : 0][slot(size)] = rate(state, size, Clock::now() - start);
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(state.iterations() * size);
}

template <bool Decrypt>
void BM_NetCipher(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::vector<uint8_t> in = payload(size);
    std::vector<uint8_t> out(in.size());
    zelframe::NetEncrypt::initKey();
    const long allocationsBefore = g_allocations.load();
    const auto start = Clock::now();
    for (auto _ : state) {
        if (Decrypt) {
            zelframe::NetEncrypt::decrypt(in.data(), out.data(), size);
        } else {
            zelframe::NetEncrypt::encrypt(in.data(), out.data(), size);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double own = rate(state, size, Clock::now() - start);
    const long allocations = g_allocations.load() - allocationsBefore;
    state.SetBytesProcessed(state.iterations() * size);
    const double reference = g_evpRate[Decrypt ? 1 : 0][slot(size)];
    state.counters["vs_evp"] = reference > 0 ? own / reference : 0;
    state.counters["allocs_per_call"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["hw_aes"] = zelframe::NetEncrypt::usesHardwareAes() ? 1 : 0;
}

// Each size runs the reference first so the ratio compares runs of the same moment.
void registerAll() {
    for (int size : kSizes) {
        benchmark::RegisterBenchmark("BM_EvpCfb128Encrypt", BM_EvpCfb128<false>)->Arg(size);
        benchmark::RegisterBenchmark("BM_NetEncrypt", BM_NetCipher<false>)->Arg(size);
        benchmark::RegisterBenchmark("BM_EvpCfb128Decrypt", BM_EvpCfb128<true>)->Arg(size);
        benchmark::RegisterBenchmark("BM_NetDecrypt", BM_NetCipher<true>)->Arg(size);
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
