/*
 * Decrypts the Bluetooth name list, or any file sealed the same way, with libcrypto functions that
 * are bound at run time. A caller's passphrase goes through DeriveKey into key_, then Decrypt
 * takes the IV from the front of the buffer and returns the plaintext as a string. DecryptFile
 * writes that result to disk, while LoadBleNameList keeps it in memory, parses it as JSON and
 * appends the names. Since key_ belongs to the object and is rewritten by each Decrypt, one
 * FileDecryptor must not serve two threads at once.
 */
#include "device/BleNames.h"

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/Files.h"
#include "platform/LateLibrary.h"
#include "platform/Log.h"

namespace {

// The crypto library, loaded the first time a name list is decrypted (see
// platform/LateLibrary.h).
struct CryptoCalls {
    // decltype takes only the type of each function and does not call or reference it, so these
    // members do not make the linker need libcrypto. The leading :: is needed because each member
    // has the same name as the function it points to.
    decltype(&::EVP_BytesToKey) EVP_BytesToKey = nullptr;
    decltype(&::EVP_aes_256_cbc) EVP_aes_256_cbc = nullptr;
    decltype(&::EVP_sha256) EVP_sha256 = nullptr;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free = nullptr;
    decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex = nullptr;
    decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate = nullptr;
    decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex = nullptr;
    decltype(&::OPENSSL_cleanse) OPENSSL_cleanse = nullptr;
};

// Every function must bind: the && chain stops at the first missing name and reports failure.
// Callers take a null table as a missing library.
const CryptoCalls* LoadCryptoCalls() {
    return LateLibrary::Table<CryptoCalls>(TALQ_LIBCRYPTO_SONAME, [](const LateLibrary& lib, CryptoCalls& c) {
        return lib.Bind(c.EVP_BytesToKey, "EVP_BytesToKey") &&
               lib.Bind(c.EVP_aes_256_cbc, "EVP_aes_256_cbc") &&
               lib.Bind(c.EVP_sha256, "EVP_sha256") &&
               lib.Bind(c.EVP_CIPHER_CTX_new, "EVP_CIPHER_CTX_new") &&
               lib.Bind(c.EVP_CIPHER_CTX_free, "EVP_CIPHER_CTX_free") &&
               lib.Bind(c.EVP_DecryptInit_ex, "EVP_DecryptInit_ex") &&
               lib.Bind(c.EVP_DecryptUpdate, "EVP_DecryptUpdate") &&
               lib.Bind(c.EVP_DecryptFinal_ex, "EVP_DecryptFinal_ex") &&
               lib.Bind(c.OPENSSL_cleanse, "OPENSSL_cleanse");
    });
}

}  // namespace

bool FileDecryptor::DeriveKey(const std::string& passphrase) {
    const CryptoCalls* calls = LoadCryptoCalls();
    if (!calls) return false;
    const CryptoCalls& api = *calls;
    // EVP_BytesToKey derives an IV along with the key. It needs a place to go only if wanted, and
    // here it is dropped, as the file carries its own IV.
    unsigned char ivUnused[EVP_MAX_IV_LENGTH];
    const int n = api.EVP_BytesToKey(api.EVP_aes_256_cbc(), api.EVP_sha256(), nullptr,
                                 reinterpret_cast<const unsigned char*>(passphrase.data()),
                                 static_cast<int>(passphrase.size()), 1, key_, ivUnused);
    // On success the call returns the key length of the cipher, which is 32 for AES-256 and fills
    // key_ exactly; 0 means failure.
    return n == 32;
}

std::optional<std::string> FileDecryptor::Decrypt(const std::string& sealed,
                                                  const std::string& passphrase) {
    const CryptoCalls* calls = LoadCryptoCalls();
    if (!calls) {
        TALQ_LOG(LogCat::Files, "name list: the crypto library is missing");
        return std::nullopt;
    }
    const CryptoCalls& api = *calls;
    if (!DeriveKey(passphrase)) return std::nullopt;
    // The first 16 bytes are the IV, so a shorter buffer cannot even start the cipher. This test
    // also keeps the subtraction for inLen from wrapping around.
    if (sealed.size() < 16) {
        TALQ_LOG(LogCat::Files, "name list: too short to decrypt");
        return std::nullopt;
    }
    // The context is freed through the bound function pointer on every way out, including the
    // early returns below.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&::EVP_CIPHER_CTX_free)> ctx(
        api.EVP_CIPHER_CTX_new(), api.EVP_CIPHER_CTX_free);
    if (!ctx) {
        TALQ_LOG(LogCat::Files, "name list: cannot create the decryption context");
        return std::nullopt;
    }
    if (api.EVP_DecryptInit_ex(ctx.get(), api.EVP_aes_256_cbc(), nullptr, key_,
                           reinterpret_cast<const unsigned char*>(sealed.data())) != 1) {
        TALQ_LOG(LogCat::Files, "name list: cannot set the cipher and key");
        return std::nullopt;
    }
    const size_t inLen = sealed.size() - 16;
    // DecryptUpdate may write up to one 16-byte block more than it is given, so the buffer is
    // larger than the ciphertext. A 48-byte input gives inLen 32 and a 64-byte buffer.
    std::string out(inLen + 32, '\0');
    int n = 0;
    if (api.EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(sealed.data()) + 16,
                          static_cast<int>(inLen)) != 1) {
        TALQ_LOG(LogCat::Files, "name list: cannot decrypt the data");
        // Part of the plaintext may already be in out, so it is wiped before the string gives its
        // memory back.
        api.OPENSSL_cleanse(out.data(), out.size());
        return std::nullopt;
    }
    int total = n;
    // With padding on, the last block is held back until this call checks its padding. For 32
    // bytes of ciphertext the update yields 16 bytes and this call 0 to 15 more, written right
    // behind them, hence the offset by total.
    if (api.EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &n) !=
        1) {
        TALQ_LOG(LogCat::Files, "name list: cannot finish decrypting (wrong passphrase?)");
        api.OPENSSL_cleanse(out.data(), out.size());
        return std::nullopt;
    }
    total += n;
    // Cuts off the spare room and the padding, so the size of the string is the size of the
    // plaintext.
    out.resize(total);
    return out;
}

bool FileDecryptor::DecryptFile(const std::string& inputPath, std::string outputPath,
                                const std::string& passphrase) {
    // outputPath is the method's own copy, so the suffix does not reach the caller. With "a.bin"
    // given for both, the input stays as it is and "a.bin.temp" is written.
    if (outputPath == inputPath) outputPath += ".temp";
    std::optional<std::string> sealed = ReadFileBytes(inputPath);
    if (!sealed) {
        TALQ_LOG(LogCat::Files, "cannot read " << inputPath);
        return false;
    }
    std::optional<std::string> plain = Decrypt(*sealed, passphrase);
    if (!plain) return false;
    if (!WriteFileAtomic(outputPath, *plain)) {
        TALQ_LOG(LogCat::Files, "cannot write " << outputPath);
        return false;
    }
    TALQ_LOG(LogCat::Files, "decrypted " << plain->size() << " bytes from " << inputPath << " to "
                                          << outputPath);
    return true;
}

void LoadBleNameList(FileDecryptor& decryptor, const std::string& path,
                     const std::string& passphrase, std::string& names) {
    std::optional<std::string> sealed = ReadFileBytes(path);
    if (!sealed) {
        TALQ_LOG(LogCat::Files, "no Bluetooth name list at " << path);
        return;
    }
    std::optional<std::string> plain = decryptor.Decrypt(*sealed, passphrase);
    if (!plain) return;
    try {
        const nlohmann::json doc = nlohmann::json::parse(*plain);
        // The lookup on a const document needs the key to exist, so contains must come first.
        // Without the key nothing is appended and nothing is logged.
        if (doc.is_object() && doc.contains("bleString")) {
            bool first = true;
            for (const nlohmann::json& name : doc["bleString"]) {
                // Throws for an entry that is not a string, which ends the loop in the catch
                // below: ["A", "B", 3] leaves "A,B" appended.
                const std::string text = name.get<std::string>();
                if (!first) names += ",";
                names += text;
                first = false;
            }
        }
    } catch (const nlohmann::json::exception& ex) {
        TALQ_LOG(LogCat::Files, "name list: " << ex.what());
    }
    // Stands after the catch so that the plaintext is wiped after a JSON error too. The table
    // needs no null test here, because Decrypt could not have returned a plaintext without it.
    LoadCryptoCalls()->OPENSSL_cleanse(plain->data(), plain->size());
}
