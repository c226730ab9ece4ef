/*
 * Moves a finished temporary file to its final name without replacing an existing one, then syncs
 * the folder; the guard's destructor deletes a temporary that was not marked as kept.
 */
#include "ostravel/reparation/placement.h"

#include <stdexcept>
#include <system_error>

#include "ostravel/fondation/deplacement_sur.h"

namespace vireline::ostravel::reparation {

namespace fs = std::filesystem;

fs::path temporaire_pour(const fs::path& cible) { return fondation::nom_temporaire_voisin(cible); }

void placer_sans_ecraser(const fs::path& temporaire, const fs::path& cible) {
    if (fondation::renommer_sans_ecraser(temporaire, cible) == fondation::ResultatDeplacement::DestinationOccupee)
        throw std::runtime_error(cible.filename().string() + " existe déjà : il n'est pas remplacé");
    fondation::synchroniser_dossier(cible.parent_path());
}

TemporaireSurveille::~TemporaireSurveille() {
    if (garde_) return;
    // With an error code, a failed removal is ignored and does not throw out of the destructor.
    std::error_code ec;
    fs::remove(chemin_, ec);
}

}  // namespace vireline::ostravel::reparation
