/*
 * Files clips by quality in two steps: the loop lists the moves and their folders without touching
 * the disk, then one Deplaceur, given the whole folder list beforehand, carries them out in row
 * order.
 */
#include "derush/rangement_qualite.h"

#include <ostream>

#include "derush/deplaceur.h"

namespace vireline::derush {

namespace fs = std::filesystem;

fs::path move_files(const fs::path& root, const std::vector<LigneAnalyse>& rows, std::ostream& out) {
    std::vector<std::pair<fs::path, fs::path>> moves;  // (clip, category folder)
    std::vector<fs::path> folders;
    for (const auto& row : rows) {
        const fs::path origine = row.path;
        const fs::path folder = origine.parent_path() / row.category;
        // An empty category gives back the clip's own path, so such a row stays put.
        if (folder / origine.filename() == origine) continue;
        moves.emplace_back(origine, folder);
        folders.push_back(folder);
    }
    Deplaceur deplaceur(root, folders, out);
    for (const auto& [origine, folder] : moves) deplaceur.deplacer(origine, folder);
    out << "\n" << deplaceur.nombre() << " fichier(s) déplacé(s)." << std::endl;
    deplaceur.signaler_echecs();
    return deplaceur.chemin_annulation();
}

}  // namespace vireline::derush
