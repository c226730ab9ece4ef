#pragma once
// Analysis rows as the sorter's moves take them, for the tests of the moves and of the undo.

#include <filesystem>
#include <optional>
#include <string>

#include "derush/ligne.h"

namespace vireline::test {

// A row of the quality move: `clip` goes to the `categorie` sub-folder of its own folder.
inline derush::LigneAnalyse ligne_categorie(const std::filesystem::path& clip, const std::string& categorie) {
    derush::LigneAnalyse r;
    r.path = clip.string();
    r.category = categorie;
    return r;
}

// A row of the sequence move: `clip` goes to root/`dossier` (then the camera and B-roll folders).
inline derush::LigneAnalyse ligne_sequence(const std::filesystem::path& clip, const std::string& dossier,
                                           bool broll = false, std::optional<std::string> camera = std::nullopt) {
    derush::LigneAnalyse r;
    r.path = clip.string();
    r.dossier = dossier;
    r.broll = broll;
    r.dossier_camera = std::move(camera);
    return r;
}

}  // namespace vireline::test
