// The LV2 build's editor as an LV2 UI host opens it, in a window of the host's (ui:parent), with
// and without the host's scale factor (the ui:scaleFactor option, at instantiation or changed later
// through the options interface): the size the editor asks its host for (ui:resize), and the
// pixels it paints. Needs an X display (run under xvfb-run).
#include "Lv2Chain.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string uri = NIMBRALE_LV2_URI;

// The depth knob's place in the editor, in the editor's own pixels: its link is red by default,
// so it stands still while the pink and yellow knobs move.
constexpr int knobX = 21, knobY = 131, knobSize = 64;

// A grey picture of a part of a window.
struct Grey
{
    int width = 0, height = 0;
    std::vector<double> pixels;
    double at(int x, int y) const { return pixels[(size_t)(y * width + x)]; }
};

// Root mean square of the steps between neighbouring pixels: a sharper picture of the same
// thing at the same size has larger steps.
double edgeSharpness(const Grey& g)
{
    double sum = 0.0;
    long count = 0;
    for (int y = 0; y + 1 < g.height; ++y)
        for (int x = 0; x + 1 < g.width; ++x)
        {
            const double dx = g.at(x + 1, y) - g.at(x, y), dy = g.at(x, y + 1) - g.at(x, y);
            sum += dx * dx + dy * dy;
            ++count;
        }
    return std::sqrt(sum / (double)count);
}

// A picture magnified twice with linear interpolation: what a magnifying blit of the smaller
// picture gives.
Grey magnifiedTwice(const Grey& g)
{
    Grey out{g.width * 2, g.height * 2, {}};
    out.pixels.resize((size_t)(out.width * out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
        {
            const double sx = std::max(0.0, (x + 0.5) / 2.0 - 0.5), sy = std::max(0.0, (y + 0.5) / 2.0 - 0.5);
            const int x0 = std::min((int)sx, g.width - 1), y0 = std::min((int)sy, g.height - 1);
            const int x1 = std::min(x0 + 1, g.width - 1), y1 = std::min(y0 + 1, g.height - 1);
            const double fx = sx - x0, fy = sy - y0;
            out.pixels[(size_t)(y * out.width + x)] =
                (g.at(x0, y0) * (1 - fx) + g.at(x1, y0) * fx) * (1 - fy) +
                (g.at(x0, y1) * (1 - fx) + g.at(x1, y1) * fx) * fy;
        }
    return out;
}

class Lv2UiScale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display: run under xvfb-run";
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1600, 1000, 0, 0, 0);
        // A desktop's window manager and toolkits make the atoms of their protocols; the
        // framework looks them up but never makes them, and would name a property 0 on a bare
        // display. Made here as a desktop has them.
        for (const char* name : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE",
                                 "WM_CHANGE_STATE", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                 "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL"})
            XInternAtom(display, name, False);
        XMapWindow(display, parent);
        XSync(display, False);

        folder = std::make_unique<peers::Lv2Folder>(peers::Lv2Folder::testedFolder(NIMBRALE_LV2_DIR), uri);
        ASSERT_NE(folder->plugin, nullptr);
        plugin = std::make_unique<peers::Lv2Plugin>(folder->world, folder->plugin, 48000.0, 512, urids);
        ASSERT_TRUE(plugin->ok()) << plugin->error;

        LilvUIs* uis = lilv_plugin_get_uis(folder->plugin);
        ASSERT_EQ(lilv_uis_size(uis), 1u);
        const LilvUI* described = lilv_uis_get(uis, lilv_uis_begin(uis));
        uiUri = lilv_node_as_uri(lilv_ui_get_uri(described));
        char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(described)), nullptr);
        char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(described)), nullptr);
        bundlePath = bundle;
        library = dlopen(binary, RTLD_NOW | RTLD_LOCAL);
        lilv_free(binary);
        lilv_free(bundle);
        lilv_uis_free(uis);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        ASSERT_EQ(std::string(descriptor->URI), uiUri);
    }

    void TearDown() override
    {
        close();
        plugin.reset();
        folder.reset();
        if (library != nullptr)
            dlclose(library);
        if (display != nullptr)
        {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }

    // Opens the editor as a host with the given scale factor (none: the host gives no option).
    void open(std::optional<float> scale)
    {
        scaleValue = scale.value_or(1.0f);
        options[0] = {LV2_OPTIONS_INSTANCE,       0,          urids.map(LV2_UI__scaleFactor), sizeof(float),
                      urids.map(LV2_ATOM__Float), &scaleValue};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        const LV2_Feature mapFeature{LV2_URID__map, &map};
        const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
        const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
        const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
        const LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, plugin->handle()};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
        std::vector<const LV2_Feature*> features{&mapFeature, &parentFeature, &resizeFeature, &idleFeature,
                                                 &instanceFeature};
        if (scale.has_value())
            features.push_back(&optionsFeature);
        features.push_back(nullptr);
        requested = {};
        ui = descriptor->instantiate(descriptor, uri.c_str(), bundlePath.c_str(), &Lv2UiScale::write, this,
                                     &widget, features.data());
        ASSERT_NE(ui, nullptr);
        ASSERT_NE(widget, nullptr);
        pump(1.5);
    }

    void close()
    {
        if (ui != nullptr)
            descriptor->cleanup(ui);
        ui = nullptr;
        widget = nullptr;
    }

    // The host's part: lets the editor run its events (the idle interface, as often as a host's
    // frames come) for a while.
    void pump(double seconds)
    {
        const auto* idle =
            static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            idle->idle(ui);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }

    // Changes the scale factor of the open editor through its options interface.
    void changeScale(float scale)
    {
        const auto* interface =
            static_cast<const LV2_Options_Interface*>(descriptor->extension_data(LV2_OPTIONS__interface));
        ASSERT_NE(interface, nullptr);
        scaleValue = scale;
        ASSERT_EQ(interface->set(ui, options), (uint32_t)LV2_OPTIONS_SUCCESS);
        pump(1.0);
    }

    // The editor window's pixels in an area of the editor's own pixels, at the given scale.
    Grey grab(int x, int y, int size, float scale)
    {
        const int px = (int)std::lround(x * scale), py = (int)std::lround(y * scale);
        const int side = (int)std::lround(size * scale);
        Grey g{side, side, {}};
        XImage* image = XGetImage(display, (Window) reinterpret_cast<uintptr_t>(widget), px, py,
                                  (unsigned)side, (unsigned)side, AllPlanes, ZPixmap);
        if (image == nullptr)
            return g;
        for (int row = 0; row < side; ++row)
            for (int col = 0; col < side; ++col)
            {
                const unsigned long p = XGetPixel(image, col, row);
                g.pixels.push_back(0.299 * (double)((p >> 16) & 0xff) + 0.587 * (double)((p >> 8) & 0xff) +
                                   0.114 * (double)(p & 0xff));
            }
        XDestroyImage(image);
        return g;
    }

    static void write(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}
    static int resized(LV2UI_Feature_Handle handle, int width, int height)
    {
        static_cast<Lv2UiScale*>(handle)->requested = {width, height};
        return 0;
    }

    Display* display = nullptr;
    Window parent = 0;
    peers::UridMap urids;
    LV2_URID_Map map{urids.handle(), &peers::UridMap::mapCallback};
    LV2UI_Resize resize{this, &Lv2UiScale::resized};
    std::unique_ptr<peers::Lv2Folder> folder;
    std::unique_ptr<peers::Lv2Plugin> plugin;
    std::string uiUri, bundlePath;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr;
    float scaleValue = 1.0f;
    LV2_Options_Option options[2]{};
    std::pair<int, int> requested;
};

TEST_F(Lv2UiScale, AsksTheHostForTheEditorTimesTheScaleFactor)
{
    struct Case
    {
        std::optional<float> scale;
        int width, height;
    };
    for (const Case c : {Case{std::nullopt, 640, 420}, Case{1.0f, 640, 420}, Case{1.25f, 800, 525},
                         Case{1.5f, 960, 630}, Case{2.0f, 1280, 840}})
    {
        SCOPED_TRACE(c.scale.has_value() ? std::to_string(*c.scale) : std::string("no scale factor"));
        open(c.scale);
        EXPECT_EQ(requested, std::make_pair(c.width, c.height));
        close();
    }
}

TEST_F(Lv2UiScale, FollowsAScaleFactorChangedWhileOpen)
{
    open(1.0f);
    EXPECT_EQ(requested, std::make_pair(640, 420));
    for (const auto& [scale, width, height] :
         {std::tuple{2.0f, 1280, 840}, std::tuple{1.5f, 960, 630}, std::tuple{1.0f, 640, 420}})
    {
        changeScale(scale);
        EXPECT_EQ(requested, std::make_pair(width, height)) << "scale " << scale;
    }
}

// At a scale factor of 2 the knob is painted from the picture drawn for twice the density, not
// magnified from the standard one: its edges are sharper than the same knob at 1, magnified.
TEST_F(Lv2UiScale, PaintsSharpAtTwice)
{
    open(1.0f);
    const Grey standard = grab(knobX, knobY, knobSize, 1.0f);
    close();
    open(2.0f);
    const Grey dense = grab(knobX, knobY, knobSize, 2.0f);
    ASSERT_EQ(standard.pixels.size(), (size_t)(knobSize * knobSize));
    ASSERT_EQ(dense.pixels.size(), (size_t)(4 * knobSize * knobSize));
    const double magnified = edgeSharpness(magnifiedTwice(standard));
    ASSERT_GT(magnified, 1.0) << "the knob was not painted";
    const double ratio = edgeSharpness(dense) / magnified;
    std::printf("knob's edge sharpness at 2 against the standard knob magnified: %.2f\n", ratio);
    EXPECT_GT(ratio, 1.3); // 1.08 when the standard knob is magnified
}
} // namespace
