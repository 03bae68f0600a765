#include "device/BleNames.h"

#include <memory>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/Files.h"
#include "platform/Log.h"

bool FileDecryptor::DeriveKey(const std::string& passphrase) {
    unsigned char ivUnused[EVP_MAX_IV_LENGTH];
    const int n = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), nullptr,
                                 reinterpret_cast<const unsigned char*>(passphrase.data()),
                                 static_cast<int>(passphrase.size()), 1, key_, ivUnused);
    return n == 32;
}

std::optional<std::string> FileDecryptor::Decrypt(const std::string& sealed,
                                                  const std::string& passphrase) {
    if (!DeriveKey(passphrase)) return std::nullopt;
    if (sealed.size() < 16) {
        TALQ_LOG(LogCat::Files, "name list: too short to decrypt");
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx) {
        TALQ_LOG(LogCat::Files, "name list: cannot create the decryption context");
        return std::nullopt;
    }
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key_,
                           reinterpret_cast<const unsigned char*>(sealed.data())) != 1) {
        TALQ_LOG(LogCat::Files, "name list: cannot set the cipher and key");
        return std::nullopt;
    }
    const size_t inLen = sealed.size() - 16;
    std::string out(inLen + 32, '\0');
    int n = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(sealed.data()) + 16,
                          static_cast<int>(inLen)) != 1) {
        TALQ_LOG(LogCat::Files, "name list: cannot decrypt the data");
        OPENSSL_cleanse(out.data(), out.size());
        return std::nullopt;
    }
    int total = n;
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &n) !=
        1) {
        TALQ_LOG(LogCat::Files, "name list: cannot finish decrypting (wrong passphrase?)");
        OPENSSL_cleanse(out.data(), out.size());
        return std::nullopt;
    }
    total += n;
    out.resize(total);
    return out;
}

bool FileDecryptor::DecryptFile(const std::string& inputPath, std::string outputPath,
                                const std::string& passphrase) {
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
        if (doc.is_object() && doc.contains("bleString")) {
            bool first = true;
            for (const nlohmann::json& name : doc["bleString"]) {
                const std::string text = name.get<std::string>();
                if (!first) names += ",";
                names += text;
                first = false;
            }
        }
    } catch (const nlohmann::json::exception& ex) {
        TALQ_LOG(LogCat::Files, "name list: " << ex.what());
    }
    OPENSSL_cleanse(plain->data(), plain->size());
}
