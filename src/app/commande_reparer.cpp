/*
 * Rebuilds interrupted camera recordings and reports one line per file. commande_reparer parses
 * the arguments, settles the optional reference MOV, then takes one of two paths: a folder goes
 * whole to reparer_dossier, a single file goes through reparer_un. Both paths yield
 * ResultatFichier records, so ligne formats them alike and a failed file is a record with a reason
 * rather than an exception. The exit status is derived from those records at the end.
 */
#include "app/commande_reparer.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>

#include "ostravel/fondation/ligne_de_commande.h"
#include "ostravel/reparation/reparer_mov.h"

namespace vireline::app {

namespace fs = std::filesystem;
namespace rm = ostravel::reparation;

namespace {

// Only 2 and above, or -2 and below, take the plural, as French does: 0 gives "0 image gardée", 2
// gives "2 images gardées".
std::string nombre(std::int64_t n, const std::string& singulier, const std::string& pluriel) {
    return std::to_string(n) + " " + (n >= 2 || n <= -2 ? pluriel : singulier);
}

std::string secondes(double s) {
    // The format ignores the locale and always writes a point, so swapping it for a comma gives
    // French text on every system: 12.34 becomes "12,3".
    std::string texte = fmt::format("{:.1f}", s);
    std::replace(texte.begin(), texte.end(), '.', ',');
    return texte;
}

std::string ligne(const rm::ResultatFichier& r) {
    const std::string nom = r.fichier.filename().string();
    if (!r.ok || !r.resultat) return nom + " : impossible à reconstruire — " + r.raison;
    const rm::Resultat& res = *r.resultat;
    std::string texte =
        nom + " : " + nombre(res.images, "image gardée", "images gardées") + " (" + secondes(res.secondes) + " s), " +
        nombre(res.abimees, "image abîmée remplacée", "images abîmées remplacées") + " → " + res.sortie.string();
    for (const std::string& note : res.notes) texte += "\n  remarque : " + note;
    return texte;
}

rm::ResultatFichier reparer_un(const fs::path& abime, const std::optional<fs::path>& reference) {
    rm::ResultatFichier r;
    r.fichier = abime;
    // A reference given by the user wins; otherwise one is looked for in the folder of the damaged
    // file. Finding none is an ordinary failure with its own reason.
    const auto modele = reference ? reference : rm::reference_pour(abime, abime.parent_path());
    if (!modele) {
        r.raison = "aucun MOV sain de la même caméra à côté";
        return r;
    }
    try {
        r.resultat = rm::reparer(abime, *modele);
        r.ok = true;
    } catch (const std::exception& e) {
        // ok keeps its default here, and the message becomes the reason that ligne prints.
        r.raison = e.what();
    }
    return r;
}

}  // namespace

int commande_reparer(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Répare un enregistrement de caméra interrompu (.mdt, .mvd), ou tous ceux d'un dossier, "
        "à partir d'un MOV sain de la même caméra.",
        "vireline --reparer"};
    std::string chemin;
    std::string reference;
    app.add_option("CHEMIN", chemin, "Enregistrement interrompu, ou dossier à parcourir")->required();
    app.add_option("--reference", reference, "MOV sain de la même caméra (sinon le plus proche par son numéro)");
    if (auto fin = ostravel::fondation::lire_arguments(app, arguments, out, err,
                                                       "Usage : vireline --reparer CHEMIN [--reference MOV]"))
        return *fin;
    const std::optional<fs::path> modele = reference.empty() ? std::nullopt : std::optional<fs::path>(reference);
    if (modele && !fs::is_regular_file(*modele)) {
        err << "Fichier de référence introuvable : " << *modele << "\n";
        return 1;
    }

    std::error_code ec;
    std::vector<rm::ResultatFichier> resultats;
    // With the error code these tests return false instead of throwing, so a path that cannot be
    // examined ends in the "introuvable" branch.
    if (fs::is_directory(chemin, ec)) {
        resultats = rm::reparer_dossier(
            chemin,
            [&](std::size_t k, std::size_t n, const std::string& nom) {
                // The index k counts from zero: k = 0 of n = 3 shows "1/3". std::endl flushes, so
                // the line appears before the long work starts.
                err << "Réparation " << (k + 1) << "/" << n << " : " << nom << "…" << std::endl;
            },
            modele);
        if (resultats.empty()) {
            out << "Aucun enregistrement interrompu à réparer dans " << chemin << ".\n";
            return 0;
        }
    } else if (fs::is_regular_file(chemin, ec)) {
        err << "Réparation de " << fs::path(chemin).filename().string() << "…" << std::endl;
        resultats.push_back(reparer_un(chemin, modele));
    } else {
        out << chemin << " : introuvable\n";
        return 1;
    }
    bool tous = true;
    for (const auto& r : resultats) {
        out << ligne(r) << "\n";
        // One failure turns the status to 1 for good, yet the loop still prints the remaining
        // lines.
        tous = tous && r.ok;
    }
    out.flush();
    return tous ? 0 : 1;
}

}  // namespace vireline::app
