#pragma once
// Loudness balance of the timeline open in DaVinci Resolve: every audio clip gets a role and is
// brought to that role's loudness, and the balance can be undone exactly.
//
// Resolve's builds differ in what a script may do to a clip's sound, so the way is chosen once
// per run from what the running build accepts:
//  1. "normaliseur": Resolve's own loudness normaliser (offered from 21.1 on) where the clip
//     gains can be read back, so that each success is seen; clips it leaves unchanged are
//     measured and set as in 2;
//  2. "mesure": our own EBU R128 measurement of each clip's span of its file, the gain set by
//     property and read back;
//  3. "a_la_main": when no gain can be set (or read) by script, nothing is pretended: the result
//     and a table beside the saved gains give, per clip, the gain to set and why it was not set.
// Only a gain read back changed counts as set. Locked audio tracks are opened for the change
// and locked again on every path.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ostravel/resolve/api.h"

namespace vireline::ostravel::audio {

// Integrated loudness of [ss, ss + duree) of a file; nothing when it cannot be measured.
using Mesureur = std::function<std::optional<double>(const std::filesystem::path&, double ss, double duree)>;
using Progression = std::function<void(int fait, int total, const std::string& texte)>;

struct OptionsBalance {
    std::filesystem::path dossier_gains;  // empty: the "audio" folder of the support folder
    Mesureur mesurer;                     // empty: ffmpeg's ebur128 (fondation::mesurer_sonie)
};

// {"timeline", "voix", "musique", "bruitage", "ambiance": clips per role, "voie": the way taken,
//  "regles": gains set and read back, "rattrapes": of those, set from our measurement after
//  Resolve's normaliser left them, "brides": gains we set held at +12 / -20 dB, "leveler":
//  voice clips whose Dialogue Leveler reads on, "a_la_main": [{"uid", "nom", "piste", "role",
//  "gain", "raison"}], "fichier_a_la_main" (when there are any), "non_mesures": names of clips
//  that could not be measured, "remarques": texts, "gains": the saved-gains file}.
// Raises std::runtime_error with a French sentence.
nlohmann::json equilibrer(const resolve::Resolve& resolve, const OptionsBalance& options,
                          const Progression& progression = {});
nlohmann::json equilibrer(const Progression& progression = {});

// {"timeline", "remis": clips given back their gain, "introuvables": saved clips no longer in
//  the timeline, "modifies": names of clips changed since the balance (left as they are),
//  "non_remis": names of clips Resolve refused to give back, "remarques"}. Deletes the saved gains.
nlohmann::json annuler(const resolve::Resolve& resolve, const OptionsBalance& options);
nlohmann::json annuler();

}  // namespace vireline::ostravel::audio
