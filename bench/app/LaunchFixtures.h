#pragma once

// Script folders and archives of 1 to 16 MB for the launch benchmarks, made once per process
// under the temporary folder, and what their archives hold as LuaJIT receives it.

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScriptPacker.h"
#include "engine/zip/Md5.h"
#include "engine/zip/Xxtea.h"
#include "engine/zip/ZipArchive.h"
#include "zel/build_settings.h"

namespace launchbench {

namespace fs = std::filesystem;

inline const std::string& benchRoot() {
    static const std::string root = [] {
        const std::string base = (fs::temp_directory_path() / "zel-launch-bench").string();
        fs::remove_all(base);
        return base;
    }();
    return root;
}

inline const std::string& signHex() {
    static const std::string sign = engine::Md5::hex(std::string_view(ZEL_SCRIPT_SIGN, 16));
    return sign;
}

inline std::string moduleSource(int index) {
    std::string text = "local M = {}\nlocal items = {";
    for (int i = 0; i < 40; ++i) {
        text += "{id = " + std::to_string(index * 100 + i) + ", name = \"item" + std::to_string(i) +
                "\"},\n";
    }
    text += "}\nfunction M.count() return #items end\nreturn M\n";
    return text;
}

/// How main.lua uses the modules: the first one, to show the scripts ran (the in-process
/// launch, whose anchor runs nothing), or every one and then engine.quit(0) (whole runs of the
/// host, against LuaJIT running every one too).
enum class Main { kFirst, kEveryThenQuit };

/// A folder of about `megabytes` MB of modules game/m<i>.lua and a main.lua; the module count
/// in `modules`.
inline const std::string& sourceDir(int megabytes, Main use, int* modules = nullptr) {
    static std::map<std::pair<int, Main>, std::pair<std::string, int>> made;
    auto found = made.find({megabytes, use});
    if (found == made.end()) {
        const std::string dir = benchRoot() + "/scripts-" + std::to_string(megabytes) +
                                (use == Main::kFirst ? "" : "-every");
        fs::create_directories(dir + "/game");
        std::string main = "local n = 0\n";
        size_t total = 0;
        int count = 0;
        for (; total < static_cast<size_t>(megabytes) << 20; ++count) {
            const std::string source = moduleSource(count);
            std::ofstream(dir + "/game/m" + std::to_string(count) + ".lua") << source;
            total += source.size();
            if (use == Main::kFirst && count == 0) {
                main += "n = n + require('game.m0').count()\n";
            }
        }
        if (use == Main::kFirst) {
            main += "launched = n\n";
        } else {
            main +=
                "for i = 0, " + std::to_string(count - 1) +
                " do n = n + require('game.m' .. i).count() end\nengine.quit(n > 0 and 0 or 1)\n";
        }
        std::ofstream(dir + "/main.lua") << main;
        found = made.emplace(std::make_pair(megabytes, use), std::make_pair(dir, count)).first;
    }
    if (modules != nullptr) {
        *modules = found->second.second;
    }
    return found->second.first;
}

enum class Packing { kSourceBothSeals, kBytecodeBothSeals, kBytecodeEntriesSealed };

inline const char* packingName(Packing packing) {
    switch (packing) {
        case Packing::kSourceBothSeals:
            return "source-both";
        case Packing::kBytecodeBothSeals:
            return "bytecode-both";
        case Packing::kBytecodeEntriesSealed:
            return "bytecode-entries";
    }
    return "";
}

/// A game folder holding src/main.lua and lib/launcher.lib packed from `sources` as asked.
inline std::string packGame(const std::string& sources, const std::string& root, Packing packing) {
    if (fs::exists(root + "/lib/launcher.lib")) {
        return root;
    }
    ScriptPacker packer;
    packer.key = ZEL_SCRIPT_KEY;
    packer.sign = signHex();
    packer.encryptEntries = true;
    packer.signArchive = packing != Packing::kBytecodeEntriesSealed;
    packer.bytecode = packing != Packing::kSourceBothSeals;
    fs::create_directories(root + "/src");
    std::ofstream(root + "/src/main.lua") << "-- entry\n";
    std::string error;
    if (!packer.packToFile(sources, root + "/lib/launcher.lib", error)) {
        std::fprintf(stderr, "pack failed: %s\n", error.c_str());
    }
    return root;
}

/// The in-process launch's game: `megabytes` MB of modules, main requiring some.
inline std::string gameFor(int megabytes, Packing packing) {
    return packGame(sourceDir(megabytes, Main::kFirst),
                    benchRoot() + "/" + packingName(packing) + "-" + std::to_string(megabytes),
                    packing);
}

inline std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(fs::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline bool isSealed(const std::vector<unsigned char>& bytes) {
    const std::string& sign = signHex();
    return bytes.size() >= sign.size() && std::memcmp(bytes.data(), sign.data(), sign.size()) == 0;
}

inline std::vector<unsigned char> unsealed(std::vector<unsigned char> bytes) {
    if (!isSealed(bytes)) {
        return bytes;
    }
    const size_t skip = signHex().size();
    return engine::Xxtea::decrypt(bytes.data() + skip, bytes.size() - skip, ZEL_SCRIPT_KEY, 16)
        .value_or(std::vector<unsigned char>());
}

/// What an archive holds: its .lua entries as LuaJIT receives them (seals opened) with their
/// names, and the ciphertexts a launch deciphers on the way: the archive's (first, when it is
/// sealed) and the entries'.
struct Contents {
    std::vector<std::string> names;
    std::vector<std::vector<unsigned char>> chunks;
    std::vector<unsigned char> archiveCiphertext;
    std::vector<std::vector<unsigned char>> entryCiphertexts;
};

inline Contents contentsOf(const std::vector<unsigned char>& archiveFile) {
    Contents contents;
    const size_t skip = signHex().size();
    if (isSealed(archiveFile)) {
        contents.archiveCiphertext.assign(archiveFile.begin() + static_cast<long>(skip),
                                          archiveFile.end());
    }
    std::unique_ptr<engine::ZipArchive> archive =
        engine::ZipArchive::openMemory(unsealed(archiveFile));
    if (!archive) {
        return contents;
    }
    for (const std::string& name : archive->entryNames()) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) {
            std::vector<unsigned char> entry =
                archive->readEntry(name).value_or(std::vector<unsigned char>());
            if (isSealed(entry)) {
                contents.entryCiphertexts.emplace_back(entry.begin() + static_cast<long>(skip),
                                                       entry.end());
            }
            contents.names.push_back(name);
            contents.chunks.push_back(unsealed(std::move(entry)));
        }
    }
    return contents;
}

}  // namespace launchbench
