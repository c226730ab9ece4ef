/*
 * Decides whether a path may be acted on below one root folder, and creates missing folders there.
 * The constructor keeps the root twice, as spelled and with its links resolved; `verifier` makes a
 * path relative to one of the two, rebuilds it on the resolved root and inspects it level by level
 * on disk. `creer_dossiers` starts from that verdict, then looks at each level again as it creates
 * it.
 */
#include "derush/confinement.h"

#include <optional>
#include <stdexcept>

namespace vireline::derush {

namespace fs = std::filesystem;

namespace {

// `chemin` relative to `base` when it lies strictly below it.
std::optional<fs::path> sous(const fs::path& chemin, const fs::path& base) {
    // Compares whole components, without touching the disk: "/a/bc" against "/a/b" gives "../bc"
    // and is refused, where a plain string prefix would have matched.
    const fs::path relatif = chemin.lexically_relative(base);
    if (relatif.empty() || relatif == "." || *relatif.begin() == "..") return std::nullopt;
    return relatif;
}

}  // namespace

Confinement::Confinement(const fs::path& racine) : donnee_(fs::absolute(racine).lexically_normal()) {
    std::error_code ec;
    reelle_ = fs::canonical(donnee_, ec);
    if (ec || !fs::is_directory(reelle_, ec)) {
        throw std::runtime_error("Le dossier " + racine.string() + " est introuvable ou n'est pas un dossier.");
    }
    // "/a/b/" normalises with an empty last component, which would make it unequal to "/a/b" in
    // the comparison made by `creer_dossiers`.
    if (!donnee_.has_filename()) donnee_ = donnee_.parent_path();
}

CheminVerifie Confinement::verifier(const fs::path& chemin) const {
    if (chemin.empty()) return {{}, "chemin vide"};
    std::optional<fs::path> relatif;
    if (chemin.is_absolute()) {
        const fs::path normal = chemin.lexically_normal();
        relatif = sous(normal, reelle_);
        if (!relatif) relatif = sous(normal, donnee_);
    } else {
        // Normalising after the join lets "a/../b" through as "b", while "../x" climbs out of the
        // root and is refused.
        relatif = sous((reelle_ / chemin).lexically_normal(), reelle_);
    }
    if (!relatif) return {{}, "hors du dossier trié"};

    fs::path courant = reelle_;
    auto morceau = relatif->begin();
    while (morceau != relatif->end()) {
        courant /= *morceau;
        const bool dernier = ++morceau == relatif->end();
        std::error_code ec;
        // Looks at the entry itself: a status that followed links would report the target, and a
        // dangling link would pass for a missing name.
        const fs::file_status etat = fs::symlink_status(courant, ec);
        if (fs::is_symlink(etat)) return {{}, "lien symbolique : " + courant.string()};
        if (!fs::exists(etat)) continue;  // what follows does not exist either
        if (!dernier && !fs::is_directory(etat)) return {{}, "n'est pas un dossier : " + courant.string()};
    }
    return {courant, {}};
}

void Confinement::creer_dossiers(const fs::path& dossier) const {
    const fs::path normal = fs::absolute(dossier).lexically_normal();
    // `verifier` refuses the root itself (its relative path is "."), so this case has to leave
    // before the call.
    if (normal == reelle_ || normal == donnee_ || dossier.empty()) return;  // the folder itself
    const CheminVerifie verifie = verifier(dossier);
    if (!verifie.accepte()) {
        throw std::runtime_error("Dossier refusé (" + verifie.refus + ") : " + dossier.string());
    }
    const std::optional<fs::path> relatif = sous(verifie.chemin, reelle_);
    fs::path courant = reelle_;
    for (const fs::path& morceau : *relatif) {
        courant /= morceau;
        std::error_code ec;
        const fs::file_status etat = fs::symlink_status(courant, ec);
        if (fs::is_directory(etat)) continue;
        if (fs::exists(etat) || fs::is_symlink(etat)) {
            throw std::runtime_error("Impossible de créer le dossier " + courant.string() +
                                     " : un fichier ou un lien porte déjà ce nom.");
        }
        // False without an error means that a directory turned up since the status was read, which
        // is as good as having created it.
        if (!fs::create_directory(courant, ec) && ec) {
            throw std::runtime_error("Impossible de créer le dossier " + courant.string() + " : " + ec.message());
        }
    }
}

}  // namespace vireline::derush
