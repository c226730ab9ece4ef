/*
 * Reads the atom tree of MP4 and QuickTime data and rebuilds the index of a damaged movie from a
 * healthy reference file. The readers list the atoms of a byte range and descend by name, using
 * offsets into the caller's buffer. construire_index copies the reference's moov into a tree,
 * swaps its sample tables for ones made from the found images and sound blocks, and serialises it;
 * ecrire_mov writes ftyp, mdat, the copied media and that moov. The chunk positions assume exactly
 * this layout, so both functions must change together. Structural errors are raised as
 * AtomesInvalides.
 */
#include "ostravel/mp4atomes.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <system_error>

#include "ostravel/fondation/fichier_brut.h"

namespace vireline::ostravel::mp4atomes {

namespace fs = std::filesystem;

namespace {

// Containers nest a few levels in real files; a forged file could nest millions.
constexpr int PROFONDEUR_MAX = 32;
// debut_donnees reads no further than this, so the mdat header has to lie within these first bytes
// to be found.
constexpr std::uint64_t OCTETS_ENTETE_FICHIER = 65'536;
// Limits what images_cles reads from each image and also sizes its buffer.
constexpr std::uint64_t OCTETS_TEST_CLE = 4'096;

// Atom fields are big-endian. The caller must have checked that four bytes exist at i; the
// unsigned view keeps bytes above 127 from being sign-extended.
std::uint32_t lire32(std::string_view d, std::uint64_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.data() + i);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint64_t lire64(std::string_view d, std::uint64_t i) {
    return (std::uint64_t{lire32(d, i)} << 32) | lire32(d, i + 4);
}

void ajouter32(std::string& s, std::uint32_t v) {
    const char octets[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                            static_cast<char>(v)};
    s.append(octets, 4);
}

void ajouter64(std::string& s, std::uint64_t v) {
    ajouter32(s, static_cast<std::uint32_t>(v >> 32));
    ajouter32(s, static_cast<std::uint32_t>(v));
}

// Overwrites bytes that must already exist, unlike ajouter32, which makes the text longer.
void poser32(std::string& s, std::size_t i, std::uint32_t v) {
    s[i] = static_cast<char>(v >> 24);
    s[i + 1] = static_cast<char>(v >> 16);
    s[i + 2] = static_cast<char>(v >> 8);
    s[i + 3] = static_cast<char>(v);
}

void poser64(std::string& s, std::size_t i, std::uint64_t v) {
    poser32(s, i, static_cast<std::uint32_t>(v >> 32));
    poser32(s, i + 4, static_cast<std::uint32_t>(v));
}

std::uint64_t fin_de(std::string_view data, std::optional<std::uint64_t> fin) {
    const std::uint64_t n = data.size();
    return fin ? std::min(*fin, n) : n;
}

// Last byte (exclusive) of an atom that the data really holds.
std::uint64_t fin_atome(const Atome& a, std::uint64_t borne) {
    // Comparing the size with the room left avoids adding offset and size, which could overflow
    // for a forged size. With a bound of 100 and an offset of 80, a size of 50 ends at 100 and a
    // size of 10 at 90.
    return a.taille > borne - std::min(borne, a.offset) ? borne : a.offset + a.taille;
}

std::uint64_t debut_charge(const Atome& a) { return a.offset + a.entete; }

// A 32-bit field at byte `k` of the atom counted as if its header were 8 bytes; nothing when the
// atom (as held in the data) is too short to have it.
std::optional<std::uint32_t> champ32(std::string_view data, const Atome& a, std::uint64_t k) {
    // Callers count from the start of an atom with a short header, so k must be at least 8. For an
    // atom at 100, k = 20 reads byte 120; with a 16-byte header the same field is at 128.
    const std::uint64_t pos = debut_charge(a) + (k - 8);
    if (pos + 4 > fin_atome(a, data.size())) return std::nullopt;
    return lire32(data, pos);
}

void tous_rec(std::string_view data, std::string_view nom, std::uint64_t debut, std::uint64_t fin, int profondeur,
              std::vector<Atome>& trouves) {
    if (profondeur > PROFONDEUR_MAX) throw AtomesInvalides("atomes imbriqués trop profondément : fichier abîmé");
    for (Atome& a : atomes(data, debut, fin)) {
        const bool conteneur = est_conteneur(a.nom);
        const std::uint64_t sous_debut = debut_charge(a);
        const std::uint64_t sous_fin = fin_atome(a, fin);
        // A match is recorded before its children are visited, so results come in file order with
        // parents first, which lets piste take the front one.
        if (a.nom == nom) trouves.push_back(a);
        if (conteneur && sous_debut < sous_fin) tous_rec(data, nom, sous_debut, sous_fin, profondeur + 1, trouves);
    }
}

std::optional<Atome> premier(std::string_view data, std::string_view nom, std::uint64_t debut, std::uint64_t fin) {
    for (Atome& a : atomes(data, debut, fin))
        if (a.nom == nom) return a;
    return std::nullopt;
}

std::optional<Atome> moov_de(std::string_view saines) {
    auto moov = premier(saines, "moov", 0, saines.size());
    if (!moov) return std::nullopt;
    // Callers use offset + taille as the end of the moov without clamping it, so a truncated one
    // must be refused here.
    if (moov->offset + moov->taille > saines.size())
        throw AtomesInvalides("l'index (atome moov) du fichier de référence est coupé avant sa fin");
    return moov;
}

// Tracks keep their order in the file; construire_index relies on it to match each track
// description with its node in the tree.
std::vector<Atome> traks_de(std::string_view saines, const Atome& moov) {
    std::vector<Atome> traks;
    for (Atome& a : atomes(saines, debut_charge(moov), moov.offset + moov.taille))
        if (a.nom == "trak") traks.push_back(a);
    return traks;
}

// ---- the atom tree of the moov being rebuilt ----

struct Noeud {
    std::string nom;
    // Selects which field counts: enfants for a container, contenu for the others.
    bool conteneur = false;
    std::vector<Noeud> enfants;
    // The payload without its header. No size is stored, because serialiser works it out again
    // after the tables have changed.
    std::string contenu;
};

std::vector<Noeud> arbre(std::string_view data, std::uint64_t debut, std::uint64_t fin, int profondeur) {
    if (profondeur > PROFONDEUR_MAX) throw AtomesInvalides("atomes imbriqués trop profondément : fichier abîmé");
    std::vector<Noeud> noeuds;
    for (Atome& a : atomes(data, debut, fin)) {
        // atomes also returns an atom that runs past its range. Copying one here would give a
        // silently shortened payload, so the tree refuses it.
        if (a.taille > fin - a.offset)
            throw AtomesInvalides("l'atome « " + a.nom + " » dépasse la fin de l'index du fichier de référence");
        Noeud n;
        n.nom = a.nom;
        n.conteneur = est_conteneur(a.nom);
        if (n.conteneur)
            n.enfants = arbre(data, debut_charge(a), a.offset + a.taille, profondeur + 1);
        else
            n.contenu.assign(data.substr(debut_charge(a), a.taille - a.entete));
        noeuds.push_back(std::move(n));
    }
    return noeuds;
}

// The children are serialised first because an atom's size precedes its payload and is known only
// once they are complete.
void serialiser(const Noeud& n, std::string& sortie) {
    std::string charge;
    if (n.conteneur)
        for (const Noeud& e : n.enfants) serialiser(e, charge);
    const std::string& corps = n.conteneur ? charge : n.contenu;
    // Headers are written in the 8-byte form only, so payload and header together must fit in 32
    // bits.
    if (corps.size() > std::numeric_limits<std::uint32_t>::max() - 8)
        throw AtomesInvalides("l'atome « " + n.nom + " » reconstruit dépasse 4 Gio");
    ajouter32(sortie, static_cast<std::uint32_t>(corps.size() + 8));
    sortie += n.nom;
    sortie += corps;
}

// The pointer leads into the parent's vector and stops being valid once that vector is changed.
Noeud* enfant(Noeud& parent, std::string_view nom) {
    for (Noeud& e : parent.enfants)
        if (e.nom == nom) return &e;
    return nullptr;
}

// The tables that replace (or, when absent from the map's value, remove) the sample tables.
using Tables = std::vector<std::pair<std::string, std::optional<std::string>>>;

// An atom not named in the tables, such as stsd, is kept; one with a value is replaced in place;
// one with an empty value is dropped. A reference using stco thus loses it and gets co64 at the
// end.
void remplacer_tables(Noeud& stbl, const Tables& tables) {
    std::vector<Noeud> gardes;
    std::vector<std::string> places;
    for (Noeud& e : stbl.enfants) {
        auto it = std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t.first == e.nom; });
        if (it == tables.end()) {
            gardes.push_back(std::move(e));
        } else if (it->second) {
            e.conteneur = false;
            e.enfants.clear();
            e.contenu = *it->second;
            places.push_back(e.nom);
            gardes.push_back(std::move(e));
        }
    }
    for (const char* nom : {"stts", "stsz", "stsc", "co64", "stss"}) {
        auto it = std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t.first == nom; });
        if (it == tables.end() || !it->second) continue;
        // Already replaced in place: appending it again would give the track two tables of the
        // same name.
        if (std::find(places.begin(), places.end(), nom) != places.end()) continue;
        gardes.push_back(Noeud{nom, false, {}, *it->second});
    }
    stbl.enfants = std::move(gardes);
}

std::uint64_t arrondi_pair(double v, std::uint64_t plafond) {
    // Written as a negation so that NaN gives 0 as well as zero and negative values.
    if (!(v > 0)) return 0;
    const double r = std::nearbyint(v);  // default rounding: halves to the even neighbour
    // The limit is tested before the conversion, since converting a double that does not fit the
    // integer type is undefined. Below the limit, 2.5 gives 2 and 3.5 gives 4.
    if (r >= static_cast<double>(plafond)) return plafond;
    return static_cast<std::uint64_t>(r);
}

}  // namespace

// ---- header durations (exposed to the tests through detail) ----
namespace detail {

// Expects the duration in the units of the header being written; the caller has already multiplied
// the seconds by the matching time scale.
std::string avec_duree(std::string_view nom, std::string payload, double duree) {
    if (payload.empty()) throw AtomesInvalides("atome « " + std::string(nom) + " » vide dans le fichier de référence");
    const bool v1 = static_cast<unsigned char>(payload[0]) == 1;
    // Skips version and flags, the two dates, then the time scale, or for tkhd the track number
    // and a reserved field. The duration is thus at 16 in a version 0 mvhd or mdhd and at 20 in
    // tkhd; version 1 moves these to 24 and 28.
    std::size_t pos = 4 + (v1 ? 16 : 8) + (nom == "tkhd" ? 8 : 4);
    const std::size_t largeur = v1 ? 8 : 4;
    if (payload.size() < pos + largeur)
        throw AtomesInvalides("atome « " + std::string(nom) + " » trop court dans le fichier de référence");
    // Half of the unsigned maximum keeps the 64-bit duration positive for readers that take it as
    // signed.
    if (v1)
        poser64(payload, pos, arrondi_pair(duree, std::numeric_limits<std::uint64_t>::max() / 2));
    else
        poser32(payload, pos, static_cast<std::uint32_t>(arrondi_pair(duree, 4'294'967'295ULL)));
    return payload;
}

}  // namespace detail

namespace {

std::uint32_t echelle_film(const Noeud& moov) {
    for (const Noeud& e : moov.enfants) {
        if (e.nom != "mvhd") continue;
        const std::string& p = e.contenu;
        // The time scale follows version, flags and two dates: 4 + 8 bytes in version 0, 4 + 16 in
        // version 1. A missing or short mvhd falls back to 600.
        const std::size_t pos = (!p.empty() && static_cast<unsigned char>(p[0]) == 1) ? 20 : 12;
        if (p.size() >= pos + 4) return lire32(p, pos);
        return 600;
    }
    return 600;
}

// A single run covers the whole track, so all samples get the same duration. The first two words
// are version with flags and the number of entries.
std::string table_stts(std::uint64_t nombre, std::uint32_t duree) {
    std::string t;
    ajouter32(t, 0);
    ajouter32(t, 1);
    ajouter32(t, static_cast<std::uint32_t>(nombre));
    ajouter32(t, duree);
    return t;
}

// The only entry starts at chunk 1 and holds for all later chunks, with par_morceau samples each
// and the first sample description.
std::string table_stsc(std::uint32_t par_morceau) {
    std::string t;
    ajouter32(t, 0);
    ajouter32(t, 1);
    ajouter32(t, 1);
    ajouter32(t, par_morceau);
    ajouter32(t, 1);
    return t;
}

// Positions are stored on 64 bits so that chunks beyond 4 GiB can be addressed.
std::string table_co64(const std::vector<std::uint64_t>& positions) {
    std::string t;
    t.reserve(8 + positions.size() * 8);
    ajouter32(t, 0);
    ajouter32(t, static_cast<std::uint32_t>(positions.size()));
    for (std::uint64_t p : positions) ajouter64(t, p);
    return t;
}

}  // namespace

// Only these names are descended into; other atoms are opaque payloads that the tree copies as
// they are, as happens with stsd.
bool est_conteneur(std::string_view nom) {
    static constexpr std::array<std::string_view, 9> CONTENEURS = {"dinf", "gmhd", "udta", "edts", "mdia",
                                                                    "minf", "moov", "stbl", "trak"};
    return std::find(CONTENEURS.begin(), CONTENEURS.end(), nom) != CONTENEURS.end();
}

// Stops at the first header that makes no sense and returns what was found before it, without
// raising. The size is kept as announced and may exceed the range, so callers must clamp it or
// refuse it.
std::vector<Atome> atomes(std::string_view data, std::uint64_t debut, std::optional<std::uint64_t> fin_voulue) {
    const std::uint64_t fin = fin_de(data, fin_voulue);
    std::vector<Atome> trouves;
    std::uint64_t pos = debut;
    // The first comparison protects the unsigned subtraction when the start lies past the end of
    // the range.
    while (pos < fin && fin - pos >= 8) {
        std::uint64_t taille = lire32(data, pos);
        std::uint64_t entete = 8;
        // A size of 1 announces a 64-bit size after the name; a size of 0 means that the atom
        // extends to the end of its range.
        if (taille == 1) {
            if (fin - pos < 16) break;
            taille = lire64(data, pos + 8);
            entete = 16;
        } else if (taille == 0) {
            taille = fin - pos;
        }
        // Besides refusing nonsense, this guarantees at least 8 bytes of progress per turn, so the
        // walk cannot loop on the same position.
        if (taille < entete) break;
        trouves.push_back(Atome{std::string(data.substr(pos + 4, 4)), pos, taille, entete});
        if (taille > fin - pos) break;  // runs past the range: nothing can follow it
        pos += taille;
    }
    return trouves;
}

// Each name is searched only among the direct children of the previous match. The first match at
// each level is final, with no return to a later sibling, and an empty list of names gives
// nothing.
std::optional<Atome> chemin(std::string_view data, const std::vector<std::string>& noms, std::uint64_t debut,
                            std::optional<std::uint64_t> fin_voulue) {
    std::uint64_t fin = fin_de(data, fin_voulue);
    std::optional<Atome> trouve;
    for (const std::string& nom : noms) {
        trouve = premier(data, nom, debut, fin);
        if (!trouve) return std::nullopt;
        debut = debut_charge(*trouve);
        fin = fin_atome(*trouve, fin);
    }
    return trouve;
}

std::vector<Atome> tous(std::string_view data, std::string_view nom, std::uint64_t debut,
                        std::optional<std::uint64_t> fin) {
    std::vector<Atome> trouves;
    tous_rec(data, nom, debut, fin_de(data, fin), 0, trouves);
    return trouves;
}

// A field whose atom is missing or too short keeps the default value of Piste, so a damaged track
// gives a partial description rather than an error.
Piste piste(std::string_view data, std::uint64_t offset, std::uint64_t taille, std::uint64_t entete) {
    Piste p;
    if (offset >= data.size()) return p;
    const Atome trak{"trak", offset, taille, entete};
    const std::uint64_t debut = debut_charge(trak);
    const std::uint64_t fin = fin_atome(trak, data.size());
    auto premier_profond = [&](std::string_view nom) -> std::optional<Atome> {
        auto t = tous(data, nom, debut, fin);
        if (t.empty()) return std::nullopt;
        return t.front();
    };
    auto texte4 = [&](const Atome& a, std::uint64_t k) -> std::string {
        const std::uint64_t pos = debut_charge(a) + (k - 8);
        if (pos + 4 > fin_atome(a, data.size())) return {};
        return std::string(data.substr(pos, 4));
    };
    // QuickTime files can hold a second hdlr inside minf; taking the first one gives the track's
    // own type when it comes before minf.
    if (auto a = premier_profond("hdlr")) p.sorte = texte4(*a, 16);
    // Past the header come version, entry count and the size of the first entry, so byte 20 holds
    // that entry's four-letter format.
    if (auto a = premier_profond("stsd")) p.codec = texte4(*a, 20);
    if (auto a = premier_profond("stsc"))
        if (auto v = champ32(data, *a, 20)) p.par_morceau = *v;
    if (auto a = premier_profond("stsz"))
        if (auto v = champ32(data, *a, 12)) p.taille_echantillon = *v;
    if (auto a = premier_profond("mdhd")) {
        // Version 1 headers carry 64-bit dates, which move the time scale 8 bytes further.
        const bool v1 = debut_charge(*a) < fin_atome(*a, data.size()) &&
                        static_cast<unsigned char>(data[debut_charge(*a)]) == 1;
        if (auto v = champ32(data, *a, v1 ? 28 : 20)) p.echelle = *v;
    }
    if (auto a = premier_profond("stts"))
        if (auto v = champ32(data, *a, 20)) p.duree_echantillon = *v;
    return p;
}

std::vector<Piste> pistes(std::string_view saines) {
    auto moov = moov_de(saines);
    if (!moov) throw AtomesInvalides("le fichier de référence n'a pas d'index (atome moov) lisible");
    std::vector<Piste> trouvees;
    for (const Atome& t : traks_de(saines, *moov)) trouvees.push_back(piste(saines, t.offset, t.taille, t.entete));
    return trouvees;
}

double cadence(std::string_view saines) {
    // A time scale of 30000 with samples of 1001 gives about 29.97. The maximum avoids a division
    // by zero, and 25 is returned when no track is avc1.
    for (const Piste& p : pistes(saines))
        if (p.codec == "avc1") return static_cast<double>(p.echelle) / std::max<std::uint32_t>(1, p.duree_echantillon);
    return 25.0;
}

std::vector<std::uint32_t> tailles_images(std::string_view data) {
    auto moov = moov_de(data);
    if (!moov) return {};
    for (const Atome& t : traks_de(data, *moov)) {
        if (piste(data, t.offset, t.taille, t.entete).codec != "avc1") continue;
        auto stsz = tous(data, "stsz", debut_charge(t), t.offset + t.taille);
        if (stsz.empty()) return {};
        const Atome& a = stsz.front();
        auto nombre = champ32(data, a, 16);
        if (!nombre) return {};
        // The table starts after version, uniform size and count, four bytes each.
        const std::uint64_t debut = debut_charge(a) + 12;
        const std::uint64_t fin = fin_atome(a, data.size());
        // The announced count is checked against the bytes really present before it sizes the
        // vector, so a false count can neither cause a huge allocation nor a read past the table.
        if (debut > fin || *nombre > (fin - debut) / 4)
            throw AtomesInvalides("la table des tailles d'images (stsz) annonce plus d'entrées qu'elle n'en contient");
        std::vector<std::uint32_t> tailles(*nombre);
        for (std::uint32_t i = 0; i < *nombre; ++i) tailles[i] = lire32(data, debut + 4ULL * i);
        return tailles;
    }
    return {};
}

// Gives the offset of the first media byte, after the mdat header: a 20-byte ftyp followed by a
// short mdat header gives 28. Without an mdat the answer is 0 and the whole file counts as media.
std::uint64_t debut_donnees(const fs::path& fichier) {
    const std::string tete = fondation::lire_debut(fichier, OCTETS_ENTETE_FICHIER);
    for (const Atome& a : atomes(tete))
        if (a.nom == "mdat") return a.offset + a.entete;
    return 0;
}

std::vector<std::uint32_t> images_cles(const fs::path& abime, const std::vector<Morceau>& images) {
    fondation::FichierBrut f = fondation::FichierBrut::lire(abime);
    std::vector<std::uint32_t> cles;
    std::string tampon(OCTETS_TEST_CLE, '\0');
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::size_t voulu = static_cast<std::size_t>(std::min(images[i].taille, OCTETS_TEST_CLE));
        const std::size_t n = f.lire_a(images[i].position, tampon.data(), voulu);
        const std::string_view b(tampon.data(), n);
        std::uint64_t pos = 0;
        // At most eight units are examined. The test on n comes before n - 5, which would
        // otherwise wrap around for a short read.
        for (int unite = 0; unite < 8 && n >= 5 && pos <= n - 5; ++unite) {
            const int type = static_cast<unsigned char>(b[pos + 4]) & 0x1f;
            // The low five bits give the unit type: 5 is a slice of a key picture, 7 a sequence
            // parameter set, which normally precedes one.
            if (type == 5 || type == 7) {
                cles.push_back(static_cast<std::uint32_t>(i + 1));
                break;
            }
            // A unit of 2 bytes at position 0 puts the next one at 6. The sum is made on 64 bits
            // so that a corrupt length cannot wrap back into the buffer.
            pos += 4 + std::uint64_t{lire32(b, pos)};
        }
    }
    // An stss without entries would declare that no image can be decoded on its own, so the first
    // one is named.
    if (cles.empty()) cles.push_back(1);
    return cles;
}

IndexReconstruit construire_index(const fs::path& abime, std::string_view saines, const std::vector<Morceau>& images,
                                  const std::vector<std::vector<Morceau>>& blocs_son) {
    fondation::FichierBrut source = fondation::FichierBrut::lire(abime);
    const std::uint64_t taille_abime = source.taille();
    // A header may announce data past the end of a truncated file; the minimum keeps the
    // subtraction below from wrapping.
    const std::uint64_t debut = std::min(debut_donnees(abime), taille_abime);
    const std::uint64_t octets_media = taille_abime - debut;

    if (images.size() > std::numeric_limits<std::uint32_t>::max())
        throw AtomesInvalides("trop d'images pour un seul index");
    // Morceau positions are offsets in the damaged file. The position is checked against the file
    // size before the subtraction, so neither side can overflow.
    auto dans_le_fichier = [&](const Morceau& m) {
        return m.position >= debut && m.position <= taille_abime && m.taille <= taille_abime - m.position;
    };
    for (const Morceau& m : images)
        if (!dans_le_fichier(m) || m.taille > std::numeric_limits<std::uint32_t>::max())
            throw AtomesInvalides("une image trouvée sort des données du fichier abîmé");
    for (const auto& blocs : blocs_son)
        for (const Morceau& m : blocs)
            if (!dans_le_fichier(m)) throw AtomesInvalides("un bloc de son sort des données du fichier abîmé");

    // File type: the healthy file's own, else a plain QuickTime one.
    std::string ftyp;
    if (auto a = premier(saines, "ftyp", 0, saines.size())) {
        if (a->taille > saines.size() - a->offset) throw AtomesInvalides("l'atome ftyp du fichier de référence est coupé");
        ftyp.assign(saines.substr(a->offset, a->taille));
    } else {
        // Twenty bytes in all: size, name, main brand, version and one compatible brand.
        ajouter32(ftyp, 20);
        ftyp += "ftypqt  ";
        ajouter32(ftyp, 512);
        ftyp += "qt  ";
    }
    // New start of the media minus the old one, 16 being the mdat header that ecrire_mov writes.
    // With a 20-byte ftyp and media starting at 48 the shift is -12, so an image at 1000 moves to
    // 988; hence the signed arithmetic.
    const std::int64_t decalage =
        static_cast<std::int64_t>(ftyp.size()) + 16 - static_cast<std::int64_t>(debut);
    auto deplace = [&](std::uint64_t p) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(p) + decalage); };

    auto moov_atome = moov_de(saines);
    if (!moov_atome) throw AtomesInvalides("le fichier de référence n'a pas d'index (atome moov) lisible");
    Noeud moov{"moov", true,
               arbre(saines, debut_charge(*moov_atome), moov_atome->offset + moov_atome->taille, 1), {}};
    const std::vector<Piste> lues = pistes(saines);
    auto video = std::find_if(lues.begin(), lues.end(), [](const Piste& p) { return p.codec == "avc1"; });
    if (video == lues.end()) throw AtomesInvalides("le fichier de référence n'a pas de piste vidéo H.264");
    const std::size_t index_video = static_cast<std::size_t>(video - lues.begin());
    const double ips = static_cast<double>(video->echelle) / std::max<std::uint32_t>(1, video->duree_echantillon);
    // The number of images found sets the length of the whole movie, sound included: 250 images at
    // 25 per second give 10 s.
    const double duree_s = ips > 0 ? static_cast<double>(images.size()) / ips : 0.0;
    const double echelle = echelle_film(moov);
    const std::uint32_t par_paquet = std::max<std::uint32_t>(1, video->par_morceau);
    const std::vector<std::uint32_t> cles = images_cles(abime, images);

    std::vector<Noeud> enfants;
    std::size_t n_trak = 0;
    std::size_t son_suivant = 0;
    for (Noeud& e : moov.enfants) {
        if (e.nom == "mvhd") {
            e.contenu = detail::avec_duree("mvhd", std::move(e.contenu), duree_s * echelle);
            enfants.push_back(std::move(e));
            continue;
        }
        if (e.nom != "trak") {
            enfants.push_back(std::move(e));
            continue;
        }
        // Counts the tracks left out as well, so that the number keeps pointing at the same entry
        // of lues.
        const std::size_t numero = n_trak++;
        if (numero >= lues.size()) continue;
        const Piste& p = lues[numero];
        Tables tables;
        if (numero == index_video) {
            std::string stsz;
            // After the version word, a uniform size of 0 announces that one size per image
            // follows.
            ajouter32(stsz, 0);
            ajouter32(stsz, 0);
            ajouter32(stsz, static_cast<std::uint32_t>(images.size()));
            for (const Morceau& m : images) ajouter32(stsz, static_cast<std::uint32_t>(m.taille));
            std::vector<std::uint64_t> morceaux;
            // Only the first image of each chunk gets a position: with 3 per chunk, 7 images give
            // chunks at images 0, 3 and 6. Readers find the others by adding sizes, so the images
            // of a chunk must follow one another directly in the file.
            for (std::size_t i = 0; i < images.size(); i += par_paquet) morceaux.push_back(deplace(images[i].position));
            std::string stss;
            ajouter32(stss, 0);
            ajouter32(stss, static_cast<std::uint32_t>(cles.size()));
            for (std::uint32_t c : cles) ajouter32(stss, c);
            // stco is removed because co64 takes its place; keeping it would leave positions from
            // the reference file beside the new ones.
            tables = {{"stts", table_stts(images.size(), p.duree_echantillon)},
                      {"stsz", stsz},
                      {"stsc", table_stsc(p.par_morceau)},
                      {"stco", std::nullopt},
                      {"co64", table_co64(morceaux)},
                      {"stss", stss}};
        } else if (p.sorte == "soun") {
            static const std::vector<Morceau> aucun;
            // The lists of blocks match the reference's sound tracks in order. A track beyond the
            // last list gets an empty one and is left out below.
            const auto& blocs = son_suivant < blocs_son.size() ? blocs_son[son_suivant] : aucun;
            ++son_suivant;
            std::uint64_t echantillons = 0;
            std::vector<std::uint64_t> positions;
            for (const Morceau& m : blocs) {
                // Sound samples have a constant size, so the count is a division: a block of 7680
                // bytes with 4-byte samples holds 1920. A trailing partial sample is not counted.
                echantillons += m.taille / std::max<std::uint32_t>(1, p.taille_echantillon);
                positions.push_back(deplace(m.position));
            }
            // A sound track without any sample makes the whole file unreadable to decoders
            // (sample-to-chunk table pointing at no chunk): it is left out like the others.
            if (echantillons == 0) continue;
            if (echantillons > std::numeric_limits<std::uint32_t>::max())
                throw AtomesInvalides("trop d'échantillons de son pour un seul index");
            std::string stsz;
            ajouter32(stsz, 0);
            // A uniform size other than 0 stands for all samples, so no list of sizes follows.
            ajouter32(stsz, p.taille_echantillon);
            ajouter32(stsz, static_cast<std::uint32_t>(echantillons));
            // A track without stss has all its samples usable as starting points, which suits
            // sound.
            tables = {{"stts", table_stts(echantillons, p.duree_echantillon)},
                      {"stsz", stsz},
                      {"stsc", table_stsc(p.par_morceau)},
                      {"stco", std::nullopt},
                      {"co64", table_co64(positions)},
                      {"stss", std::nullopt}};
        } else {
            continue;  // timecode, metadata, video of another codec: left out
        }
        std::vector<Noeud> gardes;
        for (Noeud& c : e.enfants) {
            // The edit list describes the timing of the reference recording and would not fit the
            // new length.
            if (c.nom == "edts") continue;
            // tkhd counts in the movie's time scale and mdhd in the track's own: 10 s become 6000
            // at 600 and 250000 at 25000.
            if (c.nom == "tkhd") c.contenu = detail::avec_duree("tkhd", std::move(c.contenu), duree_s * echelle);
            if (c.nom == "mdia") {
                for (Noeud& m : c.enfants) {
                    if (m.nom == "mdhd")
                        m.contenu = detail::avec_duree("mdhd", std::move(m.contenu), duree_s * p.echelle);
                    if (m.nom == "minf")
                        if (Noeud* stbl = enfant(m, "stbl")) remplacer_tables(*stbl, tables);
                }
            }
            gardes.push_back(std::move(c));
        }
        e.enfants = std::move(gardes);
        enfants.push_back(std::move(e));
    }
    moov.enfants = std::move(enfants);
    IndexReconstruit index;
    serialiser(moov, index.moov);
    index.ftyp = std::move(ftyp);
    index.debut = debut;
    index.octets_media = octets_media;
    return index;
}

void ecrire_mov(const fs::path& abime, const fs::path& sortie, std::string_view saines,
                const std::vector<Morceau>& images, const std::vector<std::vector<Morceau>>& blocs_son) {
    // The index is built before the output is created, so an unusable reference or a position
    // outside the file raises without leaving a file behind.
    const IndexReconstruit index = construire_index(abime, saines, images, blocs_son);
    fondation::FichierBrut source = fondation::FichierBrut::lire(abime);
    const std::string& ftyp = index.ftyp;
    const std::uint64_t debut = index.debut;
    const std::uint64_t octets_media = index.octets_media;
    std::string entete_mdat;
    // The size word 1 selects the 64-bit form, used whatever the length so that the header is
    // always 16 bytes, as the shift in construire_index assumes. The size that follows includes
    // the header.
    ajouter32(entete_mdat, 1);
    entete_mdat += "mdat";
    ajouter64(entete_mdat, octets_media + 16);

    // Writing goes to a neighbouring name and the rename comes last, so an interrupted run does
    // not leave a half-written file under the final name.
    fs::path temporaire = sortie;
    temporaire += ".partiel";
    try {
        fondation::FichierBrut cible = fondation::FichierBrut::creer(temporaire);
        cible.ecrire(ftyp);
        cible.ecrire(entete_mdat);
        const std::uint64_t copies = cible.copier_depuis(source, debut, octets_media, TAMPON);
        if (copies < octets_media) {
            // The file shrank while being read: keep the mdat size honest.
            std::string vrai;
            ajouter64(vrai, copies + 16);
            // The 64-bit size sits 8 bytes into the mdat header, itself just after ftyp. pwrite
            // leaves the file position alone, so the moov is still written after the media.
            if (::pwrite(cible.fd(), vrai.data(), 8, static_cast<off_t>(ftyp.size() + 8)) != 8)
                throw std::runtime_error("Erreur d'écriture dans " + temporaire.string());
        }
        // With the index after the media, its own length has no effect on the chunk positions it
        // holds.
        cible.ecrire(index.moov);
        cible.fermer();
        fs::rename(temporaire, sortie);
    } catch (...) {
        // The error code form does not throw, so a failed removal cannot hide the exception being
        // passed on.
        std::error_code ec;
        fs::remove(temporaire, ec);
        throw;
    }
}

}  // namespace vireline::ostravel::mp4atomes
