/*
 * Hops from atom header to atom header, using each stated size to find the next one. In memory,
 * atomes() does the walking, and the searches by name, path or depth are built on it. For whole
 * files, index_reference and enregistrement_sans_index apply the same header rules with 16-byte
 * reads, so media data is skipped rather than loaded. debut_donnees and fin_donnees instead look
 * for the mdat header in the head of the file. An atom that overruns its range is still reported
 * by atomes(), so callers have to clip it or compare its size with the bytes present.
 */
#include "ostravel/reparation/atomes.h"

#include <algorithm>
#include <array>

#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/fondation/octets_be.h"

namespace vireline::ostravel::reparation {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t OCTETS_ENTETE_FICHIER = 65'536;

// Clamps the requested end to the data, so a caller's end beyond the buffer cannot lead the walk
// past it.
std::uint64_t fin_de(std::string_view data, std::optional<std::uint64_t> fin) {
    const std::uint64_t n = data.size();
    return fin ? std::min(*fin, n) : n;
}

// Pre-order walk: a match is stored before its children are visited, which keeps the results in
// file order. A container that itself matches is still searched. Children are bounded by
// a.fin(fin), so a child range cannot extend beyond its parent's even when the container's size
// overstates it.
void tous_rec(std::string_view data, std::string_view nom, std::uint64_t debut, std::uint64_t fin, int profondeur,
              std::vector<Atome>& trouves) {
    if (profondeur > PROFONDEUR_MAX) throw AtomesInvalides("atomes imbriqués trop profondément : fichier abîmé");
    for (Atome& a : atomes(data, debut, fin)) {
        const bool conteneur = est_conteneur(a.nom);
        const std::uint64_t sous_debut = a.debut_charge();
        const std::uint64_t sous_fin = a.fin(fin);
        if (a.nom == nom) trouves.push_back(a);
        if (conteneur && sous_debut < sous_fin) tous_rec(data, nom, sous_debut, sous_fin, profondeur + 1, trouves);
    }
}

// Only the header has to lie within the bytes read: an mdat of several gigabytes overruns this
// head, yet atomes() still returns it with its claimed size.
std::optional<Atome> mdat_de(const fs::path& fichier) {
    const std::string tete = fondation::lire_debut(fichier, OCTETS_ENTETE_FICHIER);
    for (const Atome& a : atomes(tete))
        if (a.nom == "mdat") return a;
    return std::nullopt;
}

}  // namespace

bool est_conteneur(std::string_view nom) {
    static constexpr std::array<std::string_view, 9> CONTENEURS = {"dinf", "gmhd", "udta", "edts", "mdia",
                                                                   "minf", "moov", "stbl", "trak"};
    return std::find(CONTENEURS.begin(), CONTENEURS.end(), nom) != CONTENEURS.end();
}

std::vector<Atome> atomes(std::string_view data, std::uint64_t debut, std::optional<std::uint64_t> fin_voulue) {
    const std::uint64_t fin = fin_de(data, fin_voulue);
    std::vector<Atome> trouves;
    std::uint64_t pos = debut;
    // pos < fin is tested first because the subtraction is unsigned: a start beyond the end would
    // wrap to a huge remainder.
    while (pos < fin && fin - pos >= 8) {
        std::uint64_t taille = fondation::lire_be32(data, pos);
        std::uint64_t entete = 8;
        // A 32-bit size of 1 means the real size is in the 8 bytes after the name, so the header
        // takes 16 bytes.
        if (taille == 1) {
            if (fin - pos < 16) break;
            taille = fondation::lire_be64(data, pos + 8);
            entete = 16;
        } else if (taille == 0) {
            taille = fin - pos;
        }
        // A 64-bit size can still be 0 to 15 here. Accepting 0 would leave pos where it is and
        // loop forever.
        if (taille < entete) break;
        trouves.push_back(Atome{std::string(data.substr(pos + 4, 4)), pos, taille, entete});
        if (taille > fin - pos) break;  // runs past the range: nothing can follow it
        pos += taille;
    }
    return trouves;
}

std::optional<Atome> premier(std::string_view data, std::string_view nom, std::uint64_t debut, std::uint64_t fin) {
    for (Atome& a : atomes(data, debut, fin))
        if (a.nom == nom) return a;
    return std::nullopt;
}

// Each atom found narrows the window to its payload, and the next name is searched there only.
// There is no backtracking: if the first "trak" lacks the next name, later ones are not tried. An
// empty list of names gives nothing.
std::optional<Atome> chemin(std::string_view data, const std::vector<std::string>& noms, std::uint64_t debut,
                            std::optional<std::uint64_t> fin_voulue) {
    std::uint64_t fin = fin_de(data, fin_voulue);
    std::optional<Atome> trouve;
    for (const std::string& nom : noms) {
        trouve = premier(data, nom, debut, fin);
        if (!trouve) return std::nullopt;
        debut = trouve->debut_charge();
        fin = trouve->fin(fin);
    }
    return trouve;
}

std::vector<Atome> tous(std::string_view data, std::string_view nom, std::uint64_t debut,
                        std::optional<std::uint64_t> fin) {
    std::vector<Atome> trouves;
    tous_rec(data, nom, debut, fin_de(data, fin), 0, trouves);
    return trouves;
}

std::optional<std::uint32_t> champ32(std::string_view data, const Atome& a, std::uint64_t k) {
    // Lets one k serve both header sizes. For an atom at offset 100 and k = 12, an 8-byte header
    // gives 108 + 4 = 112 and a 16-byte header gives 116 + 4 = 120. With k below 8 the unsigned
    // difference wraps, and the addition wraps it back into the header.
    const std::uint64_t pos = a.debut_charge() + (k - 8);
    if (pos + 4 > a.fin(data.size())) return std::nullopt;
    return fondation::lire_be32(data, pos);
}

std::optional<Atome> moov_de(std::string_view saines) {
    auto moov = premier(saines, "moov", 0, saines.size());
    if (!moov) return std::nullopt;
    if (moov->offset + moov->taille > saines.size())
        throw AtomesInvalides("l'index (atome moov) du fichier de référence est coupé avant sa fin");
    return moov;
}

std::vector<Atome> traks_de(std::string_view saines, const Atome& moov) {
    std::vector<Atome> traks;
    for (Atome& a : atomes(saines, moov.debut_charge(), moov.offset + moov.taille))
        if (a.nom == "trak") traks.push_back(a);
    return traks;
}

std::uint64_t debut_donnees(const fs::path& fichier) {
    const auto mdat = mdat_de(fichier);
    return mdat ? mdat->debut_charge() : 0;
}

std::string index_reference(const fs::path& fichier) {
    fondation::FichierBrut f = fondation::FichierBrut::lire(fichier);
    const std::uint64_t taille = f.taille();
    std::string ftyp, moov;
    std::uint64_t pos = 0;
    char entete[16];
    // pos never passes taille, since the loop advances only by sizes that fit; this keeps the
    // unsigned subtraction from wrapping. The walk ends as soon as both atoms are held.
    while (taille - pos >= 8 && (ftyp.empty() || moov.empty())) {
        const std::size_t lus = f.lire_a(pos, entete, 16);
        // Fewer than 16 bytes may be left at the end of the file; 8 are enough for an atom with a
        // 32-bit size.
        if (lus < 8) break;
        const std::string_view e(entete, lus);
        std::uint64_t t = fondation::lire_be32(e, 0);
        std::uint64_t longueur_entete = 8;
        if (t == 1) {
            if (lus < 16) break;
            t = fondation::lire_be64(e, 8);
            longueur_entete = 16;
        } else if (t == 0) {
            t = taille - pos;
        }
        if (t < longueur_entete) break;
        const std::string nom(e.substr(4, 4));
        if (nom == "moov" || (nom == "ftyp" && ftyp.empty())) {
            if (t > taille - pos)
                throw AtomesInvalides("l'index (atome " + nom + ") du fichier de référence est coupé avant sa fin");
            // Both size checks come before the buffer is allocated, so a bogus size raises an
            // error instead of requesting that much memory.
            if (t > OCTETS_INDEX_MAX)
                throw AtomesInvalides("l'index (atome " + nom + ") du fichier de référence dépasse 64 Mo");
            std::string octets(static_cast<std::size_t>(t), '\0');
            if (f.lire_a(pos, octets.data(), octets.size()) != octets.size())
                throw AtomesInvalides("l'index du fichier de référence n'a pas pu être lu");
            (nom == "moov" ? moov : ftyp) = std::move(octets);
        }
        // An overrunning atom of another kind, such as a cut mdat, ends the walk without an error;
        // whatever was collected so far is returned.
        if (t > taille - pos) break;
        pos += t;
    }
    // The moov goes last whatever the file order, so one with size 0, meaning up to the end, still
    // reads correctly. Its bytes are unchanged: chunk offsets inside it refer to the file, not to
    // this string.
    return ftyp + moov;
}

bool enregistrement_sans_index(const fs::path& fichier) {
    fondation::FichierBrut f = fondation::FichierBrut::lire(fichier);
    const std::uint64_t taille = f.taille();
    bool mdat = false;
    std::uint64_t pos = 0;
    char entete[16];
    while (taille - pos >= 8) {
        const std::size_t lus = f.lire_a(pos, entete, 16);
        if (lus < 8) break;
        const std::string_view e(entete, lus);
        std::uint64_t t = fondation::lire_be32(e, 0);
        std::uint64_t longueur_entete = 8;
        if (t == 1) {
            if (lus < 16) break;
            t = fondation::lire_be64(e, 8);
            longueur_entete = 16;
        } else if (t == 0) {
            t = taille - pos;
        }
        if (t < longueur_entete) break;
        const std::string_view nom = e.substr(4, 4);
        // A moov that overruns the file does not count as an index, and the walk then stops at the
        // overrun test below.
        if (nom == "moov" && t <= taille - pos) return false;
        // Noted before the overrun test, because a cut recording's mdat often claims too much. In
        // a 1000-byte file with an mdat at 32 claiming 5000, 5000 > 968 ends the walk and the
        // answer is true.
        if (nom == "mdat") mdat = true;
        if (t > taille - pos) break;
        pos += t;
    }
    return mdat;
}

std::uint64_t fin_donnees(const fs::path& fichier) {
    std::error_code ec;
    const std::uint64_t taille = fs::file_size(fichier, ec);
    if (ec) return 0;
    const auto mdat = mdat_de(fichier);
    // Compares the size with the bytes left instead of adding first, so a huge 64-bit size cannot
    // wrap the sum. In a 1000-byte file with an mdat at 32, a claim of 5000 gives 1000 and a claim
    // of 500 gives 532.
    if (!mdat || mdat->taille > taille - std::min(taille, mdat->offset)) return taille;
    return mdat->offset + mdat->taille;
}

}  // namespace vireline::ostravel::reparation
