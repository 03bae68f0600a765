#pragma once
// The pieces of the catalogue build: the encrypted archive, the encrypted name list and the
// udev rules, each made from the readable sources kept in the repository.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace catalogue {

// (item name, bytes) pairs into a new archive at path, each item deflated and protected with
// traditional PKWARE encryption when password is not empty.
bool WriteArchive(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& items,
                  const std::string& password, std::string* error);

// 16-byte IV followed by AES-256-CBC ciphertext (PKCS#7); the key is EVP_BytesToKey with
// SHA-256, no salt, one round. An empty iv draws a random one.
std::string EncryptNameList(const std::string& plaintext, const std::string& passphrase,
                            const std::string& iv = {});

// Checks the catalogue source: an "NDevice" array whose entries carry "DevType", "Pid" and
// "Vid" texts that read as hexadecimal IDs. Returns an empty text when it is sound.
std::string CheckCatalogSource(const nlohmann::json& source);

// One hidraw line per distinct vendor and product pair of the catalogue.
std::string MakeUdevRules(const nlohmann::json& source);

}  // namespace catalogue
