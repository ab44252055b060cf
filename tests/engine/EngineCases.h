#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine_cases
{
// One case of the table: what it renders, and a hash of every output bit (and of the input
// meter's level) after each of its blocks.
struct Case
{
    std::string name;                // routing, rate, delay and settings
    std::vector<int> blockSizes;     // block by block
    std::vector<std::uint64_t> hash; // after each block
};
} // namespace engine_cases

// Every build of the engine renders the same table, each in its own namespace.
namespace nimbrale
{
std::vector<engine_cases::Case> renderEngineCases();
}
namespace nimbrale_scalar
{
std::vector<engine_cases::Case> renderEngineCases();
}
namespace nimbrale_library_sine
{
std::vector<engine_cases::Case> renderEngineCases();
}
