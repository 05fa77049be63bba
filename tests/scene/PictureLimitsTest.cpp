// Pictures larger than a phone takes are refused on their header: a small PNG that decodes
// to a gigabyte costs no more memory than a refusal, measured as the peak resident size of a
// child process that loads it as a sprite's texture would.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/RefCounted.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/GlSurface.h"
#include "engine/scene/Texture2D.h"
#include "support/PngChunks.h"
#include "support/TempDir.h"
#include "zel/build_settings.h"

namespace {

using Bytes = std::vector<unsigned char>;

using zeltest::pngFinish;
using zeltest::pngHeader;

// An 8-bit RGBA PNG of transparent black, deflated row by row so that writing it takes no
// more memory than one row. 16384 x 16384 makes a file of about 1 MB.
void writeZeroPicture(const std::string& path, uint32_t side) {
    Bytes out = pngHeader(side, side, 6);
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    Bytes row(1 + size_t{4} * side, 0);
    Bytes packed;
    Bytes buffer(1 << 16);
    for (uint32_t y = 0; y <= side; ++y) {
        const bool last = y == side;
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            packed.insert(packed.end(), buffer.data(), z.next_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    pngFinish(out, packed);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// What a child that loaded one picture as a texture reports.
struct ChildLoad {
    bool ran = false;
    bool noGl = false;
    bool made = false;
    long peakKb = 0;
    long viewPeakKb = 0;  // before the load, with the GL view made
    std::string log;
};

// Loads `file` through the file-search service as a texture in a fresh child process with
// its own headless GL view.
ChildLoad loadInChild(const std::string& dir, const std::string& file) {
    ChildLoad result;
    int fds[2];
    if (::pipe(fds) != 0) {
        return result;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string report;
        std::unique_ptr<engine::GlSurface> view(
            engine::GlSurface::create("pictures", 0, 0, 64, 64, 1.0f));
        if (!view) {
            report = "nogl\n";
        } else {
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            const long viewPeakKb = usage.ru_maxrss;
            std::string lines;
            engine::setLogSink([&](const std::string& line) { lines += line + "\n"; });
            engine::FileSearch::getInstance().setSearchPaths({dir});
            const bool made = engine::Texture2D::createWithFile(file) != nullptr;
            engine::AutoreleasePool::current().clear();
            ::getrusage(RUSAGE_SELF, &usage);
            report = std::string(made ? "made" : "refused") + " " +
                     std::to_string(usage.ru_maxrss) + " " + std::to_string(viewPeakKb) + "\n" +
                     lines;
        }
        const ssize_t written = ::write(fds[1], report.data(), report.size());
        ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.noGl = text.rfind("nogl", 0) == 0;
    result.made = text.rfind("made", 0) == 0;
    const size_t space = text.find(' ');
    const size_t newline = text.find('\n');
    if (space != std::string::npos && newline != std::string::npos && space < newline) {
        const std::string figures = text.substr(space + 1, newline - space - 1);
        size_t used = 0;
        result.peakKb = std::stol(figures, &used);
        result.viewPeakKb = std::stol(figures.substr(used));
        result.log = text.substr(newline + 1);
    }
    return result;
}

}  // namespace

// 16384 x 16384 and 8192 x 8192 pictures of zeros (1 MB and 260 KB of PNG that decode to
// 1 GiB and 256 MiB) are refused with a line naming the file, and the whole process stays
// under 200 MB at its peak; 4096 x 4096, exactly the default 64 MiB, still loads.
TEST(PictureLimits, OversizedPicturesAreRefusedBeforeTheirPixels) {
    zeltest::TempDir dir;
    struct Case {
        uint32_t side;
        bool loads;
    };
    const auto fits = [](uint32_t side) { return 4ull * side * side <= ZEL_IMAGE_MAX_BYTES; };
    const Case cases[] = {{16384, fits(16384)}, {8192, fits(8192)}, {4096, fits(4096)}};
    for (const Case& c : cases) {
        const std::string name = "zeros" + std::to_string(c.side) + ".png";
        SCOPED_TRACE(name);
        writeZeroPicture(dir / name, c.side);
        const ChildLoad load = loadInChild(dir.dir(), name);
        ASSERT_TRUE(load.ran);
        if (load.noGl) {
            GTEST_SKIP() << "EGL could not be initialised: no headless GL context here";
        }
        EXPECT_EQ(load.made, c.loads) << load.log;
        std::printf(
            "[ figures  ] %s: %s, peak resident size %.1f MiB (%.1f MiB with the GL view "
            "alone)\n%s",
            name.c_str(), load.made ? "loaded" : "refused",
            static_cast<double>(load.peakKb) / 1024.0,
            static_cast<double>(load.viewPeakKb) / 1024.0, load.log.c_str());
        if (!c.loads) {
            EXPECT_LT(load.peakKb, 200 * 1000) << "peak resident size in KiB";
            const std::string pixels = std::to_string(c.side) + "x" + std::to_string(c.side);
            EXPECT_NE(load.log.find("Texture2D: cannot decode " + (dir / name) + ": picture of " +
                                    pixels + " pixels refused: "),
                      std::string::npos)
                << load.log;
        }
    }
}

// A file larger than any allowed picture's PNG can be is refused on its size, unread: a
// sparse file of 1 GiB leaves the process as small as a refused header does.
TEST(PictureLimits, OversizedFilesAreRefusedUnread) {
    zeltest::TempDir dir;
    const std::string path = dir / "huge.png";
    std::ofstream(path, std::ios::binary).write("\x89PNG\r\n\x1a\n", 8);
    std::filesystem::resize_file(path, std::uintmax_t{1} << 30);
    const ChildLoad load = loadInChild(dir.dir(), "huge.png");
    ASSERT_TRUE(load.ran);
    if (load.noGl) {
        GTEST_SKIP() << "EGL could not be initialised: no headless GL context here";
    }
    EXPECT_FALSE(load.made);
    EXPECT_NE(load.log.find("Texture2D: cannot decode " + path +
                            ": file of 1073741824 bytes refused: above "),
              std::string::npos)
        << load.log;
    EXPECT_LT(load.peakKb - load.viewPeakKb, 16 * 1024) << "KiB grown by the attempt";
}
