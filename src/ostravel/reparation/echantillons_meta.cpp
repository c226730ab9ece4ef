#include "ostravel/reparation/echantillons_meta.h"

#include <algorithm>
#include <cctype>

#include "ostravel/fondation/octets_be.h"

namespace vireline::ostravel::reparation {

namespace {

constexpr std::size_t ECHANTILLONS_APPRIS = 64;
constexpr std::size_t OCTETS_SIGNATURE = 4;

// A GPMF key: four characters, upper-case letters and digits (the format's own rule).
bool cle_gpmf(std::string_view k) {
    return k.size() == 4 && std::all_of(k.begin(), k.end(), [](char c) {
               return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
           });
}

// Length of the GPMF entry whose 8-byte header is `h`: header, then size × repeat bytes padded to 4.
std::uint64_t longueur_gpmf(std::string_view h) {
    const std::uint64_t taille = static_cast<unsigned char>(h[5]);
    const std::uint64_t repetitions = fondation::lire_be16(h, 6);
    return 8 + ((taille * repetitions + 3) & ~std::uint64_t{3});
}

}  // namespace

std::vector<std::pair<std::uint64_t, std::uint32_t>> premiers_echantillons(const TablesPiste& piste, std::size_t n) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> trouves;
    std::size_t rang = 0;
    for (std::size_t m = 0; m < piste.positions_morceaux.size() && trouves.size() < n; ++m) {
        std::uint64_t pos = piste.positions_morceaux[m];
        for (std::uint32_t k = 0;
             k < piste.echantillons_par_morceau[m] && rang < piste.tailles.size() && trouves.size() < n; ++k, ++rang) {
            trouves.emplace_back(pos, piste.tailles[rang]);
            pos += piste.tailles[rang];
        }
    }
    return trouves;
}

std::optional<FormatGpmf> format_gpmf(const TablesPiste& piste, const fondation::FichierBrut& saine) {
    FormatGpmf f;
    LecteurFenetre lecteur(saine, saine.taille());
    for (auto [pos, taille] : premiers_echantillons(piste, ECHANTILLONS_APPRIS)) {
        // The whole sample must be a run of top-level entries, ending exactly at its end.
        std::uint64_t p = pos;
        while (p < pos + taille) {
            const std::string_view h = lecteur.voir(p, 8);
            if (h.size() < 8 || !cle_gpmf(h.substr(0, 4))) return std::nullopt;
            f.cles.insert(std::string(h.substr(0, 4)));
            p += longueur_gpmf(h);
        }
        if (p != pos + taille) return std::nullopt;
    }
    if (f.cles.empty()) return std::nullopt;
    return f;
}

std::optional<FormatMebx> format_mebx(const TablesPiste& piste, const fondation::FichierBrut& saine) {
    FormatMebx f;
    f.taille_min = UINT32_MAX;
    LecteurFenetre lecteur(saine, saine.taille());
    for (auto [pos, taille] : premiers_echantillons(piste, ECHANTILLONS_APPRIS)) {
        // One item per sample: its size is the sample's. Samples of several items cannot be
        // told apart from several samples, so such a track is not delimited.
        const std::string_view h = lecteur.voir(pos, 8);
        if (h.size() < 8 || fondation::lire_be32(h, 0) != taille) return std::nullopt;
        f.cles.insert(fondation::lire_be32(h, 4));
        f.taille_min = std::min(f.taille_min, taille);
        f.taille_max = std::max(f.taille_max, taille);
    }
    if (f.cles.empty()) return std::nullopt;
    return f;
}

std::optional<FormatFixe> format_fixe(const TablesPiste& piste, const fondation::FichierBrut& saine) {
    if (piste.tailles.empty()) return std::nullopt;
    FormatFixe f;
    f.taille = piste.tailles.back();
    if (f.taille == 0) return std::nullopt;
    // Sizes may differ only in a short prologue (GoPro writes larger first samples).
    std::size_t premier_commun = piste.tailles.size();
    while (premier_commun > 0 && piste.tailles[premier_commun - 1] == f.taille) --premier_commun;
    if (premier_commun > 8) return std::nullopt;
    // The common size must be what the track mostly holds, not merely its last sample (a few
    // subtitles of any length would otherwise pass for a prologue and a fixed size).
    if (premier_commun > 0 && piste.tailles.size() - premier_commun < 2 * premier_commun) return std::nullopt;
    f.prologue.assign(piste.tailles.begin(), piste.tailles.begin() + static_cast<std::ptrdiff_t>(premier_commun));
    // A signature needs several samples to be learnt from.
    const auto echantillons = premiers_echantillons(piste, ECHANTILLONS_APPRIS);
    // Sound samples carry no marker: a silent healthy file would teach a signature of zeros.
    if (echantillons.size() >= 3 && piste.piste.sorte != "soun") {
        LecteurFenetre lecteur(saine, saine.taille());
        std::string commun(lecteur.voir(echantillons.front().first,
                                        std::min<std::size_t>(OCTETS_SIGNATURE, echantillons.front().second)));
        for (auto [pos, taille] : echantillons) {
            const std::string_view b = lecteur.voir(pos, std::min<std::size_t>(OCTETS_SIGNATURE, taille));
            std::size_t n = 0;
            while (n < commun.size() && n < b.size() && commun[n] == b[n]) ++n;
            commun.resize(n);
        }
        f.signature = commun;
    }
    return f;
}

Echantillon echantillon_gpmf(LecteurFenetre& lecteur, std::uint64_t position, const FormatGpmf& f) {
    std::uint64_t p = position;
    const std::uint64_t fin = lecteur.fin();
    while (p < fin) {
        const std::string_view h = lecteur.voir(p, 8);
        if (h.size() < 8) {
            if (p == position) return {Verdict::coupe};
            break;
        }
        if (!f.cles.count(std::string(h.substr(0, 4)))) break;
        const std::uint64_t l = longueur_gpmf(h);
        if (l > fin - p) return {Verdict::coupe};
        p += l;
    }
    if (p == position) return {Verdict::non};
    return {Verdict::oui, p - position};
}

Echantillon echantillon_mebx(LecteurFenetre& lecteur, std::uint64_t position, const FormatMebx& f) {
    const std::string_view h = lecteur.voir(position, 8);
    if (h.size() < 8) return {h.empty() ? Verdict::non : Verdict::coupe};
    const std::uint32_t taille = fondation::lire_be32(h, 0);
    if (taille < 8 || taille < f.taille_min / 2 || taille > f.taille_max * 2 ||
        !f.cles.count(fondation::lire_be32(h, 4)))
        return {Verdict::non};
    if (taille > lecteur.fin() - position) return {Verdict::coupe};
    return {Verdict::oui, taille};
}

Echantillon echantillon_fixe(LecteurFenetre& lecteur, std::uint64_t position, const FormatFixe& f, std::size_t rang) {
    const std::uint32_t taille = f.taille_rang(rang);
    const std::string_view b = lecteur.voir(position, f.signature.size());
    const std::size_t n = std::min(b.size(), f.signature.size());
    if (b.substr(0, n) != std::string_view(f.signature).substr(0, n)) return {Verdict::non};
    if (position >= lecteur.fin()) return {Verdict::non};
    if (taille > lecteur.fin() - position) return {Verdict::coupe};
    return {Verdict::oui, taille};
}

}  // namespace vireline::ostravel::reparation
