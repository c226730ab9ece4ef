#pragma once
// French and English subtitles of the timeline open in DaVinci Resolve: the camera sound is
// transcribed rush by rush, cut into subtitles in the spoken language, translated sentence by
// sentence into the other one, and written as two SRT files — the deliverable. Placing them on
// the timeline is then tried; what landed is counted, and when nothing did the result says
// which files to import by hand.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ostravel/parole/phrases.h"
#include "ostravel/resolve/api.h"
#include "ostravel/traduction/traducteur.h"

namespace vireline::ostravel::sous_titres {

using Progression = std::function<void(int fait, int total, const std::string& texte)>;

struct OptionsSousTitres {
    // Where the files go; absent: home/"Movies"/"Vireline sous-titres". Created when missing.
    std::optional<std::filesystem::path> dossier;
    parole::FabriqueMoteur moteur;              // empty: the process's engine
    traduction::FabriqueTraducteur traducteur;  // empty: traduction::traducteur_par_defaut
};

// Replaces every \ / : * ? " < > | — – of a timeline name by "-".
std::string nom_de_fichier(const std::string& nom_timeline);

// {"timeline", "langues": spoken languages among "fr"/"en", sorted, "avertissement": each
//  translation that could not be made and why, then the limit of the engine that did translate,
//  one per line ("" when nothing to say),
//  "fichiers": {langue: path}, "sous_titres": {langue: count}, "pistes": tracks holding
//  subtitles, "places": {langue: subtitle items on its track}, "dossier",
//  "sans_son": [{"fichier", "raison"}] rushes with no sound to transcribe,
//  "import_manuel": the one manual step and the files, when some file did not land}.
// Raises std::runtime_error (French) without a timeline, without camera sound, when a rush's
// sound cannot be read or recognition fails.
nlohmann::json sous_titrer(const resolve::Resolve& resolve, const OptionsSousTitres& options,
                           const Progression& progression = {});
// Connected to the running Resolve (started when needed).
nlohmann::json sous_titrer(const OptionsSousTitres& options, const Progression& progression = {});

}  // namespace vireline::ostravel::sous_titres
