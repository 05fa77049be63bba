#pragma once

// Digests of whole files and lowercase hexadecimal, shared by the MD5 and SHA-256 utilities.

#include <cstddef>
#include <string>

typedef struct evp_md_st EVP_MD;

namespace engine {

/// Writes the `md` digest of the regular file at `path` into `digest` (at least
/// EVP_MAX_MD_SIZE bytes), reading 1 MiB pieces, and its length into `size`. False, `digest`
/// untouched, when the file cannot be opened or read to its end, or is no regular file: a
/// device or a pipe may never end (or, opened, never start).
bool digestOfFile(const std::string& path, const EVP_MD* md, unsigned char* digest,
                  unsigned int* size);

/// The bytes as lowercase hexadecimal, two digits each.
std::string lowerHex(const unsigned char* bytes, size_t size);

}  // namespace engine
