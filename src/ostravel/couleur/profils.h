#pragma once
// The camera log profiles: which encoding a rush was filmed in (from the signatures its maker
// writes into the file's metadata) and which LUT converts it to Rec.709.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vireline::ostravel::couleur {

struct ProfilCamera {
    std::string cle;  // "vlog"
    std::string nom;  // "Panasonic V-Log"
    // The LUT's path relative to Resolve's master LUT folder: "Vireline/Vireline vlog.cube"
    // for the application's own, the file Resolve supplies for the three others.
    std::string lut;
    bool lut_propre = true;  // one of the application's own LUTs
};

// The twenty profiles that have a LUT (`LOGS`), in their order.
const std::vector<ProfilCamera>& profils_logs();
// Logs without a published formula, never converted: key → name.
const std::vector<std::pair<std::string, std::string>>& profils_sans_lut();
// A profile with a LUT, or nothing.
const ProfilCamera* profil_camera(const std::string& cle);
// The camera log name of any log key (with or without a LUT).
std::string nom_du_log(const std::string& cle);
bool est_sans_lut(const std::string& cle);

inline constexpr std::uint64_t OCTETS_DEBUT = 24'000'000;

// The bytes a rush's signatures are looked for in: its first 24,000,000 bytes, then every
// top-level metadata box beyond them (a phone writes its moov at the end), then the Sony
// sidecars "{stem}M01.XML" / "{stem}M01.xml".
std::string octets_signatures(const std::filesystem::path& rush);

// A key of the profiles (with or without a LUT), or "video": a rush that declares nothing is
// never converted on a guess. A rebuilt rush ("…_repare") without signature takes the profile
// of its nearest-numbered sister rush.
std::string profil_du_rush(const std::filesystem::path& rush);

}  // namespace vireline::ostravel::couleur
