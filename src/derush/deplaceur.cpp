/*
 * Moves files one at a time into folders below a root, through a journal, and counts those that
 * fail. The constructor vets all the destination folders before any move. `deplacer` and `ranger`
 * both go through `essayer`, which checks the source, prepares the folder and then calls their own
 * placing step; they differ in what a taken name leads to, a skipped file or another name. A
 * failure ends as a message and a count, so the caller can go on with the next file.
 */
#include "derush/deplaceur.h"

#include <ostream>
#include <stdexcept>

#include "derush/scan.h"
#include "ostravel/fondation/deplacement_sur.h"

namespace vireline::derush {

namespace fs = std::filesystem;

Deplaceur::Deplaceur(const fs::path& root, const std::vector<fs::path>& dossiers, std::ostream& out)
    : dossier_trie_(root), journal_(root / UNDO_NAME), out_(out) {
    for (const fs::path& dossier : dossiers) {
        const CheminVerifie verifie = dossier_trie_.verifier(dossier);
        std::error_code ec;
        const fs::file_status etat = fs::symlink_status(verifie.chemin, ec);
        // Tested before `etat` is used: a refused folder comes back with an empty path, whose
        // status says nothing about `dossier`.
        if (!verifie.accepte()) {
            throw std::runtime_error("Rangement refusé, rien n'a été déplacé : le dossier " + dossier.string() +
                                     " est refusé (" + verifie.refus + ").");
        }
        // `verifier` lets the last component be anything but a link, so an ordinary file in the
        // folder's place is caught here. A missing folder passes, as `essayer` creates it later.
        if (fs::exists(etat) && !fs::is_directory(etat)) {
            throw std::runtime_error("Impossible de créer le dossier " + dossier.string() +
                                     " : un fichier porte déjà ce nom. Rien n'a été déplacé.");
        }
    }
}

template <class Placer>
void Deplaceur::essayer(const fs::path& origine, const fs::path& dossier, Placer placer) {
    std::error_code ec;
    const fs::file_status etat = fs::symlink_status(origine, ec);
    const CheminVerifie source = dossier_trie_.verifier(origine);
    // The first reason that applies is the one reported. A source that is itself a link exists but
    // is not a regular file, so it gets the second message; a link higher up in its path gets the
    // third.
    const char* probleme = !fs::exists(etat)            ? "introuvable"
                           : !fs::is_regular_file(etat) ? "n'est pas un fichier ordinaire"
                           : !source.accepte()          ? "hors du dossier trié ou derrière un lien"
                                                        : nullptr;
    if (probleme) {
        ++echecs_;
        out_ << "  non déplacé (" << probleme << ") : " << origine.string() << "\n";
        return;
    }
    try {
        dossier_trie_.creer_dossiers(dossier);
        // The placing step receives paths rebuilt on the root's real path, whichever spelling the
        // caller used.
        placer(source.chemin, dossier_trie_.verifier(dossier).chemin);
    } catch (const std::exception& e) {
        ++echecs_;
        out_ << "  non déplacé : " << origine.string() << " : " << e.what() << "\n";
    }
}

void Deplaceur::deplacer(const fs::path& origine, const fs::path& dossier) {
    essayer(origine, dossier, [&](const fs::path& source, const fs::path& vers) {
        // A taken name is reported without adding to `echecs_`, which counts refused sources and
        // exceptions.
        const fs::path destination = vers / source.filename();
        if (!journal_.deplacer(source, destination))
            out_ << "  ignoré (existe déjà) : " << destination.string() << "\n";
    });
}

void Deplaceur::ranger(const fs::path& origine, const fs::path& dossier) {
    essayer(origine, dossier, [&](const fs::path& source, const fs::path& vers) {
        // False when the name was taken meanwhile: the next one is tried.
        ostravel::fondation::placer_sous_nom_libre_par(vers, source.filename(), [&](const fs::path& destination) {
            return journal_.deplacer(source, destination);
        });
    });
}

void Deplaceur::signaler_echecs() const {
    if (echecs_ > 0) out_ << echecs_ << " fichier(s) n'ont pas pu être déplacés (détail ci-dessus).\n";
}

}  // namespace vireline::derush
