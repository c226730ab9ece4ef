#include "ostravel/reparation/recherche_images.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/fondation/octets_be.h"

namespace vireline::ostravel::reparation {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t LONGUEUR_NAL_MAX = 67'108'864;
// Bytes read at a time by the frame search. Smaller than the 8 MiB pieces of the copy: a buffer
// that stays in the processor's cache makes the search nearly as fast as a plain read.
constexpr std::uint64_t LECTURE_RECHERCHE = 131'072;

// a × b, or the largest value when it does not fit.
std::uint64_t produit_borne(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

std::uint64_t somme_bornee(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// First marker starting at or after `depuis`, or npos. The delimiter's type byte 09 is rare in
// compressed data: memchr finds it at memory speed, then the four bytes before it are checked.
std::size_t chercher_marqueur(std::string_view t, std::size_t depuis) {
    const char* const d = t.data();
    std::size_t j = depuis + 4;
    while (j < t.size()) {
        const void* p = std::memchr(d + j, 0x09, t.size() - j);
        if (!p) return std::string_view::npos;
        j = static_cast<std::size_t>(static_cast<const char*>(p) - d);
        if (d[j - 1] == 0x02 && d[j - 2] == 0 && d[j - 3] == 0 && d[j - 4] == 0) return j - 4;
        ++j;
    }
    return std::string_view::npos;
}

}  // namespace

bool type_nal_accepte(int type) { return type == 1 || type == 5 || type == 6 || type == 7 || type == 8; }

Disposition disposition(std::string_view saines) {
    const std::vector<Piste> lues = pistes(saines);
    auto premiere = [&](auto&& condition) -> const Piste* {
        auto it = std::find_if(lues.begin(), lues.end(), condition);
        return it == lues.end() ? nullptr : &*it;
    };
    const Piste* video = premiere([](const Piste& p) { return p.codec == "avc1"; });
    if (!video) throw ReparationImpossible("le fichier de référence n'a pas de piste vidéo H.264");
    if (video->par_morceau == 0)
        throw ReparationImpossible("le fichier de référence annonce des paquets de 0 image : son index est abîmé");
    Disposition d;
    d.images_par_paquet = video->par_morceau;
    d.pistes_son = static_cast<std::uint32_t>(
        std::count_if(lues.begin(), lues.end(), [](const Piste& p) { return p.sorte == "soun"; }));
    if (const Piste* son = premiere([](const Piste& p) { return p.sorte == "soun"; })) {
        // Compressed sound has no common sample size: its blocks cannot be measured from the
        // reference, and every packet's last frame would swallow them.
        if (son->taille_echantillon == 0)
            throw ReparationImpossible(
                "le son du fichier de référence est compressé (blocs de taille variable) : "
                "les images ne peuvent pas être séparées du son");
        d.octets_son_par_paquet = std::uint64_t{son->par_morceau} * son->taille_echantillon;
    }
    if (const Piste* tc = premiere([](const Piste& p) { return p.sorte == "tmcd"; }))
        d.octets_repere = std::uint64_t{tc->par_morceau} * tc->taille_echantillon;
    return d;
}

bool vraie_image(std::string_view t, std::size_t i) {
    if (t.size() < LOOKAHEAD || i > t.size() - LOOKAHEAD) return false;
    if ((static_cast<unsigned char>(t[i + 5]) & 0x1f) != 0x10) return false;
    const std::uint32_t longueur = fondation::lire_be32(t, i + 6);
    if (longueur == 0 || longueur >= LONGUEUR_NAL_MAX) return false;
    const unsigned char entete = static_cast<unsigned char>(t[i + 10]);
    return (entete & 0x80) == 0 && type_nal_accepte(entete & 0x1f);
}

std::vector<Morceau> images(const fs::path& abime, const Disposition& d) {
    fondation::FichierBrut f = fondation::FichierBrut::lire(abime);
    const std::uint64_t taille = f.taille();
    const std::uint64_t debut = std::min(debut_donnees(abime), taille);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(f.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    const std::uint64_t par_paquet = std::max<std::uint32_t>(1, d.images_par_paquet);
    const std::uint64_t son_paquet = produit_borne(d.pistes_son, d.octets_son_par_paquet);
    const std::uint64_t intercales = somme_bornee(son_paquet, d.octets_repere);

    std::vector<Morceau> trouvees;
    std::optional<std::uint64_t> en_cours;  // start of the frame whose end is not known yet
    auto fin_image = [&](std::uint64_t fin) {
        std::uint64_t brut = fin - *en_cours;
        const bool derniere_du_paquet = trouvees.size() % par_paquet == par_paquet - 1;
        if (derniere_du_paquet) brut = brut > intercales ? brut - intercales : 0;
        if (brut > 0) {
            if (trouvees.size() >= IMAGES_MAX)
                throw ReparationImpossible("plus de " + std::to_string(IMAGES_MAX) +
                                           " images trouvées : ce fichier n'est pas un enregistrement de caméra");
            trouvees.push_back(Morceau{*en_cours, brut});
        }
    };

    // The buffer holds what is left of the previous read (at most a marker still to be judged)
    // followed by the next one.
    std::string tampon(static_cast<std::size_t>(LECTURE_RECHERCHE) + 2 * LOOKAHEAD, '\0');
    std::size_t garde = 0;
    std::uint64_t position_tampon = debut;  // file position of tampon[0]
    std::uint64_t lecture = debut;
    while (lecture < taille) {
        const std::size_t lus = f.lire_a(lecture, tampon.data() + garde, static_cast<std::size_t>(LECTURE_RECHERCHE));
        if (lus == 0) break;
        lecture += lus;
        const std::size_t longueur = garde + lus;
        const std::string_view vue(tampon.data(), longueur);
        std::size_t cherche = 0;
        std::size_t reste_depuis = longueur >= 4 ? longueur - 4 : 0;  // only the last 4 bytes stay
        while (cherche < longueur) {
            const std::size_t i = chercher_marqueur(vue, cherche);
            if (i == std::string_view::npos) break;
            if (longueur - i < LOOKAHEAD) {
                reste_depuis = i;  // judged once the next piece is there
                break;
            }
            if (!vraie_image(vue, i)) {
                cherche = i + 1;
                continue;
            }
            const std::uint64_t ici = position_tampon + i;
            if (en_cours) fin_image(ici);
            en_cours = ici;
            cherche = i + MARQUEUR_IMAGE.size();
        }
        garde = longueur - reste_depuis;
        std::memmove(tampon.data(), tampon.data() + reste_depuis, garde);
        position_tampon += reste_depuis;
    }

    if (en_cours && !trouvees.empty()) {
        std::uint64_t brut = taille - *en_cours;
        if (trouvees.size() % par_paquet == par_paquet - 1) brut = brut > son_paquet ? brut - son_paquet : 0;
        long double somme = 0;
        for (const Morceau& m : trouvees) somme += m.taille;
        const long double moyenne = somme / trouvees.size();
        if (brut > 0 && static_cast<long double>(brut) > moyenne / 2) trouvees.push_back(Morceau{*en_cours, brut});
    }
    if (trouvees.empty()) throw ReparationImpossible("aucune image trouvée : pas de vidéo H.264 dans ce fichier");
    return trouvees;
}

std::vector<std::vector<Morceau>> blocs_son(const std::vector<Morceau>& imgs, const Disposition& d,
                                            std::uint64_t taille_fichier) {
    std::vector<std::vector<Morceau>> blocs(d.pistes_son);
    const std::size_t n = std::max<std::uint32_t>(1, d.images_par_paquet);
    const std::uint64_t son_paquet = produit_borne(d.pistes_son, d.octets_son_par_paquet);
    for (std::size_t premier = 0; premier + n <= imgs.size(); premier += n) {
        const Morceau& derniere = imgs[premier + n - 1];
        const std::uint64_t debut = derniere.position + derniere.taille;
        if (debut > taille_fichier || son_paquet > taille_fichier - debut) break;
        for (std::uint32_t k = 0; k < d.pistes_son; ++k)
            blocs[k].push_back(Morceau{debut + k * d.octets_son_par_paquet, d.octets_son_par_paquet});
    }
    return blocs;
}

}  // namespace vireline::ostravel::reparation
