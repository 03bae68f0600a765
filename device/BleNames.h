#pragma once
// The encrypted list of the Bluetooth LE names the bridge looks for.
// File layout: a 16-byte IV, then AES-256-CBC ciphertext with PKCS#7 padding; the key comes
// from the passphrase through EVP_BytesToKey (SHA-256, no salt, one round).
#include <optional>
#include <string>

class FileDecryptor {
public:
    // Decrypts inputPath into outputPath (".temp" appended when both are the same). The output
    // is written only once the whole input decrypted, so a tampered file leaves no plaintext.
    bool DecryptFile(const std::string& inputPath, std::string outputPath,
                     const std::string& passphrase);
    // The plaintext of a sealed buffer; nothing when it is short, tampered or the key is wrong.
    std::optional<std::string> Decrypt(const std::string& sealed, const std::string& passphrase);

private:
    bool DeriveKey(const std::string& passphrase);
    unsigned char key_[32] = {};
};

// Decrypts the name list at path in memory and appends its "bleString" names to names, joined
// by ",". A failed decryption appends nothing; a JSON error keeps the names before it.
void LoadBleNameList(FileDecryptor& decryptor, const std::string& path,
                     const std::string& passphrase, std::string& names);
