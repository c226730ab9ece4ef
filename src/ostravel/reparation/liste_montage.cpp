/*
 * Decodes a healthy track's edit list and writes it again for a track of another length. lire_elst
 * checks the payload's size before reading any entry; elst_adaptee accepts the result only as
 * empty edits followed by one media edit, recomputes that edit's duration and encodes the entries
 * in the version they came in. A nullopt from either function means the list is not carried.
 */
#include "ostravel/reparation/liste_montage.h"

#include <limits>

#include "ostravel/fondation/octets_be.h"

namespace vireline::ostravel::reparation {

namespace {

constexpr std::int32_t VITESSE_NORMALE = 0x10000;

// Entries of an elst beyond this are not a camera's: refused rather than copied.
constexpr std::uint32_t ENTREES_MAX = 4096;

}  // namespace

std::optional<std::vector<Montage>> lire_elst(std::string_view d) {
    if (d.size() < 8) return std::nullopt;
    const bool v1 = static_cast<unsigned char>(d[0]) == 1;
    const std::uint32_t n = fondation::lire_be32(d, 4);
    // An entry is duration, start and speed: 8 + 8 + 4 bytes in version 1, 4 + 4 + 4 otherwise,
    // after 8 bytes of version, flags and count.
    const std::size_t largeur = v1 ? 20 : 12;
    if (n > ENTREES_MAX || d.size() < 8 + static_cast<std::size_t>(n) * largeur) return std::nullopt;
    std::vector<Montage> m;
    for (std::size_t i = 0, p = 8; i < n; ++i, p += largeur) {
        Montage e;
        if (v1) {
            e.duree = fondation::lire_be64(d, p);
            e.debut = static_cast<std::int64_t>(fondation::lire_be64(d, p + 8));
        } else {
            e.duree = fondation::lire_be32(d, p);
            // Cast through the signed 32-bit type, so that 0xFFFFFFFF becomes the -1 of an empty
            // edit instead of 4294967295.
            e.debut = static_cast<std::int32_t>(fondation::lire_be32(d, p + 4));
        }
        e.vitesse = static_cast<std::int32_t>(fondation::lire_be32(d, p + largeur - 4));
        m.push_back(e);
    }
    return m;
}

std::optional<ListeAdaptee> elst_adaptee(std::string_view payload, std::uint64_t duree_media,
                                         std::uint32_t echelle_media, std::uint32_t echelle_film) {
    const auto montages = lire_elst(payload);
    if (!montages || montages->empty() || echelle_media == 0 || echelle_film == 0) return std::nullopt;
    std::vector<Montage> m = *montages;
    // Empty edits first, then exactly one media edit at normal speed.
    std::size_t vides = 0;
    while (vides < m.size() && m[vides].debut == -1) ++vides;
    // Also refuses a list made of empty edits alone, where vides equals the size.
    if (vides + 1 != m.size()) return std::nullopt;
    Montage& media = m.back();
    if (media.debut < 0 || media.vitesse != VITESSE_NORMALE) return std::nullopt;
    const auto debut = static_cast<std::uint64_t>(media.debut);
    if (debut >= duree_media) return std::nullopt;
    // The rest of the samples found, in the movie's time scale (rounded down: never past them).
    const unsigned __int128 reste = static_cast<unsigned __int128>(duree_media - debut) * echelle_film / echelle_media;
    const bool v1 = static_cast<unsigned char>(payload[0]) == 1;
    // A version 0 duration has 32 bits: a longer one is refused, not truncated.
    const std::uint64_t plafond = v1 ? std::numeric_limits<std::uint64_t>::max() / 2 : 0xFFFF'FFFFULL;
    if (reste == 0 || reste > plafond) return std::nullopt;
    // With 96000 units at 48000 per second, a start at 2112 and a movie scale of 600, 93888 * 600
    // / 48000 gives 1173.
    media.duree = static_cast<std::uint64_t>(reste);

    ListeAdaptee r;
    r.elst = std::string(payload.substr(0, 4));  // version and flags
    fondation::ajouter_be32(r.elst, static_cast<std::uint32_t>(m.size()));
    for (const Montage& e : m) {
        if (v1) {
            fondation::ajouter_be64(r.elst, e.duree);
            fondation::ajouter_be64(r.elst, static_cast<std::uint64_t>(e.debut));
        } else {
            fondation::ajouter_be32(r.elst, static_cast<std::uint32_t>(e.duree));
            fondation::ajouter_be32(r.elst, static_cast<std::uint32_t>(static_cast<std::int32_t>(e.debut)));
        }
        fondation::ajouter_be32(r.elst, static_cast<std::uint32_t>(e.vitesse));
        r.duree_film += e.duree;
    }
    return r;
}

}  // namespace vireline::ostravel::reparation
