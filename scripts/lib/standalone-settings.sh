# Sourced by the scripts and tests that run the Standalone on a JACK server of their own.

# standalone_jack_settings: writes the application's settings into $HOME/.config, as its audio
# settings dialog saves them: JACK, the server's own "system" device, 48 kHz, 256 frames, the input
# not muted.
standalone_jack_settings() {
  mkdir -p "$HOME/.config"
  cat > "$HOME/.config/Nimbrale.settings" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
}
