/*
 * Puts a text into a folder as a new file, creating the folder first and settling on a free name
 * at the very end.
 */
#include "ostravel/premiere/ecriture.h"

#include <stdexcept>

#include "ostravel/fondation/ecriture_atomique.h"

namespace vireline::ostravel::premiere {

namespace fs = std::filesystem;

fs::path ecrire_sans_ecraser(const std::string& contenu, const fs::path& dossier, const std::string& nom,
                             const std::string& extension) {
    std::error_code ec;
    fs::create_directories(dossier, ec);
    // The folder test decides, not `ec`: a folder that was already there serves as well as a new
    // one.
    if (!fs::is_directory(dossier)) {
        throw std::runtime_error("Impossible de créer le dossier « " + dossier.string() + " ».");
    }
    fondation::EcritureAtomique fichier(dossier / (nom + extension));
    fichier.ecrire(contenu);
    return fichier.placer_sous_nom_libre();
}

}  // namespace vireline::ostravel::premiere
