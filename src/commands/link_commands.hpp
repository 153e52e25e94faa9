#pragma once
// The bodies of the commands that open things outside the program and renew the media grant.

#include "framework/ipc/command.hpp"

namespace fw {
class App;
}

namespace velmor {

inline constexpr std::string_view INVALID_LINK_ERROR = "link inválido";
inline constexpr std::string_view ONLY_HTTP_ERROR = "só http e https";

// Desktop entries of the microphone or sound-input settings, most specific first: GNOME
// Settings' sound panel, KDE's audio settings, then the mixers of other desktops.
inline constexpr std::string_view MIC_SETTINGS_ENTRIES[] = {
    "gnome-sound-panel.desktop",
    "kcm_pulseaudio.desktop",
    "org.kde.plasma.pulseaudio.desktop",
    "cinnamon-settings-sound.desktop",
    "mate-volume-control.desktop",
    "org.pulseaudio.pavucontrol.desktop",
    "pavucontrol.desktop",
    "pavucontrol-qt.desktop",
};

// An absolute http or https URL, handed to the default handler in its normalised form.
fw::ipc::CommandReply open_external_reply(fw::App& app, const std::string& url);
// The desktop's own microphone settings; the opener's error when none is installed.
fw::ipc::CommandReply open_mic_privacy_reply(fw::App& app);
// Renews the standing media grant; false when there is no main window.
bool reset_media_permission_reply(fw::App& app);

}  // namespace velmor
