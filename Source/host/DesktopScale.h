#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace nimbrale
{
// The desktop's scale as most Linux desktops set it: KDE, Xfce, LXQt, MATE and a user's own
// ~/.Xresources all scale by the X resource "Xft.dpi" (96 is 100 %, 192 is 200 %). The framework
// reads GNOME's scale factor only, and only when it finds the monitors through RandR, so on the
// other desktops a Standalone window would stay at 100 % on a 200 % screen.

// The scale that an X resource string (the root window's RESOURCE_MANAGER text, as `xrdb -query`
// prints it) asks for through "Xft.dpi", in quarter steps between 1 and 4. Nothing when the string
// names no valid DPI; a DPI under 96 gives 1 (text may be set smaller; the editor is not shrunk).
std::optional<float> scaleFromXResources(const juce::String& resources);

// For the Standalone application: when the framework found no desktop scale of its own, applies
// the one of "Xft.dpi" to all of the application's windows. Does nothing in a plug-in (the host
// owns the windows and passes its scale on) nor on other systems. Message thread only.
void followDesktopScale(juce::AudioProcessor::WrapperType wrapper);
} // namespace nimbrale
