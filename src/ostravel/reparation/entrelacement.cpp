/*
 * Turns the healthy file's tables into what is needed to follow a damaged recording.
 * entrelacement() merges the chunks of the tracks by file position and records which track follows
 * which, with the sample counts and byte sizes of their chunks. AnalyseurPiste::pour() picks one
 * sample form per track from its codec and learns that form's parameters from the healthy samples.
 * lire(), commence() and force() then dispatch on the chosen form, so they need an object that
 * pour() returned.
 */
#include "ostravel/reparation/entrelacement.h"

#include <algorithm>
#include <tuple>

namespace vireline::ostravel::reparation {

namespace {

// Healthy frames the continuous reading of AAC must give back exactly before it is used.
constexpr std::size_t TRAMES_ETALON = 48;

}  // namespace

Entrelacement entrelacement(const std::vector<TablesPiste>& pistes) {
    Entrelacement e;
    const std::size_t n = pistes.size();
    e.suivantes.assign(n, {});
    // UINT32_MAX marks a track for which no chunk other than its last has been counted yet; the
    // loop after the tables are read replaces it.
    e.par_morceau_min.assign(n, UINT32_MAX);
    e.par_morceau_max.assign(n, 0);
    e.octets_morceau_max.assign(n, 0);
    std::vector<std::tuple<std::uint64_t, std::size_t, std::uint32_t>> morceaux;  // position, track, samples
    for (std::size_t t = 0; t < n; ++t) {
        const auto& p = pistes[t];
        // Sample sizes form one flat list per track, so rang runs on from chunk to chunk. The
        // bound on it covers chunk counts that promise more samples than the list holds.
        std::size_t rang = 0;
        for (std::size_t m = 0; m < p.positions_morceaux.size(); ++m) {
            const std::uint32_t k = p.echantillons_par_morceau[m];
            // An empty chunk would bring the minimum down to 0 and add a follower that holds no
            // data.
            if (k == 0) continue;
            std::uint64_t octets = 0;
            for (std::uint32_t i = 0; i < k && rang < p.tailles.size(); ++i) octets += p.tailles[rang++];
            e.octets_morceau_max[t] = std::max(e.octets_morceau_max[t], octets);
            morceaux.emplace_back(p.positions_morceaux[m], t, k);
            e.par_morceau_max[t] = std::max(e.par_morceau_max[t], k);
            // The last chunk of a track is cut short when the recording stops.
            if (m + 1 < p.positions_morceaux.size()) e.par_morceau_min[t] = std::min(e.par_morceau_min[t], k);
        }
    }
    // A track with a single chunk has no minimum yet and gets 1; a track with no samples in its
    // chunks gets 0. Where the bounds differ, 3 to 5 becomes 3 to 11, while a constant 4 stays 4.
    // Capping at UINT32_MAX / 4 before doubling keeps the result within 32 bits.
    for (std::size_t t = 0; t < n; ++t) {
        if (e.par_morceau_min[t] == UINT32_MAX) e.par_morceau_min[t] = std::min<std::uint32_t>(1, e.par_morceau_max[t]);
        // Chunks that vary in the healthy file (interleaving by time) vary more over a longer
        // recording: room is left, the next track's own start still ends them.
        if (e.par_morceau_min[t] < e.par_morceau_max[t])
            e.par_morceau_max[t] = std::min<std::uint32_t>(e.par_morceau_max[t], UINT32_MAX / 4) * 2 + 1;
    }
    // Position is the first tuple member, so this puts the chunks of all tracks in file order; the
    // neighbour pairs below depend on it.
    std::sort(morceaux.begin(), morceaux.end());
    if (!morceaux.empty()) e.premiere = std::get<1>(morceaux.front());
    // Chunks of tracks 0, 1, 0, 2 give track 0 the followers 1 and 2, track 1 the follower 0, and
    // track 2 none. A track may follow itself when two of its chunks are adjacent.
    for (std::size_t i = 1; i < morceaux.size(); ++i) {
        auto& s = e.suivantes[std::get<1>(morceaux[i - 1])];
        const std::size_t suivante = std::get<1>(morceaux[i]);
        if (std::find(s.begin(), s.end(), suivante) == s.end()) s.push_back(suivante);
    }
    return e;
}

// The codec is tested first, and the fixed-size form is the last resort. raison is written only
// when nothing is returned.
std::unique_ptr<AnalyseurPiste> AnalyseurPiste::pour(const TablesPiste& piste, const fondation::FichierBrut& saine,
                                                     std::string& raison) {
    auto a = std::unique_ptr<AnalyseurPiste>(new AnalyseurPiste());
    const std::string& codec = piste.piste.codec;
    // The search for the largest frame further down dereferences max_element on these sizes, which
    // needs a non-empty list.
    if (piste.tailles.empty()) {
        raison = "aucun échantillon dans le fichier de référence";
        return nullptr;
    }
    if (codec_nal(codec)) {
        a->forme_ = Forme::video;
        a->nal_ = format_nal_appris(piste, saine);
        return a;
    }
    // An mp4a track that declares a fixed sample size skips this branch and ends up with the
    // fixed-size form.
    if (codec == "mp4a" && piste.piste.taille_echantillon == 0) {
        const auto config = config_aac(piste.description);
        if (!config) {
            raison = "configuration AAC absente de la description";
            return nullptr;
        }
        // The most common duration in the healthy file: samples per frame (1024, or 2048 with SBR).
        std::uint32_t duree = piste.durees.empty() ? 0 : piste.durees.front();
        // With three or more durations the middle entry is taken, so an unusual first or last one
        // is not used; with one or two, the first is kept.
        if (piste.durees.size() > 2) duree = piste.durees[piste.durees.size() / 2];
        a->forme_ = Forme::aac;
        a->aac_ = std::make_unique<DecodeurAac>(*config, duree);
        // A run reads about the largest chunk of the healthy file, in case every frame is its largest.
        const auto& morceaux = piste.echantillons_par_morceau;
        const std::uint32_t par_morceau = morceaux.empty() ? 1 : *std::max_element(morceaux.begin(), morceaux.end());
        const std::uint32_t plus_grande = *std::max_element(piste.tailles.begin(), piste.tailles.end());
        // Widened before multiplying, so the product is not computed in 32 bits. 40 frames per
        // chunk and a largest frame of 700 bytes give 28,000, plus one maximal frame.
        a->aac_->borner_suite(static_cast<std::size_t>(par_morceau) * plus_grande + a->aac_->trame_max());
        LecteurFenetre lecteur(saine, saine.taille());
        a->aac_->etalonner(lecteur, premiers_echantillons(piste, TRAMES_ETALON));
        return a;
    }
    // When the samples are not clean runs of entries, control falls through to the fixed-size
    // attempt; mebx below gives up instead.
    if (codec == "gpmd") {
        if (auto f = format_gpmf(piste, saine)) {
            a->forme_ = Forme::gpmf;
            a->gpmf_ = std::move(*f);
            return a;
        }
    }
    if (codec == "mebx") {
        if (auto f = format_mebx(piste, saine)) {
            a->forme_ = Forme::mebx;
            a->mebx_ = std::move(*f);
            return a;
        }
        raison = "échantillons de plusieurs éléments, impossibles à délimiter";
        return nullptr;
    }
    if (auto f = format_fixe(piste, saine)) {
        a->forme_ = Forme::fixe;
        a->fixe_ = std::move(*f);
        return a;
    }
    raison = "échantillons de taille variable d'un format inconnu (" + codec + ")";
    return nullptr;
}

// rang matters only to the fixed form, whose first samples may have their own sizes, and suivant
// only to AAC.
Echantillon AnalyseurPiste::lire(LecteurFenetre& lecteur, std::uint64_t position, std::size_t rang,
                                 const DebutSuivant* suivant) {
    switch (forme_) {
        case Forme::video: return unite_acces(lecteur, position, nal_);
        case Forme::aac: return aac_->trame(lecteur, position, suivant);
        case Forme::gpmf: return echantillon_gpmf(lecteur, position, gpmf_);
        case Forme::mebx: return echantillon_mebx(lecteur, position, mebx_);
        case Forme::fixe: break;
    }
    return echantillon_fixe(lecteur, position, fixe_, rang);
}

bool AnalyseurPiste::commence(LecteurFenetre& lecteur, std::uint64_t position, std::size_t rang) {
    if (forme_ == Forme::aac) {
        if (aac_->commence(lecteur, position)) return true;
        // Too close to the end for a frame of maximal size, a failed check proves little, so the
        // position is accepted. min() makes the remainder 0 for a position past the end, which is
        // therefore accepted too.
        return lecteur.fin() - std::min(lecteur.fin(), position) < aac_->trame_max();
    }
    // A sample cut by the end of the data counts as a start, since only a verdict of non is
    // refused.
    return lire(lecteur, position, rang).verdict != Verdict::non;
}

int AnalyseurPiste::force() const {
    switch (forme_) {
        case Forme::video:
        case Forme::gpmf: return 3;
        case Forme::aac:
        case Forme::mebx: return 2;
        case Forme::fixe: break;
    }
    // A fixed form is worth 2 only if its samples shared leading bytes; otherwise nothing but the
    // size supports it.
    return fixe_.signature.empty() ? 1 : 2;
}

}  // namespace vireline::ostravel::reparation
