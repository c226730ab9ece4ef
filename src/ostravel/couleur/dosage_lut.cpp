/*
 * Blends a cube LUT with its identity at a given percentage and keeps the result on disk for later
 * calls. lut_dose looks for the look first, returns its own path at 100 %, returns a dosed file
 * already present, and otherwise passes the look's text to melanger and writes the answer.
 * melanger works on the text line by line, so only the entries are recomputed. Both functions
 * clamp the dose, so the percentage in the file name is the one blended.
 */
#include "ostravel/couleur/dosage_lut.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "ostravel/fondation/ecriture_atomique.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::ostravel::couleur {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> champs(const std::string& ligne) {
    std::istringstream in(ligne);
    std::vector<std::string> out;
    for (std::string c; in >> c;) out.push_back(c);
    return out;
}

bool commence_par(const std::string& s, const char* debut) { return s.rfind(debut, 0) == 0; }

std::string sans_fin_de_ligne(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

}  // namespace

int dosage_borne(int dosage) { return std::clamp(dosage, 1, 100); }

// Entries are blended as soon as they are read, with the size and bounds known at that point, so
// those header lines have to come before the data.
std::string melanger(const std::string& cube, int dosage) {
    const double d = dosage_borne(dosage) / 100.0;
    std::array<double, 3> bas{0, 0, 0}, haut{1, 1, 1};
    long long n = 0;
    long long i = 0;
    std::string out;
    std::istringstream in(cube);
    for (std::string brute; std::getline(in, brute);) {
        const std::string ligne = sans_fin_de_ligne(brute);
        const std::vector<std::string> f = champs(ligne);
        // Field 0 is the keyword on header lines but the red value on entry lines. A missing field
        // and an unreadable number end in the same error.
        auto reel = [&](std::size_t k) {
            auto v = k < f.size() ? fondation::lire_reel(f[k]) : std::nullopt;
            if (!v) throw std::runtime_error("LUT 3D illisible");
            return *v;
        };
        if (commence_par(ligne, "LUT_3D_SIZE")) {
            const auto taille = f.size() >= 2 ? fondation::lire_entier(f[1]) : std::nullopt;
            // At least 2 keeps the division by n - 1 away from zero; at most 256 keeps n³ at
            // 16,777,216 entries.
            if (!taille || *taille < 2 || *taille > 256) throw std::runtime_error("LUT 3D illisible");
            n = *taille;
        } else if (commence_par(ligne, "LUT_3D_INPUT_RANGE")) {
            // Resolve's form of the domain: the same bounds on the three channels.
            bas.fill(reel(1));
            haut.fill(reel(2));
        } else if (commence_par(ligne, "DOMAIN_MIN")) {
            bas = {reel(1), reel(2), reel(3)};
        } else if (commence_par(ligne, "DOMAIN_MAX")) {
            haut = {reel(1), reel(2), reel(3)};
        } else if (n > 0 && f.size() == 3 && !ligne.empty() &&
                   (ligne[0] == '-' || ligne[0] == '.' || (ligne[0] >= '0' && ligne[0] <= '9'))) {
            // Red varies fastest, then green, then blue: with n = 33, entry 34 has ranks (1, 1,
            // 0).
            const std::array<long long, 3> rang{i % n, (i / n) % n, i / (n * n)};
            std::string entree;
            for (int c = 0; c < 3; ++c) {
                const double identite =
                    bas[c] + (haut[c] - bas[c]) * static_cast<double>(rang[c]) / static_cast<double>(n - 1);
                if (c) entree += ' ';
                // At 30 %, an identity of 0.5 and a look value of 0.6 give 0.35 + 0.18 = 0.530000.
                entree += fondation::decimales(identite * (1.0 - d) + reel(static_cast<std::size_t>(c)) * d, 6);
            }
            out += entree + '\n';
            ++i;
            continue;
        }
        out += ligne + '\n';
    }
    // The count is checked once the text is finished, so both a truncated table and one with extra
    // entries are refused before anything is returned.
    if (n == 0 || i != n * n * n) throw std::runtime_error("LUT 3D illisible");
    return out;
}

std::string lut_dose(int dosage, const fs::path& dossier_lut) {
    const int dose = dosage_borne(dosage);
    const fs::path look = dossier_lut / LUT_LOOK;
    std::error_code ec;
    if (!fs::is_regular_file(look, ec))
        throw std::runtime_error("La LUT du look « " + fs::path(LUT_LOOK).filename().string() +
                                 " » manque dans le dossier des LUT de DaVinci Resolve (« " +
                                 (dossier_lut / fs::path(LUT_LOOK).parent_path()).string() +
                                 " ») : copie-la dans ce dossier, puis relance.");
    // The look's presence is tested above, so a missing look is reported even at 100 % or when a
    // dosed file exists.
    if (dose >= 100) return LUT_LOOK;
    const std::string relatif =
        "Vireline/" + fs::path(LUT_LOOK).stem().string() + " " + std::to_string(dose) + "%.cube";
    const fs::path cible = dossier_lut / relatif;
    // There is one file per percentage (30 gives "Vireline/Adagio 01 30%.cube"), and a file found
    // there is returned without opening the look.
    if (fs::is_regular_file(cible, ec)) return relatif;
    std::ifstream in(look, std::ios::binary);
    std::ostringstream texte;
    texte << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error("Impossible de lire la LUT du look « " + look.string() + " ».");
    std::string melange;
    try {
        melange = melanger(texte.str(), dose);
    } catch (const std::exception& e) {
        // melanger sees only text, so the path is added to its message here.
        throw std::runtime_error("La LUT du look « " + look.string() + " » : " + e.what() + ".");
    }
    fs::create_directories(cible.parent_path(), ec);
    fondation::ecrire_atomiquement(cible, melange);
    return relatif;
}

}  // namespace vireline::ostravel::couleur
