#pragma once
// What the colour passes share on Resolve's side: opening the project (refusing a colour-
// managed one), its exports, and the CDL and flag calls.

#include <filesystem>
#include <string>

#include "ostravel/couleur/colo.h"
#include "ostravel/couleur/dominante.h"
#include "ostravel/resolve/connexion.h"

namespace vireline::ostravel::couleur {

struct OuvertureColo {
    resolve::ProjectContext ctx;
    std::filesystem::path dossier;  // the timeline's working folder
};

// Raises (nothing changed) without an open timeline or, when `science` is asked (the passes,
// not the undo), in a colour-managed project.
OuvertureColo ouvrir_colo(const resolve::Resolve& resolve, const OptionsColo& options, bool science = true);
// Exports the project to `fichier`; true only when the file is there afterwards.
bool exporter_projet(const OuvertureColo& o, const std::filesystem::path& fichier);
long long secondes_epoch();
// SetCDL on node 1: Slope and Offset with 5 decimals, Power "1 1 1", the saturation.
bool poser_cdl(const resolve::TimelineItem& it, const Cdl& cdl);
bool a_le_drapeau(const resolve::TimelineItem& it);

}  // namespace vireline::ostravel::couleur
