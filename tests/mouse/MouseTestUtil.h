/*
 * Gives a test its own device folder, with Config already created so that files can be written at
 * once. Names are relative to that folder; paths come as UTF-8 or as CDuiString for the code under
 * test.
 */
#pragma once
// A device folder in a temporary folder, with a feature file of the test's own text.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/DuiString.h"
#include "platform/TextCodec.h"
#include "tests/platform/TempDir.h"

class MouseFolder {
public:
    MouseFolder() { std::filesystem::create_directories(dir_ / "Config"); }
    void WriteFeature(const std::string& text) const { Write("Config/DeviceFeature.ini", text); }
    void Write(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the text can be read right
        // after. Binary mode keeps line ends as given.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
    std::string Path(const std::string& name) const { return dir_ / name; }
    CDuiString DuiPath(const std::string& name) const { return Utf8ToDui(Path(name)); }
    CDuiString Folder() const { return Utf8ToDui(dir_.path()); }

private:
    TempDir dir_;
};
