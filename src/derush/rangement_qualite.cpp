#include "derush/rangement_qualite.h"

#include <ostream>

#include "derush/annulation.h"
#include "derush/scan.h"

namespace vireline::derush {

namespace fs = std::filesystem;

fs::path move_files(const fs::path& root, const std::vector<LigneAnalyse>& rows, std::ostream& out) {
    JournalDeplacements journal(root / UNDO_NAME);
    for (const auto& row : rows) {
        const fs::path origine = row.path;
        const fs::path destination = origine.parent_path() / row.category / origine.filename();
        if (destination == origine) continue;
        fs::create_directories(destination.parent_path());
        if (!journal.deplacer(origine, destination)) {
            out << "  ignoré (existe déjà) : " << destination.string() << "\n";
        }
    }
    out << "\n" << journal.nombre() << " fichier(s) déplacé(s)." << std::endl;
    return journal.chemin();
}

}  // namespace vireline::derush
