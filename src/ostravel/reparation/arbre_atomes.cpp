/*
 * Parses a range of MP4 atoms into a tree of owned nodes, lets callers swap sample tables or set
 * header durations, and writes the tree back to bytes. No node stores a size: each one is worked
 * out from the payload while writing, so edits need no bookkeeping. The table builders return bare
 * payloads, without the atom's size and name, ready to be placed in a node. All integers are
 * big-endian, and bad structure is reported by throwing AtomesInvalides.
 */
#include "ostravel/reparation/arbre_atomes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostravel/fondation/octets_be.h"
#include "ostravel/reparation/atomes.h"

namespace vireline::ostravel::reparation {

namespace {

std::uint64_t arrondi_pair(double v, std::uint64_t plafond) {
    // Written as a negation so that NaN gives 0 too, like zero and negative values.
    if (!(v > 0)) return 0;
    const double r = std::nearbyint(v);  // default rounding: halves to the even neighbour
    // Tested before the cast, since converting a double beyond the integer's range is undefined.
    // Below the cap, 2.5 gives 2 and 3.5 gives 4.
    if (r >= static_cast<double>(plafond)) return plafond;
    return static_cast<std::uint64_t>(r);
}

std::string entete_table(std::uint64_t nombre) {
    std::string t;
    fondation::ajouter_be32(t, 0);
    fondation::ajouter_be32(t, static_cast<std::uint32_t>(nombre));
    return t;
}

}  // namespace

std::vector<Noeud> arbre(std::string_view data, std::uint64_t debut, std::uint64_t fin, int profondeur) {
    // Bounds the recursion, so deeply nested atoms raise an error instead of exhausting the stack.
    if (profondeur > PROFONDEUR_MAX) throw AtomesInvalides("atomes imbriqués trop profondément : fichier abîmé");
    std::vector<Noeud> noeuds;
    for (Atome& a : atomes(data, debut, fin)) {
        // Compares with the room left rather than adding offset and size, a sum that could wrap
        // around with a huge 64-bit size.
        if (a.taille > fin - a.offset)
            throw AtomesInvalides("l'atome « " + a.nom + " » dépasse la fin de l'index du fichier de référence");
        Noeud n;
        n.nom = a.nom;
        n.conteneur = est_conteneur(a.nom);
        // Children are confined to their parent's own range, so one that overruns its parent is
        // refused even when the data goes on.
        if (n.conteneur) n.enfants = arbre(data, a.debut_charge(), a.offset + a.taille, profondeur + 1);
        else n.contenu.assign(data.substr(a.debut_charge(), a.taille - a.entete));
        noeuds.push_back(std::move(n));
    }
    return noeuds;
}

void serialiser(const Noeud& n, std::string& sortie) {
    std::string charge;
    if (n.conteneur)
        for (const Noeud& e : n.enfants) serialiser(e, charge);
    const std::string& corps = n.conteneur ? charge : n.contenu;
    // The 8 header bytes count in the 32-bit size, so the payload may be at most 4,294,967,287
    // bytes.
    if (corps.size() > std::numeric_limits<std::uint32_t>::max() - 8)
        throw AtomesInvalides("l'atome « " + n.nom + " » reconstruit dépasse 4 Gio");
    fondation::ajouter_be32(sortie, static_cast<std::uint32_t>(corps.size() + 8));
    sortie += n.nom;
    sortie += corps;
}

// The pointer aims into parent.enfants and stops being valid once that vector is changed or
// replaced.
Noeud* enfant(Noeud& parent, std::string_view nom) {
    for (Noeud& e : parent.enfants)
        if (e.nom == nom) return &e;
    return nullptr;
}

// Rebuilds the child list, keeping the order of the atoms that stay. With children stsd, stts,
// stco and tables giving stts and co64 a value and stco none, the result is stsd, new stts, co64.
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
    // Only these five names can be added; a table with another name takes effect only if the stbl
    // already has that atom.
    for (const char* nom : {"stts", "stsz", "stsc", "co64", "stss"}) {
        auto it = std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t.first == nom; });
        if (it == tables.end() || !it->second) continue;
        if (std::find(places.begin(), places.end(), nom) != places.end()) continue;
        gardes.push_back(Noeud{nom, false, {}, *it->second});
    }
    stbl.enfants = std::move(gardes);
}

std::uint32_t echelle_film(const Noeud& moov) {
    for (const Noeud& e : moov.enfants) {
        if (e.nom != "mvhd") continue;
        const std::string& p = e.contenu;
        // The time scale follows version and flags (4 bytes) and two dates, of 4 bytes each in
        // version 0 and 8 in version 1: 4 + 8 = 12 or 4 + 16 = 20.
        const std::size_t pos = (!p.empty() && static_cast<unsigned char>(p[0]) == 1) ? 20 : 12;
        if (p.size() >= pos + 4) return fondation::lire_be32(p, pos);
        return 600;
    }
    return 600;
}

std::string table_stts(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& suites) {
    std::string t = entete_table(suites.size());
    for (auto [nombre, duree] : suites) {
        fondation::ajouter_be32(t, nombre);
        fondation::ajouter_be32(t, duree);
    }
    return t;
}

std::string table_stts(std::uint64_t nombre, std::uint32_t duree) {
    return table_stts({{static_cast<std::uint32_t>(nombre), duree}});
}

std::string table_stsz(std::uint32_t commune, const std::vector<std::uint32_t>& tailles, std::uint64_t nombre) {
    std::string t;
    t.reserve(12 + 4 * tailles.size());
    fondation::ajouter_be32(t, 0);
    fondation::ajouter_be32(t, commune);
    fondation::ajouter_be32(t, static_cast<std::uint32_t>(nombre));
    // A non-zero common size stands for all the samples, so no list follows; `nombre` is written
    // either way.
    if (commune == 0)
        for (std::uint32_t v : tailles) fondation::ajouter_be32(t, v);
    return t;
}

std::string table_stsc(const std::vector<std::uint32_t>& par_morceau) {
    std::string corps;
    std::uint32_t entrees = 0;
    for (std::size_t i = 0; i < par_morceau.size(); ++i) {
        // An entry holds until the next one, so only changes are written. Chunks of 4, 4, 4, 2
        // samples give two entries: from chunk 1, 4 samples; from chunk 4, 2 samples. Chunk
        // numbers start at 1.
        if (i > 0 && par_morceau[i] == par_morceau[i - 1]) continue;
        fondation::ajouter_be32(corps, static_cast<std::uint32_t>(i + 1));
        fondation::ajouter_be32(corps, par_morceau[i]);
        fondation::ajouter_be32(corps, 1);
        ++entrees;
    }
    // The count goes in front but is known only after the runs are merged, hence the separate
    // body.
    return entete_table(entrees) + corps;
}

std::string table_stsc(std::uint32_t par_morceau) { return table_stsc(std::vector<std::uint32_t>{par_morceau}); }

std::string table_co64(const std::vector<std::uint64_t>& positions) {
    std::string t = entete_table(positions.size());
    t.reserve(8 + positions.size() * 8);
    for (std::uint64_t p : positions) fondation::ajouter_be64(t, p);
    return t;
}

std::string table_stss(const std::vector<std::uint32_t>& numeros) {
    std::string t = entete_table(numeros.size());
    for (std::uint32_t c : numeros) fondation::ajouter_be32(t, c);
    return t;
}

namespace detail {

std::string avec_duree(std::string_view nom, std::string payload, double duree) {
    if (payload.empty()) throw AtomesInvalides("atome « " + std::string(nom) + " » vide dans le fichier de référence");
    const bool v1 = static_cast<unsigned char>(payload[0]) == 1;
    // Skips version and flags, the two dates, then the time scale (4 bytes) or, in a track header,
    // the track number and a reserved field (8). That gives 16 or 24 for mvhd and mdhd, 20 or 28
    // for tkhd, in versions 0 and 1.
    std::size_t pos = 4 + (v1 ? 16 : 8) + (nom == "tkhd" ? 8 : 4);
    const std::size_t largeur = v1 ? 8 : 4;
    if (payload.size() < pos + largeur)
        throw AtomesInvalides("atome « " + std::string(nom) + " » trop court dans le fichier de référence");
    // Half the 64-bit range keeps the value valid for readers that treat it as signed.
    if (v1) fondation::poser_be64(payload, pos, arrondi_pair(duree, std::numeric_limits<std::uint64_t>::max() / 2));
    else fondation::poser_be32(payload, pos, static_cast<std::uint32_t>(arrondi_pair(duree, 4'294'967'295ULL)));
    return payload;
}

}  // namespace detail

}  // namespace vireline::ostravel::reparation
