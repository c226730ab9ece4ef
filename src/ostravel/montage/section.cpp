/*
 * Works out a section's moment, colour and kind from its folder name alone, without touching the
 * disk. The name is put in composed form and split at the separator; for the moment and the
 * colour, trailing camera, drone and B-roll components are then dropped. est_parole builds on
 * moment, so both share that trimming, while est_broll and _mix look at the untrimmed components
 * because the sub-folder itself carries their answer.
 */
#include "ostravel/montage/section.h"

#include <algorithm>

#include "ostravel/montage/couleurs.h"
#include "ostravel/projets/catalogue.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::montage {

namespace {

bool chiffre(char c) { return c >= '0' && c <= '9'; }

// The length test comes first because the subtraction would wrap around for a text shorter than
// the ending.
bool finit_par(const std::string& texte, const std::string& fin) {
    return texte.size() >= fin.size() && texte.compare(texte.size() - fin.size(), fin.size(), fin) == 0;
}

// Camera, drone and B-roll sub-folders (unnumbered; a numbered "11 - Drone" is a sequence of
// its own) take their moment's colour and kind.
bool est_sous_dossier(const std::string& composante) {
    return est_dossier_camera(composante) || composante == projets::DRONE || composante == projets::B_ROLL;
}

// The components up to the moment (deepest non-sub-folder one), that one included.
std::vector<std::string> jusquau_moment(const std::vector<std::string>& parts) {
    // One component is always left, so moment can take the last one. "03 - Discours · Caméra 2"
    // gives "03 - Discours"; "Drone" alone stays "Drone".
    std::size_t fin = parts.size();
    while (fin > 1 && est_sous_dossier(parts[fin - 1])) --fin;
    return {parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(fin)};
}

}  // namespace

// The result holds at least one element, an empty one for an empty name; callers rely on this when
// they take back() without a check.
std::vector<std::string> composantes(const std::string& nom) {
    std::vector<std::string> parts;
    const std::string sep = SEPARATEUR_NOM;
    std::size_t debut = 0;
    for (;;) {
        const std::size_t at = nom.find(sep, debut);
        parts.push_back(nom.substr(debut, at == std::string::npos ? std::string::npos : at - debut));
        if (at == std::string::npos) break;
        debut = at + sep.size();
    }
    return parts;
}

// Both the digits and the " - " are required: "2024" and "3 Discours" come back unchanged.
std::string sans_numero(const std::string& composante) {
    std::size_t i = 0;
    while (i < composante.size() && chiffre(composante[i])) ++i;
    if (i > 0 && composante.compare(i, 3, " - ") == 0) return composante.substr(i + 3);
    return composante;
}

// The name is composed first so that an é stored in two code points still matches the prefix.
// "Caméra 2" and "Caméra 1 - GH5" pass; "Caméra" without a number and "Caméra 2b" do not.
bool est_dossier_camera(const std::string& composante) {
    const std::string prefixe = "Caméra ";
    const std::string nom = texte_nfc(composante);
    if (nom.rfind(prefixe, 0) != 0) return false;
    std::size_t i = prefixe.size();
    const std::size_t chiffres = i;
    while (i < nom.size() && chiffre(nom[i])) ++i;
    if (i == chiffres) return false;
    return i == nom.size() || nom.compare(i, 3, " - ") == 0;
}

std::string moment(const Section& section) { return jusquau_moment(composantes(texte_nfc(section.nom))).back(); }

bool est_parole(const Section& section) { return projets::est_parole(sans_numero(moment(section))); }

bool est_broll(const Section& section) {
    return finit_par(composantes(texte_nfc(section.nom)).back(), projets::B_ROLL);
}

std::string couleur(const Section& section) {
    if (!section.teinte.empty()) return section.teinte;
    const auto parts = jusquau_moment(composantes(texte_nfc(section.nom)));
    // A deeper component wins over its parents, and a parent is consulted only when nothing below
    // it gave a colour.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (std::string c = couleur_par_mot(texte_minuscules(*it)); !c.empty()) return c;
    }
    return {};
}

// Only camera folders are skipped, so a final B-roll component stays visible here. "05 - Public
// debout · Caméra 1" steps back to "05 - Public debout", loses its number and is compared whole
// with the categories.
std::string _mix(const Section& section) {
    const auto parts = composantes(texte_nfc(section.nom));
    std::size_t i = parts.size();
    while (i > 1 && est_dossier_camera(parts[i - 1])) --i;
    const std::string nom = sans_numero(parts[i - 1]);
    for (const auto& [categorie, teinte] : MIX())
        if (nom == categorie) return categorie;
    return {};
}

}  // namespace vireline::ostravel::montage
