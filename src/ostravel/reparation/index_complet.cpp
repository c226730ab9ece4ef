#include "ostravel/reparation/index_complet.h"

#include <algorithm>
#include <limits>

namespace vireline::ostravel::reparation {

namespace {

// Tables a rebuilt track drops: they describe samples one by one in ways the walk cannot know.
constexpr const char* TABLES_RETIREES[] = {"stco", "ctts", "cslg", "sdtp", "stps", "sbgp", "sgpd",
                                           "stz2", "stsh", "subs", "saiz", "saio", "stdp", "padb"};

std::vector<std::pair<std::uint32_t, std::uint32_t>> suites(const std::vector<std::uint32_t>& durees) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> s;
    for (std::uint32_t d : durees) {
        if (!s.empty() && s.back().second == d)
            ++s.back().first;
        else
            s.emplace_back(1, d);
    }
    return s;
}

// A track of a single sample that lasts the whole recording (timecode, still metadata).
bool piste_continue(const TablesPiste& t) { return t.tailles.size() == 1; }

}  // namespace

IndexReconstruit index_complet(std::string_view saines, const std::vector<TablesPiste>& tables,
                               const Parcours& parcours) {
    IndexReconstruit index;
    index.ftyp = ftyp_de(saines);
    index.debut = parcours.debut;
    index.octets_media = parcours.fin - parcours.debut;
    const std::int64_t decalage =
        static_cast<std::int64_t>(index.ftyp.size()) + 16 - static_cast<std::int64_t>(parcours.debut);

    auto moov_atome = moov_de(saines);
    if (!moov_atome) throw AtomesInvalides("le fichier de référence n'a pas d'index (atome moov) lisible");
    Noeud moov{"moov", true, arbre(saines, moov_atome->debut_charge(), moov_atome->offset + moov_atome->taille), {}};
    const double echelle_mvhd = echelle_film(moov);

    // Durations: the healthy file's, sample by sample, its last one beyond.
    std::vector<std::vector<std::uint32_t>> durees(tables.size());
    double duree_film_s = 0;
    for (std::size_t t = 0; t < tables.size() && t < parcours.pistes.size(); ++t) {
        const auto& ref = tables[t].durees;
        const std::size_t n = parcours.pistes[t].tailles.size();
        if (n == 0 || ref.empty() || piste_continue(tables[t])) continue;
        durees[t].resize(n);
        for (std::size_t i = 0; i < n; ++i) durees[t][i] = i < ref.size() ? ref[i] : ref.back();
        double somme = 0;
        for (std::uint32_t d : durees[t]) somme += d;
        duree_film_s = std::max(duree_film_s, somme / std::max<std::uint32_t>(1, tables[t].piste.echelle));
    }
    for (std::size_t t = 0; t < tables.size() && t < parcours.pistes.size(); ++t) {
        if (parcours.pistes[t].tailles.empty() || !piste_continue(tables[t])) continue;
        const double d = duree_film_s * tables[t].piste.echelle;
        durees[t].assign(1, static_cast<std::uint32_t>(std::min(d, 4'294'967'295.0)));
    }

    std::vector<Noeud> enfants;
    std::size_t n_trak = 0;
    for (Noeud& e : moov.enfants) {
        if (e.nom == "mvhd") {
            e.contenu = detail::avec_duree("mvhd", std::move(e.contenu), duree_film_s * echelle_mvhd);
            enfants.push_back(std::move(e));
            continue;
        }
        if (e.nom != "trak") {
            enfants.push_back(std::move(e));
            continue;
        }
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
        const bool meme_taille = ref.piste.taille_echantillon != 0 &&
                                 std::all_of(trouvee.tailles.begin(), trouvee.tailles.end(),
                                             [&](std::uint32_t v) { return v == ref.piste.taille_echantillon; });
        Tables nouvelles = {{"stts", table_stts(suites(durees[t]))},
                            {"stsz", table_stsz(meme_taille ? ref.piste.taille_echantillon : 0, trouvee.tailles,
                                                trouvee.tailles.size())},
                            {"stsc", table_stsc(trouvee.par_morceau)},
                            {"co64", table_co64(positions)}};
        if (ref.table_cles)
            nouvelles.emplace_back("stss", table_stss(trouvee.cles.empty() ? std::vector<std::uint32_t>{1} : trouvee.cles));
        else
            nouvelles.emplace_back("stss", std::nullopt);
        for (const char* nom : TABLES_RETIREES) nouvelles.emplace_back(nom, std::nullopt);

        double somme = 0;
        for (std::uint32_t d : durees[t]) somme += d;
        const double secondes = somme / std::max<std::uint32_t>(1, ref.piste.echelle);
        std::vector<Noeud> gardes;
        for (Noeud& c : e.enfants) {
            if (c.nom == "edts") continue;
            if (c.nom == "tkhd") c.contenu = detail::avec_duree("tkhd", std::move(c.contenu), secondes * echelle_mvhd);
            if (c.nom == "mdia") {
                for (Noeud& m : c.enfants) {
                    if (m.nom == "mdhd") m.contenu = detail::avec_duree("mdhd", std::move(m.contenu), somme);
                    if (m.nom == "minf")
                        if (Noeud* stbl = enfant(m, "stbl")) remplacer_tables(*stbl, nouvelles);
                }
            }
            gardes.push_back(std::move(c));
        }
        e.enfants = std::move(gardes);
        enfants.push_back(std::move(e));
    }
    moov.enfants = std::move(enfants);
    serialiser(moov, index.moov);
    return index;
}

}  // namespace vireline::ostravel::reparation
