/*
 * Repairs one interrupted recording with the help of a healthy one, or a whole folder of them. A
 * single repair checks its paths, reads the healthy file's index once, and lets the tracks found
 * there choose between two routes: frame search followed by a re-encode, or a track by track
 * rebuild written directly. Both routes write under temporary names and place the output at the
 * end. The folder pass turns each repair's exception into a recorded reason, and the JSON form
 * shows either the result or that reason.
 */
#include "ostravel/reparation/reparer_mov.h"

#include <algorithm>
#include <system_error>

#include "ostravel/reparation/placement.h"

namespace vireline::ostravel::reparation {

namespace fs = std::filesystem;

namespace {

// Errors of the healthy file name it: the user must know which file is at fault.
template <typename F>
auto avec_reference(const fs::path& reference, F&& f) {
    try {
        // Only AtomesInvalides is translated; other exceptions pass through unchanged.
        return f();
    } catch (const AtomesInvalides& e) {
        throw ReparationImpossible(std::string(e.what()) + " (" + reference.filename().string() + ")");
    }
}

// Each step feeds the next: the layout guides the frame search, the frames' ends locate the sound
// blocks, and both fill the index. The file written from it is only the input of the re-encode.
Resultat reparer_pro(const fs::path& abime, const fs::path& reference, const std::string& saines,
                     const fs::path& sortie) {
    Disposition d;
    double ips = 25.0;
    avec_reference(reference, [&] {
        d = disposition(saines);
        ips = cadence(saines);
        return 0;
    });
    std::vector<Morceau> trouvees = images(abime, d);
    const std::size_t n = d.images_par_paquet;
    // Keeps whole packets, since a packet's sound is located from the end of its last frame: with
    // 12 frames per packet, 250 found become 240. A recording shorter than one packet keeps its
    // frames and gets no sound block. The division is sound because disposition refuses a packet
    // of 0 frames.
    if (trouvees.size() >= n) trouvees.resize(trouvees.size() / n * n);
    const auto blocs = blocs_son(trouvees, d, fs::file_size(abime));
    const IndexReconstruit index =
        avec_reference(reference, [&] { return construire_index(abime, saines, trouvees, blocs); });

    // The index-only file lives under a hidden name for the re-encode alone, and goes whatever
    // happens: a failed repair leaves nothing but the untouched recording.
    TemporaireSurveille fichier_index(sortie.parent_path() / ("." + sortie.stem().string() + "_index.MOV"));
    ecrire_fichier_reconstruit(abime, fichier_index.chemin(), index);
    // The count after trimming is imposed on the re-encode, so picture and sound blocks cover the
    // same packets.
    const Lisible lisible = rendre_lisible(fichier_index.chemin(), sortie, static_cast<std::int64_t>(trouvees.size()));
    Resultat r;
    r.images = lisible.images;
    r.secondes = ips > 0 ? static_cast<double>(lisible.images) / ips : 0.0;
    r.abimees = lisible.abimees;
    // A track whose list is empty, or holds only blocks of 0 bytes, is not counted.
    r.pistes_son = static_cast<int>(std::count_if(blocs.begin(), blocs.end(), [](const auto& b) {
        return std::any_of(b.begin(), b.end(), [](const Morceau& m) { return m.taille > 0; });
    }));
    r.sortie = lisible.sortie;
    return r;
}

// Nothing is decoded on this route, so abimees keeps its default of 0.
Resultat reparer_general(const fs::path& abime, const fs::path& reference, const std::string& saines,
                         const fs::path& sortie) {
    const ReconstructionGenerale g = avec_reference(reference, [&] { return reconstruire(abime, reference, saines); });
    TemporaireSurveille temporaire(temporaire_pour(sortie));
    ecrire_fichier_reconstruit(abime, temporaire.chemin(), g.index);
    placer_sans_ecraser(temporaire.chemin(), sortie);
    temporaire.garder();

    Resultat r;
    const TablesPiste& video = g.tables[g.piste_video];
    const auto& tailles = g.parcours.pistes[g.piste_video].tailles;
    r.images = static_cast<std::int64_t>(tailles.size());
    double somme = 0;
    // Durations come from the healthy file, sample by sample; past the end of its list the last
    // one repeats. With 100 entries of 1001, a scale of 30000 and 300 frames found, the sum is
    // 300300, or 10.01 seconds. The floor of 1 on the scale avoids a division by zero.
    for (std::size_t i = 0; i < tailles.size(); ++i)
        somme += i < video.durees.size() ? video.durees[i] : (video.durees.empty() ? 0 : video.durees.back());
    r.secondes = somme / std::max<std::uint32_t>(1, video.piste.echelle);
    for (const PisteReparee& p : g.pistes)
        if (p.sorte == "soun" && p.echantillons > 0) ++r.pistes_son;
    r.sortie = sortie;
    r.pistes = g.pistes;
    r.notes = g.notes;
    return r;
}

}  // namespace

Resultat reparer(const fs::path& abime, const fs::path& reference, std::optional<fs::path> sortie_voulue) {
    const fs::path sortie = sortie_voulue.value_or(sortie_par_defaut(abime));
    std::error_code ec;
    if (!fs::is_regular_file(abime, ec)) throw ReparationImpossible(abime.string() + " n'est pas un fichier lisible");
    // Refused before any long work starts; the placement at the end checks again, in case the name
    // was taken meanwhile.
    if (fs::exists(sortie, ec))
        throw ReparationImpossible(sortie.filename().string() + " existe déjà : supprime-le pour réparer à nouveau");
    const std::string saines = avec_reference(reference, [&] { return index_reference(reference); });
    const std::vector<Piste> lues = avec_reference(reference, [&] { return pistes(saines); });
    if (demande_chemin_general(lues)) return reparer_general(abime, reference, saines, sortie);
    return reparer_pro(abime, reference, saines, sortie);
}

nlohmann::json en_json(const ResultatFichier& r) {
    nlohmann::json j = {{"fichier", r.fichier.string()}, {"ok", r.ok}};
    // A record marked ok but without a result falls into the other branch, so the optional is
    // never read empty.
    if (r.ok && r.resultat) {
        j["images"] = r.resultat->images;
        j["secondes"] = r.resultat->secondes;
        j["abimees"] = r.resultat->abimees;
        j["pistes_son"] = r.resultat->pistes_son;
        j["sortie"] = r.resultat->sortie.string();
        if (!r.resultat->notes.empty()) j["notes"] = r.resultat->notes;
    } else {
        j["raison"] = r.raison;
    }
    return j;
}

std::vector<ResultatFichier> reparer_dossier(const fs::path& racine, const ProgressionReparation& progression,
                                             const std::optional<fs::path>& reference) {
    // The list is fixed before the first repair, so files written along the way do not join it.
    const std::vector<fs::path> fichiers = a_reparer(racine);
    std::vector<ResultatFichier> resultats;
    for (std::size_t k = 0; k < fichiers.size(); ++k) {
        const fs::path& abime = fichiers[k];
        // The default callback is empty, and calling an empty std::function would throw.
        if (progression) progression(k, fichiers.size(), abime.filename().string());
        ResultatFichier r;
        r.fichier = abime;
        // A reference given by the caller wins for every file; otherwise one is looked up for each
        // recording, and finding none is a recorded failure, not an exception.
        const std::optional<fs::path> modele = reference ? reference : reference_pour(abime, racine);
        if (!modele) {
            r.raison = "aucun MOV sain de la même caméra à côté";
        } else {
            try {
                // ok is set after the result is stored, so a repair that throws leaves it false
                // and the loop moves on to the next file.
                r.resultat = reparer(abime, *modele);
                r.ok = true;
            } catch (const std::exception& e) {
                r.raison = e.what();
            }
        }
        resultats.push_back(std::move(r));
    }
    return resultats;
}

}  // namespace vireline::ostravel::reparation
