// The engine's table of renders against the bits stored with the sources: every build of the
// engine, on every system it ships for (Linux, and Windows under Wine), must give them, so a
// project bounces the same wherever it is opened. NIMBRALE_REGENERATE_GOLDEN=1 rewrites the file
// (only when the sound is meant to change).
#include "EngineCases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

TEST(EngineRenders, EveryCaseGivesTheStoredBits)
{
    const std::string path = std::string(NIMBRALE_FIXTURES_DIR) + "/engine-renders.txt";
    const auto cases = nimbrale::renderEngineCases();
    ASSERT_FALSE(cases.empty());
    if (std::getenv("NIMBRALE_REGENERATE_GOLDEN") != nullptr)
    {
        std::ofstream out(path);
        for (const auto& c : cases)
            out << c.hash.back() << '\t' << c.name << '\n';
        GTEST_SKIP() << "rewrote " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::map<std::string, std::uint64_t> stored;
    for (std::string line; std::getline(in, line);)
    {
        const auto tab = line.find('\t');
        if (tab != std::string::npos)
            stored[line.substr(tab + 1)] = std::stoull(line.substr(0, tab));
    }
    ASSERT_EQ(stored.size(), cases.size());
    int differing = 0;
    for (const auto& c : cases)
    {
        const auto found = stored.find(c.name);
        ASSERT_NE(found, stored.end()) << c.name;
        if (found->second != c.hash.back() && ++differing <= 5)
            ADD_FAILURE() << c.name << " renders other bits than the stored ones";
    }
    EXPECT_EQ(differing, 0) << "cases that differ, of " << cases.size();
}
