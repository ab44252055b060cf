// The engine against its twins: the same table of renders from the lane types' plain C++ bodies
// (the forms that processors without SSE2 build) and from the library's sine instead of the
// oscillator's replica of it (the form used where that replica does not match). All must give
// the same bits; a difference names the first cases and blocks where it shows.
#include "EngineCases.h"

#include <gtest/gtest.h>

namespace
{
struct Twin
{
    const char* name;
    std::vector<engine_cases::Case> (*render)();
};

const Twin twins[]{
    {"plain C++ lanes", nimbrale_scalar::renderEngineCases},
    {"the library's sine", nimbrale_library_sine::renderEngineCases},
};

TEST(EngineTwins, EveryFormGivesTheSameBits)
{
    const auto reference = nimbrale::renderEngineCases();
    ASSERT_FALSE(reference.empty());
    for (const Twin& twin : twins)
    {
        const auto other = twin.render();
        ASSERT_EQ(other.size(), reference.size()) << twin.name;
        int differing = 0;
        for (size_t c = 0; c < reference.size(); ++c)
        {
            const auto& a = reference[c];
            const auto& b = other[c];
            ASSERT_EQ(a.name, b.name);
            ASSERT_EQ(a.hash.size(), b.hash.size());
            for (size_t block = 0; block < a.hash.size(); ++block)
                if (a.hash[block] != b.hash[block])
                {
                    if (++differing <= 5)
                        ADD_FAILURE()
                            << twin.name << " differs from the engine in " << a.name << ", from block "
                            << block << " (" << a.blockSizes[block] << " samples) on";
                    break;
                }
        }
        EXPECT_EQ(differing, 0) << twin.name << ": cases that differ, of " << reference.size();
    }
}
} // namespace
