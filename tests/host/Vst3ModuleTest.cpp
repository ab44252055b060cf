// The VST3 module as a host's scanner reads it, before any instance exists: the factory's
// identity and class, and on Windows the module's version resource and dependency manifest.
#include <gtest/gtest.h>

#include "Vst3Module.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
class Vst3ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(module.factory, nullptr) << NIMBRALE_VST3_BINARY << ": " << module.error;
    }
    Vst3Module module{NIMBRALE_VST3_BINARY};
};
} // namespace

TEST_F(Vst3ModuleTest, ExportsTheThreeEntryPointsOfItsPlatform)
{
    EXPECT_NE(module.symbol("GetPluginFactory"), nullptr);
#if defined(_WIN32)
    EXPECT_NE(module.symbol("InitDll"), nullptr);
    EXPECT_NE(module.symbol("ExitDll"), nullptr);
#else
    EXPECT_NE(module.symbol("ModuleEntry"), nullptr);
    EXPECT_NE(module.symbol("ModuleExit"), nullptr);
#endif
    EXPECT_EQ(module.symbol("nimbraleClientGetPluginFactory"), nullptr) << "the framework's own, wrapped";
}

TEST_F(Vst3ModuleTest, FactoryNamesTheMakerAndOneEffectClass)
{
    PFactoryInfo info{};
    ASSERT_EQ(module.factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Quillmoth");
    EXPECT_STREQ(info.url, "https://quillmoth.example");
    EXPECT_STREQ(info.email, "");

    void* queried = nullptr;
    ASSERT_EQ(module.factory->queryInterface(IPluginFactory2_iid, &queried), kResultOk);
    auto* factory2 = static_cast<IPluginFactory2*>(queried);
    int effects = 0;
    for (int32 i = 0; i < factory2->countClasses(); ++i)
    {
        PClassInfo2 c{};
        ASSERT_EQ(factory2->getClassInfo2(i, &c), kResultOk);
        if (std::strcmp(c.category, kVstAudioEffectClass) != 0)
            continue;
        ++effects;
        EXPECT_STREQ(c.category, "Audio Module Class");
        EXPECT_STREQ(c.name, "Nimbrale");
        EXPECT_STREQ(c.subCategories, "Fx");
        EXPECT_STREQ(c.vendor, "Quillmoth");
        EXPECT_STREQ(c.version, "1.0.0");
    }
    EXPECT_EQ(effects, 1);
    factory2->release();
}

#if defined(_WIN32)
// A Windows host that runs at 150 % or 200 % tells the editor so (content scaling); the editor
// then asks for that many more pixels, and draws its dense pictures in them.
TEST_F(Vst3ModuleTest, EditorTakesTheHostsContentScale)
{
    Vst3Instance instance(module.factory, nullptr);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();

    IPlugView* view = instance.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    void* scaling = nullptr;
    static const TUID contentScaleIid = INLINE_UID(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
    ASSERT_EQ(view->queryInterface(contentScaleIid, &scaling), kResultOk);
    auto* contentScale = static_cast<IPlugViewContentScaleSupport*>(scaling);
    for (const float scale : {1.0f, 1.5f, 2.0f, 1.25f})
    {
        ASSERT_EQ(contentScale->setContentScaleFactor(scale), kResultTrue) << scale;
        ViewRect size{};
        ASSERT_EQ(view->getSize(&size), kResultOk) << scale;
        EXPECT_EQ(size.getWidth(), (int32)std::lround(640.0f * scale)) << scale;
        EXPECT_EQ(size.getHeight(), (int32)std::lround(420.0f * scale)) << scale;
    }
    contentScale->release();
    view->release();
}

TEST_F(Vst3ModuleTest, VersionResourceNamesTheProduct)
{
    const DWORD size = GetFileVersionInfoSizeA(NIMBRALE_VST3_BINARY, nullptr);
    ASSERT_GT(size, 0u) << "no version resource";
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(NIMBRALE_VST3_BINARY, 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);

    const struct
    {
        const char* key;
        const char* value;
    } strings[] = {{"CompanyName", "Quillmoth"},
                   {"FileDescription", "Nimbrale"},
                   {"ProductName", "Nimbrale"},
                   {"FileVersion", "1.0.0"},
                   {"ProductVersion", "1.0.0"}};
    for (const auto& s : strings)
    {
        char* text = nullptr;
        const std::string path = std::string("\\StringFileInfo\\040904B0\\") + s.key;
        ASSERT_TRUE(VerQueryValueA(data.data(), path.c_str(), reinterpret_cast<void**>(&text), &length))
            << s.key;
        EXPECT_STREQ(text, s.value) << s.key;
    }
}

TEST_F(Vst3ModuleTest, CarriesADependencyManifest)
{
    // A DLL's manifest is resource 2 of type 24.
    HRSRC found = FindResourceA(module.library, MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(24));
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module.library, found)));
    ASSERT_NE(bytes, nullptr);
    const std::string manifest(bytes, SizeofResource(module.library, found));
    EXPECT_NE(manifest.find("<dependency>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("processorArchitecture=\"amd64\""), std::string::npos) << manifest;
}
#endif
