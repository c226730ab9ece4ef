/*
 * Formats subtitles as SRT text and writes it to disk. texte_srt sorts its own copy, cleans each
 * text, and numbers only the subtitles that still have one; horodatage_srt turns each bound into a
 * timestamp through whole milliseconds.
 */
#include "ostravel/sous_titres/srt.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <fmt/format.h>

#include "ostravel/fondation/ecriture_atomique.h"

namespace vireline::ostravel::sous_titres {

namespace {

long long millisecondes(double secondes) {
    if (!(secondes > 0.0)) return 0;  // negative, zero and NaN alike
    // nearbyint follows the default rounding mode, round-half-to-even.
    return static_cast<long long>(std::nearbyint(secondes * 1000.0));
}

// The text's lines without empty or blank ones, without carriage returns.
std::string lignes_non_vides(const std::string& texte) {
    std::string sortie;
    std::string ligne;
    std::istringstream flux(texte);
    while (std::getline(flux, ligne)) {
        std::erase(ligne, '\r');
        if (ligne.find_first_not_of(" \t") == std::string::npos) continue;
        if (!sortie.empty()) sortie += '\n';
        sortie += ligne;
    }
    return sortie;
}

}  // namespace

std::string horodatage_srt(double secondes) {
    const long long ms = millisecondes(secondes);
    // Working from one rounded total lets carries propagate: 59.9996 s becomes 60000 ms, then
    // 00:01:00,000. Hours are not wrapped and may exceed two digits.
    return fmt::format("{:02d}:{:02d}:{:02d},{:03d}", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
}

std::string texte_srt(std::vector<SousTitre> sous_titres) {
    // The stable sort keeps subtitles with the same start in the order they were given.
    std::stable_sort(sous_titres.begin(), sous_titres.end(),
                     [](const SousTitre& a, const SousTitre& b) { return a.debut_s < b.debut_s; });
    std::string sortie;
    int numero = 0;
    for (const SousTitre& sous_titre : sous_titres) {
        const std::string texte = lignes_non_vides(sous_titre.texte);
        if (texte.empty()) continue;
        // The separator goes before each block except the first, so no empty line trails the last
        // one.
        if (numero > 0) sortie += '\n';
        ++numero;
        const double fin_s = sous_titre.fin_s >= sous_titre.debut_s ? sous_titre.fin_s : sous_titre.debut_s;
        sortie += fmt::format("{}\n{} --> {}\n{}\n", numero, horodatage_srt(sous_titre.debut_s), horodatage_srt(fin_s),
                              texte);
    }
    return sortie;
}

void ecrire_srt(const std::filesystem::path& chemin, const std::vector<SousTitre>& sous_titres) {
    fondation::ecrire_atomiquement(chemin, texte_srt(sous_titres));
}

}  // namespace vireline::ostravel::sous_titres
