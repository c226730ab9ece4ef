#pragma once
// The colour passes on the timeline open in DaVinci Resolve (the module `colo`):
// - pass "709": white balance of the shots filmed in video gamma;
// - pass "log": white balance of the log shots measured in log, plus on the same node 1 the
//   conversion LUT of the shot's camera (Resolve applies a node's LUT after its CDL).
// Only shots nobody graded are touched; every change is recorded before it is made, so that
// `annuler` puts back what was there and leaves alone what the editor graded after us.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/systeme.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::couleur {

inline constexpr const char* DRAPEAU = "Sky";

// (done from 0, total, shot name), called before each shot.
using ProgressionColo = std::function<void(int, int, const std::string&)>;

struct OptionsColo {
    fondation::Environnement env = fondation::Environnement::courant();
    std::string ffmpeg;  // empty: found as usual
};

// Raises std::runtime_error with a French sentence (nothing changed) for: no timeline,
// a colour-managed project, a conversion already on adjustment clips (pass "log"), a failed
// backup, an unreadable state file, LUTs that cannot be installed.
nlohmann::json balancer(const resolve::Resolve& resolve, const std::string& passe, const ProgressionColo& progression,
                        const OptionsColo& options = {});
nlohmann::json annuler(const resolve::Resolve& resolve, const OptionsColo& options = {});

// The same, connecting to Resolve first.
nlohmann::json balancer(const std::string& passe, const ProgressionColo& progression);
nlohmann::json annuler();

}  // namespace vireline::ostravel::couleur
