#pragma once

struct lua_State;

namespace zelframe {

/// Registers the global class table `Crypto` (tolua++ type "Crypto") with its static
/// functions, called with the colon on the table:
///   encryptDes(text, key), decryptDes(data, key), MD5BigFile(path)  - the DES and large-file
///     additions, see Crypto.h;
///   encryptAES256(text, key) -> IV and ciphertext, decryptAES256(data, key) -> text or nil
///     (AES-256-CBC, PKCS #7, see Aes256Cbc.h);
///   encryptXXTEA(text, key) -> bytes, decryptXXTEA(data, key) -> text or nil (engine::Xxtea);
///   encodeBase64(bytes) -> text, decodeBase64(text) -> bytes or nil;
///   MD5(bytes) -> 32 hex digits, MD5File(name) -> 32 hex digits of a file found through the
///     file-search service, or nil.
/// Wrong arguments raise "#ferror in function '<name>'." through tolua++. Part of the
/// framework's extra package registered during launch.
void registerCryptoTable(lua_State* L);

}  // namespace zelframe
