/*
 * Reads, applies and writes cube LUTs of one or three dimensions. lire_cube loads a file and hands
 * its text to lire_cube_texte, which accepts it only if the size, the number of entries and the
 * domain hold together. appliquer relies on those checks: it reads entries without testing
 * indexes, so a table built by hand must respect the same rules. texte_cube checks the size and
 * count again before ecrire_cube writes anything.
 */
#include "ostravel/couleur/lut_cube.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "ostravel/fondation/ecriture_atomique.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::ostravel::couleur {

namespace {

// The cap is on the side of the cube: 256 already means 16,777,216 entries.
constexpr int TAILLE_MAX_3D = 256;
constexpr int TAILLE_MAX_1D = 65536;

// Removing the carriage return lets files with Windows line endings through.
std::string_view sans_blancs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The pieces are views into the text given, which must outlive them.
std::vector<std::string_view> champs(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const std::size_t debut = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > debut) out.push_back(s.substr(debut, i - debut));
    }
    return out;
}

// Carries the name and the current line so that each parsing error can say where it happened. The
// name is held by reference and must outlive the reader.
struct Lecteur {
    const std::string& nom;
    int ligne = 0;

    [[noreturn]] void erreur(const std::string& quoi) const {
        throw ErreurLut(fmt::format("LUT « {} », ligne {} : {}", nom, ligne, quoi));
    }

    double reel(std::string_view t) const {
        auto v = fondation::lire_reel(t);
        // Infinities and NaN are refused as well, since one such entry would spread to the colours
        // interpolated from it.
        if (!v || !std::isfinite(*v)) erreur(fmt::format("« {} » n'est pas un nombre.", t));
        return *v;
    }

    Rgb trois(const std::vector<std::string_view>& c) const {
        // Four fields, because the keyword itself is the first.
        if (c.size() != 4) erreur("trois nombres attendus après le mot-clé.");
        return {reel(c[1]), reel(c[2]), reel(c[3])};
    }
};

float interpoler(float a, float b, double t) { return static_cast<float>(a + (b - a) * t); }

std::string nombre(double v) {
    std::string s = fondation::decimales(v, 6);
    // A tiny negative such as -0.0000001 rounds to this text, and the sign is dropped.
    if (s == "-0.000000") s = "0.000000";
    return s;
}

}  // namespace

// Red varies fastest, as in the file: with a size of 33, (1, 2, 3) is entry (3 × 33 + 2) × 33 + 1
// = 3334.
const std::array<float, 3>& LutCube::entree(int r, int g, int b) const {
    return valeurs[static_cast<std::size_t>((b * taille + g) * taille + r)];
}

// Each channel is first brought to a position between 0 and taille - 1, inputs outside the domain
// being held at its ends. A 1D table then treats the channels separately, while a 3D one blends
// the eight entries around the point.
Rgb LutCube::appliquer(const Rgb& rgb) const {
    std::array<double, 3> pos{};
    for (int c = 0; c < 3; ++c) {
        const double etendue = domaine_max[c] - domaine_min[c];
        double x = etendue > 0 ? (rgb[c] - domaine_min[c]) / etendue : 0.0;
        if (!(x >= 0)) x = 0;  // NaN too
        pos[c] = std::min(x, 1.0) * (taille - 1);
    }
    if (dimension == 1) {
        Rgb out;
        for (int c = 0; c < 3; ++c) {
            // Stopping at taille - 2 keeps i + 1 inside the table. With 33 entries, an input at
            // the top of the domain has position 32, so i = 31 and t = 1, which gives the last
            // entry.
            const int i = std::min(static_cast<int>(pos[c]), taille - 2);
            const double t = pos[c] - i;
            out[c] =
                interpoler(valeurs[static_cast<std::size_t>(i)][c], valeurs[static_cast<std::size_t>(i + 1)][c], t);
        }
        return out;
    }
    std::array<int, 3> i0{};
    std::array<double, 3> t{};
    for (int c = 0; c < 3; ++c) {
        // Same limit as in one dimension, on each axis, so the upper corner of the cell exists.
        i0[c] = std::min(static_cast<int>(pos[c]), taille - 2);
        t[c] = pos[c] - i0[c];
    }
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        auto v = [&](int dr, int dg, int db) { return entree(i0[0] + dr, i0[1] + dg, i0[2] + db)[c]; };
        // Four blends along red, then two along green and one along blue.
        const double c00 = v(0, 0, 0) + (v(1, 0, 0) - v(0, 0, 0)) * t[0];
        const double c10 = v(0, 1, 0) + (v(1, 1, 0) - v(0, 1, 0)) * t[0];
        const double c01 = v(0, 0, 1) + (v(1, 0, 1) - v(0, 0, 1)) * t[0];
        const double c11 = v(0, 1, 1) + (v(1, 1, 1) - v(0, 1, 1)) * t[0];
        const double c0 = c00 + (c10 - c00) * t[1];
        const double c1 = c01 + (c11 - c01) * t[1];
        out[c] = c0 + (c1 - c0) * t[2];
    }
    return out;
}

// A single pass in which the headers must precede the data. What can be judged on one line fails
// with its number; the entry count and the domain are judged at the end.
LutCube lire_cube_texte(std::string_view texte, const std::string& nom) {
    LutCube lut;
    // Zero means that no size has been read yet; the tests below depend on it.
    lut.taille = 0;
    Lecteur l{nom};
    bool domaine = false, plage = false;
    std::size_t attendues = 0;
    std::size_t pos = 0;
    // The equality lets a text ending in a line break give one last empty line, which ends the
    // loop. A last line without a break is still parsed.
    while (pos <= texte.size()) {
        std::size_t fin = texte.find('\n', pos);
        if (fin == std::string_view::npos) fin = texte.size();
        const std::string_view brut = texte.substr(pos, fin - pos);
        pos = fin + 1;
        ++l.ligne;
        const std::string_view ligne = sans_blancs(brut);
        if (ligne.empty()) {
            if (fin == texte.size()) break;
            continue;
        }
        if (ligne.front() == '#') {
            // Comments found after the first entry are skipped, not kept.
            if (lut.valeurs.empty()) lut.commentaires.emplace_back(sans_blancs(ligne.substr(1)));
            continue;
        }
        const char premier = ligne.front();
        const bool donnee = (premier >= '0' && premier <= '9') || premier == '-' || premier == '+' || premier == '.';
        if (donnee) {
            if (lut.taille == 0) l.erreur("une valeur précède LUT_1D_SIZE ou LUT_3D_SIZE.");
            const auto c = champs(ligne);
            if (c.size() != 3) l.erreur("trois nombres attendus par ligne de données.");
            // Tested before the insertion, so a file with too many lines stops at the first extra
            // one.
            if (lut.valeurs.size() >= attendues) l.erreur(fmt::format("plus de {} valeurs.", attendues));
            lut.valeurs.push_back(
                {static_cast<float>(l.reel(c[0])), static_cast<float>(l.reel(c[1])), static_cast<float>(l.reel(c[2]))});
            continue;
        }
        // A bound or size arriving now would change the meaning of entries already stored.
        if (!lut.valeurs.empty()) l.erreur("mot-clé après les données.");
        const auto c = champs(ligne);
        const std::string_view cle = c.front();
        if (cle == "TITLE") {
            const std::string_view reste = sans_blancs(ligne.substr(5));
            // The length test refuses a lone quote, which would otherwise count as both the
            // opening and the closing one.
            if (reste.size() < 2 || reste.front() != '"' || reste.back() != '"')
                l.erreur("le titre doit être entre guillemets droits.");
            lut.titre = std::string(reste.substr(1, reste.size() - 2));
        } else if (cle == "LUT_1D_SIZE" || cle == "LUT_3D_SIZE") {
            if (lut.taille != 0) l.erreur("taille donnée deux fois.");
            if (c.size() != 2) l.erreur("une taille attendue.");
            auto n = fondation::lire_entier(c[1]);
            lut.dimension = cle == "LUT_1D_SIZE" ? 1 : 3;
            const int max = lut.dimension == 1 ? TAILLE_MAX_1D : TAILLE_MAX_3D;
            // The range is tested before the product and the reservation, so an absurd size cannot
            // ask for huge memory.
            if (!n || *n < 2 || *n > max) l.erreur(fmt::format("taille hors de 2 à {}.", max));
            lut.taille = static_cast<int>(*n);
            attendues = lut.dimension == 1 ? static_cast<std::size_t>(lut.taille)
                                           : static_cast<std::size_t>(lut.taille) * lut.taille * lut.taille;
            lut.valeurs.reserve(attendues);
        } else if (cle == "DOMAIN_MIN") {
            // The two ways of giving the domain exclude each other. Each sets its own flag and
            // tests the other's, so the mix is refused in either order.
            if (plage) l.erreur("DOMAIN_MIN et LUT_*_INPUT_RANGE ensemble.");
            lut.domaine_min = l.trois(c);
            domaine = true;
        } else if (cle == "DOMAIN_MAX") {
            if (plage) l.erreur("DOMAIN_MAX et LUT_*_INPUT_RANGE ensemble.");
            lut.domaine_max = l.trois(c);
            domaine = true;
        } else if (cle == "LUT_1D_INPUT_RANGE" || cle == "LUT_3D_INPUT_RANGE") {
            if (domaine) l.erreur("LUT_*_INPUT_RANGE et DOMAIN_MIN/MAX ensemble.");
            if (c.size() != 3) l.erreur("deux nombres attendus (minimum, maximum).");
            const double mn = l.reel(c[1]), mx = l.reel(c[2]);
            lut.domaine_min = {mn, mn, mn};
            lut.domaine_max = {mx, mx, mx};
            plage = true;
        } else {
            l.erreur(fmt::format("mot-clé inconnu « {} ».", cle));
        }
    }
    if (lut.taille == 0) throw ErreurLut(fmt::format("LUT « {} » : ni LUT_1D_SIZE ni LUT_3D_SIZE.", nom));
    if (lut.valeurs.size() != attendues)
        throw ErreurLut(fmt::format("LUT « {} » tronquée : {} valeurs sur {}.", nom, lut.valeurs.size(), attendues));
    // Tested at the end because the two bounds can come in either order, or only one of them may
    // be given. A minimum equal to the maximum is refused too.
    for (int c = 0; c < 3; ++c)
        if (!(lut.domaine_min[c] < lut.domaine_max[c]))
            throw ErreurLut(fmt::format("LUT « {} » : domaine vide ou inversé.", nom));
    return lut;
}

LutCube lire_cube(const std::filesystem::path& fichier) {
    std::ifstream in(fichier, std::ios::binary);
    if (!in) throw ErreurLut(fmt::format("LUT « {} » illisible.", fichier.string()));
    std::ostringstream tout;
    tout << in.rdbuf();
    // Messages from the parser show the file name only, without its folder.
    return lire_cube_texte(tout.str(), fichier.filename().string());
}

// Throws rather than produce a text that would not read back: wrong count, a quote or line break
// in the title, a comment over several lines.
std::string texte_cube(const LutCube& lut) {
    std::string out;
    const std::size_t attendues = lut.dimension == 1 ? static_cast<std::size_t>(lut.taille)
                                                     : static_cast<std::size_t>(lut.taille) * lut.taille * lut.taille;
    if (lut.valeurs.size() != attendues || lut.taille < 2) throw ErreurLut("LUT incomplète : rien n'est écrit.");
    if (lut.titre.find('"') != std::string::npos || lut.titre.find('\n') != std::string::npos)
        throw ErreurLut("Le titre d'une LUT ne peut contenir ni guillemet ni retour à la ligne.");
    // A line of three values like 0.123456 takes 27 characters with its spaces and line break; the
    // 512 are for the header.
    out.reserve(attendues * 28 + 512);
    if (!lut.titre.empty()) out += "TITLE \"" + lut.titre + "\"\n";
    for (const auto& c : lut.commentaires) {
        if (c.find('\n') != std::string::npos) throw ErreurLut("Un commentaire de LUT tient sur une ligne.");
        out += c.empty() ? "#\n" : "# " + c + "\n";
    }
    out += (lut.dimension == 1 ? "LUT_1D_SIZE " : "LUT_3D_SIZE ") + std::to_string(lut.taille) + "\n";
    // 0 to 1 is the format's default domain and is left unwritten.
    if (lut.domaine_min != Rgb{0, 0, 0} || lut.domaine_max != Rgb{1, 1, 1}) {
        out += "DOMAIN_MIN " + nombre(lut.domaine_min[0]) + " " + nombre(lut.domaine_min[1]) + " " +
               nombre(lut.domaine_min[2]) + "\n";
        out += "DOMAIN_MAX " + nombre(lut.domaine_max[0]) + " " + nombre(lut.domaine_max[1]) + " " +
               nombre(lut.domaine_max[2]) + "\n";
    }
    out += "\n";
    // Entries go out in storage order with six decimals, so finer differences are lost when the
    // file is read back.
    for (const auto& v : lut.valeurs) out += nombre(v[0]) + " " + nombre(v[1]) + " " + nombre(v[2]) + "\n";
    return out;
}

void ecrire_cube(const LutCube& lut, const std::filesystem::path& fichier) {
    // The text is built in full before the write starts, so a refused LUT leaves an existing file
    // as it was.
    fondation::ecrire_atomiquement(fichier, texte_cube(lut));
}

}  // namespace vireline::ostravel::couleur
