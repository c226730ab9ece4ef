/*
 * Builds the ftyp and moov of a rebuilt file from the healthy file's index and the samples the
 * walk found. Durations come first, for ordinary tracks and then for the single-sample ones that
 * must span them; each trak kept then gets new sample tables, an adapted edit list and new header
 * durations, and mvhd is set last. Tracks are matched by rank: the nth trak of the moov, tables[n]
 * and parcours.pistes[n] must be the same track. The tree is changed by moving its nodes, then
 * serialised.
 */
#include "ostravel/reparation/index_complet.h"

#include <algorithm>
#include <limits>

#include "ostravel/reparation/liste_montage.h"

namespace vireline::ostravel::reparation {

namespace {

// Tables a rebuilt track drops: they describe samples one by one in ways the walk cannot know.
constexpr const char* TABLES_RETIREES[] = {"stco", "ctts", "cslg", "sdtp", "stps", "sbgp", "sgpd",
                                           "stz2", "stsh", "subs", "saiz", "saio", "stdp", "padb"};

// Run-length form for stts, as (count, duration) pairs in sample order: 100, 100, 100, 60 becomes
// (3, 100), (1, 60).
std::vector<std::pair<std::uint32_t, std::uint32_t>> suites(const std::vector<std::uint32_t>& durees) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> s;
    for (std::uint32_t d : durees) {
        if (!s.empty() && s.back().second == d) ++s.back().first;
        else s.emplace_back(1, d);
    }
    return s;
}

// The most common of a track's sample durations: that of the samples found past the healthy
// file's own (its last sample is often shortened to the recording's end).
std::uint32_t duree_courante(const std::vector<std::uint32_t>& durees) {
    std::vector<std::uint32_t> triees = durees;
    std::sort(triees.begin(), triees.end());
    std::uint32_t meilleure = triees.empty() ? 0 : triees.front();
    std::size_t meilleur_compte = 0;
    for (std::size_t i = 0; i < triees.size();) {
        std::size_t j = i;
        while (j < triees.size() && triees[j] == triees[i]) ++j;
        // Strictly greater, so on a tie the shortest duration wins; an empty list gives 0.
        if (j - i > meilleur_compte) {
            meilleur_compte = j - i;
            meilleure = triees[i];
        }
        i = j;
    }
    return meilleure;
}

// A track of a single sample that lasts the whole recording (timecode, still metadata).
bool piste_continue(const TablesPiste& t) { return t.tailles.size() == 1; }

}  // namespace

IndexReconstruit index_complet(std::string_view saines, const std::vector<TablesPiste>& tables,
                               const Parcours& parcours, std::vector<std::string>* notes) {
    IndexReconstruit index;
    index.ftyp = ftyp_de(saines);
    index.debut = parcours.debut;
    index.octets_media = parcours.fin - parcours.debut;
    // Added to a position in the damaged file, this gives the position in the rebuilt one, where
    // the media follows the ftyp and a 16-byte mdat header. With a 20-byte ftyp and data starting
    // at 4096, the shift is -4060 and a chunk at 4096 lands at 36.
    const std::int64_t decalage =
        static_cast<std::int64_t>(index.ftyp.size()) + 16 - static_cast<std::int64_t>(parcours.debut);

    auto moov_atome = moov_de(saines);
    if (!moov_atome) throw AtomesInvalides("le fichier de référence n'a pas d'index (atome moov) lisible");
    Noeud moov{"moov", true, arbre(saines, moov_atome->debut_charge(), moov_atome->offset + moov_atome->taille), {}};
    const double echelle_mvhd = echelle_film(moov);

    // Durations: the healthy file's, sample by sample, then its most common one (its own last
    // sample is cut short where that recording stopped; the samples found here are whole).
    std::vector<std::vector<std::uint32_t>> durees(tables.size());
    double duree_film_s = 0;
    for (std::size_t t = 0; t < tables.size() && t < parcours.pistes.size(); ++t) {
        const auto& ref = tables[t].durees;
        const std::size_t n = parcours.pistes[t].tailles.size();
        if (n == 0 || ref.empty() || piste_continue(tables[t])) continue;
        durees[t].resize(n);
        const std::uint32_t courante = duree_courante(ref);
        // The healthy file's last duration is never copied by rank: with 100, 100, 60 and five
        // samples found, the result is 100 five times.
        for (std::size_t i = 0; i < n; ++i) durees[t][i] = i + 1 < ref.size() ? ref[i] : courante;
        double somme = 0;
        for (std::uint32_t d : durees[t]) somme += d;
        duree_film_s = std::max(duree_film_s, somme / std::max<std::uint32_t>(1, tables[t].piste.echelle));
    }
    // Second pass because these tracks take the longest duration of the first one, converted to
    // their own scale and capped at what a 32-bit stts entry holds.
    for (std::size_t t = 0; t < tables.size() && t < parcours.pistes.size(); ++t) {
        if (parcours.pistes[t].tailles.empty() || !piste_continue(tables[t])) continue;
        const double d = duree_film_s * tables[t].piste.echelle;
        durees[t].assign(1, static_cast<std::uint32_t>(std::min(d, 4'294'967'295.0)));
    }

    std::vector<Noeud> enfants;
    std::size_t n_trak = 0;
    double duree_film = duree_film_s * echelle_mvhd;  // the longest track as shown
    for (Noeud& e : moov.enfants) {
        if (e.nom == "mvhd") {
            enfants.push_back(std::move(e));  // its duration is set once every track is known
            continue;
        }
        if (e.nom != "trak") {
            enfants.push_back(std::move(e));
            continue;
        }
        // Counted before any skip, so that a track left out does not shift the rank of those after
        // it.
        const std::size_t t = n_trak++;
        if (t >= tables.size() || t >= parcours.pistes.size() || parcours.pistes[t].tailles.empty()) continue;
        const TablesPiste& ref = tables[t];
        const PisteRetrouvee& trouvee = parcours.pistes[t];
        if (trouvee.tailles.size() > std::numeric_limits<std::uint32_t>::max())
            throw AtomesInvalides("trop d'échantillons pour un seul index");
        std::vector<std::uint64_t> positions;
        positions.reserve(trouvee.morceaux.size());
        for (std::uint64_t p : trouvee.morceaux)
            positions.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(p) + decalage));
        // stsz can hold one size for the whole track, but only if every sample found has the
        // healthy file's constant size; otherwise the sizes are listed one by one.
        const bool meme_taille = ref.piste.taille_echantillon != 0 &&
                                 std::all_of(trouvee.tailles.begin(), trouvee.tailles.end(),
                                             [&](std::uint32_t v) { return v == ref.piste.taille_echantillon; });
        Tables nouvelles = {{"stts", table_stts(suites(durees[t]))},
                            {"stsz", table_stsz(meme_taille ? ref.piste.taille_echantillon : 0, trouvee.tailles,
                                                trouvee.tailles.size())},
                            {"stsc", table_stsc(trouvee.par_morceau)},
                            {"co64", table_co64(positions)}};
        // Without an stss, players take every sample for a key frame. The table is therefore
        // written when the healthy track had one, with sample 1 if the walk found no key, and left
        // out when it had none.
        if (ref.table_cles)
            nouvelles.emplace_back("stss",
                                   table_stss(trouvee.cles.empty() ? std::vector<std::uint32_t>{1} : trouvee.cles));
        else nouvelles.emplace_back("stss", std::nullopt);
        for (const char* nom : TABLES_RETIREES) nouvelles.emplace_back(nom, std::nullopt);

        std::uint64_t somme = 0;
        for (std::uint32_t d : durees[t]) somme += d;
        // Media units to movie units: 900000 at 90000 per second is 10 s, or 6000 in a movie scale
        // of 600.
        double duree_piste = static_cast<double>(somme) / std::max<std::uint32_t>(1, ref.piste.echelle) * echelle_mvhd;
        // The healthy track's edit list, carried where it has a form that still applies.
        std::optional<ListeAdaptee> montage;
        if (Noeud* edts = enfant(e, "edts"))
            if (Noeud* elst = enfant(*edts, "elst")) {
                montage =
                    elst_adaptee(elst->contenu, somme, ref.piste.echelle, static_cast<std::uint32_t>(echelle_mvhd));
                if (montage) {
                    // elst points into e, so this edits the node that is moved to gardes below;
                    // the shown length now follows the list, empty edits included.
                    elst->contenu = montage->elst;
                    duree_piste = static_cast<double>(montage->duree_film);
                } else if (notes) {
                    notes->push_back("liste de montage de la piste " + std::to_string(t + 1) + " (" + ref.piste.codec +
                                     ") non reprise : la piste est lue depuis son premier échantillon");
                }
            }
        duree_film = std::max(duree_film, duree_piste);
        std::vector<Noeud> gardes;
        for (Noeud& c : e.enfants) {
            // A list that could not be adapted goes with its edts, since its old durations
            // describe the healthy recording.
            if (c.nom == "edts" && !montage) continue;
            // tkhd counts in the movie's time scale, mdhd in the track's own.
            if (c.nom == "tkhd") c.contenu = detail::avec_duree("tkhd", std::move(c.contenu), duree_piste);
            if (c.nom == "mdia") {
                for (Noeud& m : c.enfants) {
                    if (m.nom == "mdhd")
                        m.contenu = detail::avec_duree("mdhd", std::move(m.contenu), static_cast<double>(somme));
                    if (m.nom == "minf")
                        if (Noeud* stbl = enfant(m, "stbl")) remplacer_tables(*stbl, nouvelles);
                }
            }
            gardes.push_back(std::move(c));
        }
        e.enfants = std::move(gardes);
        enfants.push_back(std::move(e));
    }
    for (Noeud& e : enfants)
        if (e.nom == "mvhd") e.contenu = detail::avec_duree("mvhd", std::move(e.contenu), duree_film);
    moov.enfants = std::move(enfants);
    serialiser(moov, index.moov);
    return index;
}

}  // namespace vireline::ostravel::reparation
