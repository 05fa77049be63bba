// MD5BigFile against md5sum on the same 256 MiB file, and DES block throughput.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypto/Crypto.h"
#include "crypto/Des.h"

using zelframe::Crypto;
using zelframe::des;
using zelframe::DesKeySchedule;

namespace {

// The size_t operand makes the shift happen in that type: 256 * 1,048,576 = 268,435,456 bytes.
constexpr size_t kBigFileBytes = size_t{256} << 20;

// A 256 MiB file of pseudo-random bytes, made once and removed at exit.
class BigFile {
public:
    static const BigFile& instance() {
        static BigFile file;
        return file;
    }
    const std::string& path() const { return filePath; }
    bool ok() const { return complete; }

    // A copy would remove the same directory a second time, while the other object still relied on
    // it.
    BigFile(const BigFile&) = delete;
    BigFile& operator=(const BigFile&) = delete;

private:
    BigFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelbench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        dir = pattern;
        filePath = dir + "/big.bin";
        std::unique_ptr<FILE, decltype(&std::fclose)> out(std::fopen(filePath.c_str(), "wb"),
                                                          &std::fclose);
        if (!out) {
            return;
        }
        std::mt19937_64 random(256);
        std::vector<uint64_t> chunk(size_t{1} << 17);  // 1 MiB
        for (size_t written = 0; written < kBigFileBytes; written += chunk.size() * 8) {
            for (uint64_t& word : chunk) {
                word = random();
            }
            if (std::fwrite(chunk.data(), 8, chunk.size(), out.get()) != chunk.size()) {
                return;
            }
        }
        complete = std::fflush(out.get()) == 0;
    }
    ~BigFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string dir;
    std::string filePath;
    bool complete = false;
};

// Runs the md5sum tool and keeps the first 32 characters of its output, the hex digest that
// precedes the file name. Returns an empty string if there is no output.
std::string md5sum(const std::string& path) {
    const std::string command = "md5sum '" + path + "'";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    char line[128] = {};
    if (!pipe || std::fgets(line, sizeof line, pipe.get()) == nullptr) {
        return {};
    }
    return std::string(line, 32);
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration hashes the file with MD5BigFile and with md5sum; the iteration time is ours.
void BM_MD5BigFileVsMd5sum(benchmark::State& state) {
    const BigFile& file = BigFile::instance();
    if (!file.ok()) {
        state.SkipWithError("could not write the 256 MiB file");
        return;
    }
    // Warm the page cache so both read from memory.
    const std::string expected = md5sum(file.path());
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        std::string digest;
        // Only this interval becomes the iteration time. The md5sum run below is summed
        // separately, and includes starting its process.
        const double t = secondsOf([&] { digest = Crypto::MD5BigFileHex(file.path().c_str()); });
        state.SetIterationTime(t);
        ours += t;
        theirs += secondsOf([&] { benchmark::DoNotOptimize(md5sum(file.path())); });
        // A plain string comparison, so both digests must use the same letter case.
        if (digest != expected) {
            state.SkipWithError("digest differs from md5sum");
            return;
        }
    }
    // 256 MiB per iteration; the five registered iterations make 1280.
    const double mib =
        static_cast<double>(kBigFileBytes >> 20) * static_cast<double>(state.iterations());
    state.counters["ours_MiB_s"] = mib / ours;
    state.counters["md5sum_MiB_s"] = mib / theirs;
    // Above 1 means MD5BigFile is faster: 2.0 s for md5sum against 2.5 s for ours gives 0.8.
    state.counters["ratio_vs_md5sum"] = theirs / ours;  // target >= 0.9
    state.SetBytesProcessed(static_cast<int64_t>(kBigFileBytes) * state.iterations());
}
BENCHMARK(BM_MD5BigFileVsMd5sum)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Blocks per second with the key expanded once.
void BM_DesBlocks(benchmark::State& state) {
    const DesKeySchedule schedule(0x133457799BBCDFF1);
    uint64_t block = 0x0123456789ABCDEF;
    for (auto _ : state) {
        // Each result is the next input, so the calls form a dependency chain and cannot be
        // overlapped or hoisted out of the loop.
        block = schedule.encrypt(block);
        benchmark::DoNotOptimize(block);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DesBlocks);

// Blocks per second through the one-block entry, which expands the key every call.
void BM_DesOneBlockCall(benchmark::State& state) {
    uint64_t block = 0x0123456789ABCDEF;
    for (auto _ : state) {
        // Same key, starting block and chaining as BM_DesBlocks, so the two rates can be compared
        // directly.
        block = des(block, 0x133457799BBCDFF1, 'e');
        benchmark::DoNotOptimize(block);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DesOneBlockCall);

// The whole encryptDes path on a 4 KiB text, its trace lines sent to /dev/null.
void BM_EncryptDes4KiB(benchmark::State& state) {
    const std::string text(4096, 'x');
    // Text already buffered must reach the real stdout before the descriptor is redirected.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    for (auto _ : state) {
        // The returned buffer belongs to the caller and is released with free, inside the timed
        // loop.
        char* out = Crypto::encryptDes(text.c_str(), "benchkey");
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    // Flushed while stdout still points at /dev/null; otherwise buffered trace lines would appear
    // on the restored stdout.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(null);
    ::close(saved);
    // Counts 8-byte blocks: 4104 / 8 = 513 per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>((4096 + 4 + 4) / 8));
}
BENCHMARK(BM_EncryptDes4KiB);

}  // namespace

BENCHMARK_MAIN();
