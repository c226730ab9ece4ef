/*
 * Rebuilds the index of a damaged recording by walking its data along the interleaving of a
 * healthy file. The healthy tables yield one analyser per track, the walk uses them to collect
 * sample sizes, and the index is built from both. Tables, analysers and walked tracks share one
 * numbering, which must stay aligned throughout. A secondary track that fails costs a note, while
 * a failing picture track ends the repair.
 */
#include "ostravel/reparation/reparation_generale.h"

#include <algorithm>

#include "ostravel/fondation/fichier_brut.h"

namespace vireline::ostravel::reparation {

namespace fs = std::filesystem;

namespace {

std::string nom_piste(const TablesPiste& t) {
    if (t.piste.sorte == "vide") return "vidéo (" + t.piste.codec + ")";
    if (t.piste.sorte == "soun") return "son (" + t.piste.codec + ")";
    if (t.piste.sorte == "tmcd") return "timecode";
    return "métadonnées (" + t.piste.codec + ")";
}

}  // namespace

// One unsuitable track is enough to answer true. H.264 with fixed-size sound samples and a
// timecode gives false; the same file with one metadata track gives true.
bool demande_chemin_general(const std::vector<Piste>& pistes) {
    bool video_h264 = false;
    for (const Piste& p : pistes) {
        if (p.codec == "avc1") video_h264 = true;
        if (p.sorte == "soun" && p.taille_echantillon == 0) return true;
        if (p.sorte != "vide" && p.sorte != "soun" && p.sorte != "tmcd") return true;
        if (p.sorte == "vide" && p.codec != "avc1") return true;
    }
    // Reached when no track was unsuitable by itself; a list without H.264, even an empty one,
    // still goes to the general repair.
    return !video_h264;
}

ReconstructionGenerale reconstruire(const fs::path& abime, const fs::path& reference, std::string_view saines) {
    ReconstructionGenerale r;
    r.tables = tables_pistes(saines);
    // The first H.264 or HEVC track becomes the picture track; a later one is treated like the
    // secondary tracks.
    auto video =
        std::find_if(r.tables.begin(), r.tables.end(), [](const TablesPiste& t) { return codec_nal(t.piste.codec); });
    if (video == r.tables.end())
        throw ReparationImpossible("le fichier de référence n'a pas de piste vidéo H.264 ni HEVC");
    r.piste_video = static_cast<std::size_t>(video - r.tables.begin());

    const fondation::FichierBrut saine = fondation::FichierBrut::lire(reference);
    std::vector<std::unique_ptr<AnalyseurPiste>> analyseurs;
    for (const TablesPiste& t : r.tables) {
        std::string raison;
        // A null analyser is kept in its place rather than skipped, because the loops below and
        // the walk find a track's analyser by its position in the tables.
        analyseurs.push_back(AnalyseurPiste::pour(t, saine, raison));
        if (!analyseurs.back()) r.notes.push_back("piste " + nom_piste(t) + " laissée de côté : " + raison);
    }
    if (!analyseurs[r.piste_video]) throw ReparationImpossible("la piste vidéo du fichier de référence est illisible");
    const Entrelacement e = entrelacement(r.tables);
    r.parcours = parcourir(abime, e, analyseurs);

    for (std::size_t t = 0; t < r.tables.size(); ++t) {
        const std::size_t n = r.parcours.pistes[t].tailles.size();
        r.pistes.push_back(PisteReparee{r.tables[t].piste.sorte, r.tables[t].piste.codec, n});
        // A track without an analyser already has its note from the loop above, so only those that
        // were searched for in vain are reported here.
        if (n == 0 && analyseurs[t])
            r.notes.push_back("piste " + nom_piste(r.tables[t]) + " : aucun échantillon retrouvé, laissée de côté");
        const PisteRetrouvee& p = r.parcours.pistes[t];
        if (p.morceaux_sautes > 0)
            r.notes.push_back("piste " + nom_piste(r.tables[t]) + " : " + std::to_string(p.morceaux_sautes) +
                              " morceaux (" + std::to_string(p.octets_sautes) + " octets) sautés sans être repris");
    }
    if (r.parcours.pistes[r.piste_video].tailles.empty())
        throw ReparationImpossible(
            "aucune image trouvée : les données ne suivent pas la disposition du fichier de "
            "référence");
    // Bytes between the point the walk reached and the end of the data. The subtraction is
    // unsigned and relies on atteint never passing fin. With fin at 1,000,000 and atteint at
    // 999,400, 600 bytes are reported, as a cut ending or as a lost layout depending on coupe.
    const std::uint64_t reste = r.parcours.fin - r.parcours.atteint;
    if (reste > 0) {
        if (r.parcours.coupe)
            r.notes.push_back("fin de l'enregistrement coupée : " + std::to_string(reste) +
                              " octets d'échantillons incomplets laissés de côté");
        else
            r.notes.push_back("les données après l'octet " + std::to_string(r.parcours.atteint) +
                              " ne suivent plus la disposition du fichier de référence : " + std::to_string(reste) +
                              " octets laissés de côté");
    }
    // Built last, once at least one frame is certain; the notes are passed along so that this step
    // can add its own.
    r.index = index_complet(saines, r.tables, r.parcours, &r.notes);
    return r;
}

}  // namespace vireline::ostravel::reparation
