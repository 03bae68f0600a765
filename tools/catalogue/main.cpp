// Builds the shipped device catalogue archive, the encrypted name list and the udev rules from
// the readable sources, with the password and passphrase taken from the settings file.
#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "CatalogBuilder.h"
#include "platform/Files.h"
#include "platform/Ini.h"

namespace {

// Returns the exit code, so main can report and leave in one statement.
int Fail(const std::string& what) {
    std::fprintf(stderr, "talq_catalogue: %s\n", what.c_str());
    return 1;
}

bool ReadJson(const std::string& path, nlohmann::json& out, std::string& error) {
    const auto bytes = ReadFileBytes(path);
    if (!bytes) {
        error = "cannot read " + path;
        return false;
    }
    // The parser throws on malformed text. The exception is turned into a message here, and out
    // keeps its old value because the assignment is never reached.
    try {
        out = nlohmann::json::parse(*bytes);
    } catch (const nlohmann::json::exception& ex) {
        error = path + ": " + ex.what();
        return false;
    }
    return true;
}

}  // namespace

// Reads and checks every input before the first output is written, so a bad source or setting
// leaves existing outputs alone. The outputs then follow one by one, and the first failure ends
// the run with 1.
int main(int argc, char** argv) {
    std::map<std::string, std::string> opt;
    // Options are read as name and value pairs. A last name without a value is ignored, and a
    // repeated name keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2) opt[argv[i]] = argv[i + 1];
    for (const char* need : {"--catalog", "--names", "--settings", "--out-dir"})
        if (!opt.count(need))
            return Fail(std::string("usage: talq_catalogue --catalog SRC --names SRC --settings "
                                    "Set.ini --out-dir DIR [--rules FILE] (missing ") +
                        need + ")");

    const std::string password = IniReadString(opt["--settings"], "Device", "CatalogPassword");
    const std::string passphrase = IniReadString(opt["--settings"], "Device", "NameListPassphrase");
    // An empty password must stop the build, because WriteArchive would take it as a wish for no
    // encryption.
    if (password.empty() || passphrase.empty())
        return Fail("[Device] CatalogPassword and NameListPassphrase must be set in " +
                    opt["--settings"]);

    std::string error;
    nlohmann::json catalog, names;
    // The second file is not read if the first fails, so error describes the one that broke.
    if (!ReadJson(opt["--catalog"], catalog, error) || !ReadJson(opt["--names"], names, error))
        return Fail(error);
    // MakeUdevRules further down relies on this check having passed.
    if (std::string bad = catalogue::CheckCatalogSource(catalog); !bad.empty())
        return Fail(opt["--catalog"] + ": " + bad);
    if (!names.is_object() || !names.contains("bleString") || !names["bleString"].is_array())
        return Fail(opt["--names"] + ": no \"bleString\" array");

    const std::string dir = opt["--out-dir"];
    if (!catalogue::WriteArchive(dir + "/Ndevice.zip", {{"Ndevice.json", catalog.dump(4)}},
                                 password, &error))
        return Fail("cannot write " + dir + "/Ndevice.zip: " + error);
    const std::string sealed = catalogue::EncryptNameList(names.dump(4), passphrase);
    // A successful result holds at least the IV and one block, so empty can only mean that
    // encryption failed.
    if (sealed.empty() || !WriteFileAtomic(dir + "/ble.json", sealed))
        return Fail("cannot write " + dir + "/ble.json");
    // The rules are optional: without the option nothing is generated and the run still succeeds.
    if (opt.count("--rules") && !WriteFileAtomic(opt["--rules"], catalogue::MakeUdevRules(catalog)))
        return Fail("cannot write " + opt["--rules"]);
    return 0;
}
