/*
 * Checks the command line, measures the clip's duration, has the clip trimmed and prints the
 * pieces as text lines. Usage mistakes end with 2 before any file is looked at; a missing file or
 * a failed trim ends with 1. The lines are built separately from the printing, by lignes_decoupe.
 */
#include "app/commande_decouper.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>

#include "derush/csv.h"
#include "ostravel/beat/media_info.h"
#include "ostravel/coupe/decouper.h"
#include "ostravel/coupe/verdict.h"

namespace vireline::app {

namespace {

constexpr const char* USAGE = "Usage : vireline --decouper CLIP [--broll] [--parole]";

// Seconds with two decimals and a decimal comma, as shown to users.
std::string secondes(double valeur) { return derush::csv::virgule_decimale(valeur, 2); }

}  // namespace

std::vector<std::string> lignes_decoupe(const ostravel::coupe::Decoupe& decoupe) {
    // Keeps the numeric start beside the text, because the printed seconds are rounded and could
    // not serve as a sort key.
    struct Ligne {
        double debut;
        std::string texte;
    };
    std::vector<Ligne> lignes;
    for (const auto& m : decoupe.morceaux) {
        lignes.push_back({m.debut, "Gardé : " + secondes(m.debut) + " → " + secondes(m.fin)});
    }
    for (const auto& c : ostravel::coupe::chutes_dans_l_ordre(decoupe)) {
        lignes.push_back({c.morceau.debut, "Chute : " + secondes(c.morceau.debut) + " → " + secondes(c.morceau.fin) +
                                               " (" + c.raison + ")"});
    }
    // The sort is stable, so when a kept piece and an offcut start at the same time the kept one,
    // added first, stays first.
    std::stable_sort(lignes.begin(), lignes.end(), [](const Ligne& a, const Ligne& b) { return a.debut < b.debut; });
    std::vector<std::string> textes;
    for (auto& l : lignes) textes.push_back(std::move(l.texte));
    return textes;
}

int commande_decouper(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> clip;
    bool broll = false, parole = false;
    for (const std::string& arg : args) {
        if (arg == "--broll") {
            broll = true;
        } else if (arg == "--parole") {
            parole = true;
        } else if (!arg.starts_with("--") && !clip) {
            clip = arg;
        } else {
            // Reached by an unknown option and also by a second clip, since a single clip is
            // accepted.
            err << "Argument inattendu : " << arg << "\n" << USAGE << "\n";
            return 2;
        }
    }
    if (!clip) {
        err << "Indique le clip à découper.\n" << USAGE << "\n";
        return 2;
    }
    std::error_code ec;
    // The error_code form returns false instead of throwing on an unreadable path, which matters
    // because this test stands outside the try block.
    if (!std::filesystem::is_regular_file(*clip, ec)) {
        err << "Fichier introuvable : " << *clip << "\n";
        return 1;
    }
    try {
        const double duree = ostravel::beat::probe_duration(*clip);
        // All the lines are ready before the first is printed, so a failed trim leaves the
        // standard output empty.
        for (const auto& ligne : lignes_decoupe(ostravel::coupe::decouper_plan(*clip, duree, broll, parole))) {
            out << ligne << "\n";
        }
    } catch (const std::exception& e) {
        err << "Découpe impossible : " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vireline::app
