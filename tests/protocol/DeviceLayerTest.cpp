// The device layer stands below the window: it includes nothing of the application or the
// toolkit, and its files do not include each other in a loop.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Every quoted include of each file under device/, by file name ("Transport.cpp").
std::map<std::string, std::vector<std::string>> DeviceIncludes() {
    const char* src = std::getenv("TALQ_SOURCE_DIR");
    std::map<std::string, std::vector<std::string>> out;
    if (!src) return out;
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    for (const auto& entry : fs::directory_iterator(fs::path(src) / "device")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        std::ifstream in(entry.path());
        auto& list = out[entry.path().filename().string()];
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, include)) list.push_back(m[1]);
        }
    }
    return out;
}

}  // namespace

TEST(DeviceLayer, IncludesNothingOfTheWindow) {
    const auto files = DeviceIncludes();
    ASSERT_FALSE(files.empty()) << "TALQ_SOURCE_DIR/device not found";
    for (const auto& [file, includes] : files) {
        for (const std::string& inc : includes) {
            EXPECT_NE(inc.rfind("app/", 0), 0u) << file << " includes " << inc;
            EXPECT_NE(inc.rfind("toolkit/", 0), 0u) << file << " includes " << inc;
        }
    }
}

TEST(DeviceLayer, UnitsDoNotIncludeEachOtherInALoop) {
    // A unit is a header with its source; an edge is a unit including another unit's header.
    std::map<std::string, std::set<std::string>> edges;
    for (const auto& [file, includes] : DeviceIncludes()) {
        const std::string unit = fs::path(file).stem().string();
        for (const std::string& inc : includes) {
            if (inc.rfind("device/", 0) != 0) continue;
            const std::string other = fs::path(inc).stem().string();
            if (other != unit) edges[unit].insert(other);
        }
    }
    ASSERT_FALSE(edges.empty());
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& u) {
        state[u] = 1;
        path.push_back(u);
        for (const std::string& v : edges[u]) {
            if (state[v] == 1) {
                std::string loop;
                for (auto it = std::find(path.begin(), path.end(), v); it != path.end(); ++it)
                    loop += *it + " -> ";
                ADD_FAILURE() << "include loop: " << loop << v;
            } else if (state[v] == 0) {
                visit(v);
            }
        }
        path.pop_back();
        state[u] = 2;
    };
    for (const auto& [unit, _] : edges)
        if (state[unit] == 0) visit(unit);
}
