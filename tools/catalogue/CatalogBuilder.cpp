/*
 * Turns readable catalogue data into a deflated zip, an AES-encrypted text and udev rules, and
 * checks the shape of the source. The functions share no state and can run in any order, but
 * CheckCatalogSource belongs before MakeUdevRules, which throws on absent fields and turns
 * unreadable IDs into 0. Failure is reported in three ways: WriteArchive returns false with a
 * message, EncryptNameList returns an empty string, and the check returns the text of the first
 * problem it meets.
 */
#include "CatalogBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zip.h>

#include "platform/Hex.h"

namespace catalogue {

namespace {

bool IsHexId(const std::string& text) {
    std::string t = text;
    // The prefix is dropped only when something follows it. A bare "0x" stays whole and is then
    // refused, because "x" is no hexadecimal digit.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
    // Four digits are the most a 16-bit ID can have: "0x1A2B" passes, "0x12345" does not.
    if (t.empty() || t.size() > 4) return false;
    return t.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

std::vector<std::string> Split(const std::string& text) {
    // Every piece counts, empty ones included, as the program splits the text.
    std::vector<std::string> out;
    // "12,,34" gives three pieces with an empty one in the middle, and an empty text gives one
    // empty piece. IsHexId refuses empty pieces, so a stray comma in the source is reported by the
    // check.
    size_t from = 0;
    for (size_t at = text.find(','); at != std::string::npos; at = text.find(',', from)) {
        out.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    out.push_back(text.substr(from));
    return out;
}

unsigned HexValue(const std::string& text) {
    // Unreadable text quietly becomes 0 here, so the texts need to be checked beforehand.
    return ParseHex(text, 0xFFFF, HexPrefix::Optional).value_or(0);
}

}  // namespace

bool WriteArchive(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& items,
                  const std::string& password, std::string* error) {
    int err = 0;
    // There is no archive object to ask when opening fails, so the code in err is turned into a
    // message through a temporary zip_error_t.
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        if (error) *error = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return false;
    }
    for (const auto& [name, bytes] : items) {
        // libzip reads the source at zip_close; keep a copy it owns.
        void* copy = bytes.empty() ? nullptr : std::malloc(bytes.size());
        // The copy is null for an empty item, which is valid with length 0. If malloc fails the
        // length is not 0, so libzip refuses the source and the item fails below.
        if (copy) std::memcpy(copy, bytes.data(), bytes.size());
        // The last argument lets libzip free the buffer, which is why it has to come from malloc.
        zip_source_t* src = zip_source_buffer(za, copy, bytes.size(), 1);
        zip_int64_t idx =
            src ? zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            // The archive takes over the source only when the add succeeds, so after a failed add
            // it is still ours to free.
            if (src) zip_source_free(src);
            // The message belongs to the archive object and must be copied before zip_discard
            // destroys it.
            if (error) *error = zip_strerror(za);
            zip_discard(za);
            return false;
        }
        zip_set_file_compression(za, idx, ZIP_CM_DEFLATE, 9);
        if (!password.empty() &&
            zip_file_set_encryption(za, idx, ZIP_EM_TRAD_PKWARE, password.c_str()) != 0) {
            if (error) *error = zip_strerror(za);
            zip_discard(za);
            return false;
        }
    }
    // Compression, encryption and writing happen here, so most disk errors show up only now. A
    // failed close leaves the archive open, hence the discard.
    if (zip_close(za) != 0) {
        if (error) *error = zip_strerror(za);
        zip_discard(za);
        return false;
    }
    return true;
}

std::string EncryptNameList(const std::string& plaintext, const std::string& passphrase,
                            const std::string& ivIn) {
    unsigned char key[EVP_MAX_KEY_LENGTH];
    unsigned char ivUnused[EVP_MAX_IV_LENGTH];
    // The call returns the key length, 32 bytes for AES-256. The IV it derives is dropped because
    // the output carries its own.
    if (EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), nullptr,
                       reinterpret_cast<const unsigned char*>(passphrase.data()),
                       static_cast<int>(passphrase.size()), 1, key, ivUnused) != 32)
        return {};
    std::string iv = ivIn;
    // Any length other than 16 is replaced by random bytes, not just an empty one.
    if (iv.size() != 16) {
        iv.assign(16, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), 16) != 1) return {};
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key,
                                   reinterpret_cast<const unsigned char*>(iv.data())) != 1)
        return {};
    std::string out = iv;
    // Padding adds 1 to 16 bytes, so 32 spare bytes are enough. For 20 bytes of plaintext the
    // buffer is 68: the update writes 16, the final call 16 more, and with the IV the result is
    // cut to 48.
    out.resize(16 + plaintext.size() + 32);
    int n = 0, total = 16;
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &n,
                          reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) != 1)
        return {};
    total += n;
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &n) !=
        1)
        return {};
    total += n;
    out.resize(total);
    return out;
}

std::string CheckCatalogSource(const nlohmann::json& source) {
    // The contains test has to come first: operator[] on a const json object must not be given a
    // missing key.
    if (!source.is_object() || !source.contains("NDevice") || !source["NDevice"].is_array())
        return "the source has no \"NDevice\" array";
    int i = 0;
    for (const nlohmann::json& e : source["NDevice"]) {
        // Entries are numbered from 0 in the messages.
        const std::string where = "entry " + std::to_string(i++) + ": ";
        if (!e.is_object()) return where + "not an object";
        if (!e.contains("DevType") || !e["DevType"].is_number_integer())
            return where + "no DevType";
        for (const char* key : {"Pid", "Vid"}) {
            if (!e.contains(key) || !e[key].is_string()) return where + "no " + key + " text";
            for (const std::string& piece : Split(e[key].get<std::string>()))
                if (!IsHexId(piece))
                    return where + key + " \"" + piece + "\" is not a hexadecimal ID";
        }
        if (e.contains("Padding") && (!e["Padding"].is_array() || e["Padding"].size() != 4))
            return where + "Padding needs four numbers";
    }
    return {};
}

std::string MakeUdevRules(const nlohmann::json& source) {
    std::string out =
        "# Lets the logged-in user open the supported keyboards and mice for configuration.\n"
        "# Generated from the device catalogue; install into /etc/udev/rules.d/.\n";
    std::set<std::pair<unsigned, unsigned>> seen;
    for (const nlohmann::json& e : source.at("NDevice")) {
        const unsigned pid = HexValue(e.at("Pid").get<std::string>());
        for (const std::string& v : Split(e.at("Vid").get<std::string>())) {
            const unsigned vid = HexValue(v);
            // The first occurrence of a pair writes the line, so the rules keep the catalogue's
            // order and repeats add nothing.
            if (!seen.insert({vid, pid}).second) continue;
            char line[160];
            // udev compares text, and sysfs shows these IDs as four lower-case digits: 0x1A2B must
            // be written "1a2b". With 16-bit IDs the line is 87 characters, well inside the
            // buffer.
            std::snprintf(line, sizeof line,
                          "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%04x\", "
                          "ATTRS{idProduct}==\"%04x\", TAG+=\"uaccess\"\n",
                          vid, pid);
            out += line;
        }
    }
    // A keyboard paired over Bluetooth LE sits on the Bluetooth bus (0005) under whatever
    // product ID it gives there: its vendor's keyboards are let through on that bus.
    std::set<unsigned> keyboardVendors;
    for (const nlohmann::json& e : source.at("NDevice"))
        if (e.value("DevType", 0) == 2)
            for (const std::string& v : Split(e.at("Vid").get<std::string>()))
                keyboardVendors.insert(HexValue(v));
    for (unsigned vid : keyboardVendors) {
        char line[160];
        // The kernel names HID devices with upper-case digits, so the same vendor 0x1A2B is
        // written "0005:1A2B:*" here.
        std::snprintf(line, sizeof line,
                      "SUBSYSTEM==\"hidraw\", KERNELS==\"0005:%04X:*\", TAG+=\"uaccess\"\n", vid);
        out += line;
    }
    return out;
}

}  // namespace catalogue
