#include "derush/analyse_clip.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "derush/affiche.h"
#include "derush/contenu_ligne.h"
#include "ostravel/beat/media_info.h"
#include "ostravel/beat/shot_quality.h"
#include "ostravel/contenu/contenu_flux.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/vision/moteur.h"

namespace vireline::derush {

namespace beat = ostravel::beat;
namespace contenu = ostravel::contenu;

namespace {

struct Notation {
    beat::ShotScore score;
    std::optional<contenu::ImagesSaisies> images;  // nothing: the reading grabs its frames itself
};

// The stream timing of the clip, or nothing when the probe fails (no video, unreadable file).
std::optional<contenu::TempsFlux> temps_du_clip(const std::string& path) {
    try {
        return contenu::temps_flux(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The scoring with the frames of the content reading taken from the same decode. Whenever that
// way cannot be trusted (the combined run failing, frames that do not pair up), the clip is
// scored and read exactly as it would be separately.
Notation noter_et_saisir(const std::string& path, const contenu::TempsFlux& temps, const contenu::PlageImages& plage,
                         const ostravel::fondation::config::BeatSettings& settings) {
    const std::vector<double> instants = contenu::instants_de_lecture(plage);
    std::vector<std::int64_t> seuils;
    for (double t : instants) seuils.push_back(contenu::premier_pts(t, temps));
    std::vector<std::string> command = {ostravel::fondation::find_tool("ffmpeg")};
    auto args =
        beat::scoring_arguments_with_branch(path, settings, contenu::branche_images(seuils), contenu::sortie_images());
    command.insert(command.end(), args.begin(), args.end());
    const ostravel::fondation::RunResult r = ostravel::fondation::run(command);
    // A failed run, or one too short for the rate filter to keep a frame: scored on its own.
    if (r.returncode != 0 || beat::parse_measurements(r.stderr_text).blur.empty()) {
        return {beat::analyze_clip(path, settings), std::nullopt};
    }
    Notation n{beat::score_from_run(path, r.returncode, r.stderr_text, settings), std::nullopt};
    try {
        n.images = contenu::associer(instants, temps, r.stdout_text, r.stderr_text);
    } catch (const std::exception&) {
        // frames grabbed one by one instead
    }
    return n;
}

}  // namespace

LigneAnalyse analyser_clip(const std::string& path, Saisie saisie, Affiche affiche) {
    LigneAnalyse row;
    row.path = path;
    const ostravel::fondation::config::BeatSettings settings;
    std::shared_ptr<ostravel::vision::LecteurImages> lecteur;
    std::string sans_lecteur;  // why no image is read here (a failed model download, …)
    try {
        lecteur = ostravel::vision::lecteur_requis();
    } catch (const std::exception& e) {
        sans_lecteur = premiere_ligne(e.what());
    }
    std::optional<contenu::ImagesSaisies> images;
    // Both ways read the frames at the same instants, spread over the pictures' own span.
    contenu::PlageImages plage;
    try {
        std::error_code ec;
        if (std::filesystem::file_size(path, ec) == 0 && !ec) throw std::runtime_error("Fichier vide (0 octet).");
        row.duration = beat::probe_duration(path);
        plage = {0.0, row.duration};
        std::optional<contenu::TempsFlux> temps;
        if (lecteur) temps = temps_du_clip(path);
        if (temps) plage = contenu::plage_images(*temps, row.duration);
        beat::ShotScore score;
        if (temps && saisie == Saisie::une_passe) {
            Notation n = noter_et_saisir(path, *temps, plage, settings);
            score = n.score;
            images = std::move(n.images);
            if (images && affiche == Affiche::gardee) affiche_depuis_images(path, plage, *images);
        } else if (affiche == Affiche::gardee) {
            score = noter_avec_affiche(path, row.duration, settings);
        } else {
            score = beat::analyze_clip(path, settings);
        }
        row.sharpness = score.sharpness;
        row.motion = score.motion;
        row.brightness = score.brightness;
        row.composite = score.composite;
        row.category = beat::classify_clip(score, settings);
        if (!score.unusable_reason.empty()) row.motif_rejet = score.unusable_reason;
    } catch (const std::exception& e) {
        row.sharpness = row.motion = row.brightness = row.composite = 0.0;
        row.category = beat::BIN_ERROR;
        row.error = motif_echec(e.what());
        return row;
    }
    if (lecteur) {
        lire_contenu(row, *lecteur, plage, images ? &*images : nullptr);
    } else {
        lire_metadonnees(row);
        row.contenu_erreur = sans_lecteur;
    }
    return row;
}

}  // namespace vireline::derush
