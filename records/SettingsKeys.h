#pragma once

namespace Velora::SettingsKeys {

// The user settings' network and web addresses, as "group/key". Users' settings files hold these
// texts; every default is empty, and an empty address is never requested.

// The camera-profile download page the "profile is not installed" message links to.
constexpr char ProfileDownloadPage[] = "Links/ProfileDownloadPage";
// The support address the preview's fatal OpenGL message names.
constexpr char SupportAddress[] = "Links/SupportAddress";
// The web page Help > Submit Feeback opens.
constexpr char FeedbackForm[] = "Links/FeedbackForm";
// The address the camera-profile downloader asks once when it is created.
constexpr char PingAddress[] = "Downloads/PingAddress";
// The mirrors' base addresses (ending in "/Profile/"), in the order of the mirror index.
constexpr const char* Mirrors[4] = {"Downloads/MirrorUSA", "Downloads/MirrorEurope",
                                    "Downloads/MirrorAsiaPacific", "Downloads/MirrorAustraliaNZ"};

} // namespace Velora::SettingsKeys
