/*
 * Takes up to three stills from a shot with ffmpeg, has the active image reader look at them and
 * condenses its answers into one LectureVision. lecture_vision does the extraction and the
 * reading, then hands the observations to lecture_des_observations, which averages silhouettes and
 * faces, counts postures with debout and adds up the scene labels. What the reader does not answer
 * is left missing instead of being set to zero.
 */
#include "ostravel/conference/lecture_vision.h"

#include <algorithm>

#include "ostravel/fondation/dossier_temporaire.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/vision/moteur.h"

namespace vireline::ostravel::conference {

namespace fs = std::filesystem;

namespace {

constexpr double CONFIANCE_SILHOUETTE = 0.5;
constexpr double CONFIANCE_ARTICULATION = 0.3;
constexpr double CONFIANCE_ETIQUETTE = 0.05;
constexpr double IMAGES_LUES = 3.0;  // label totals are always divided by the three planned stills

// Mean height of the named joints seen with enough confidence. When one side of the body is hidden
// the other side alone gives the height; with neither there is no value.
std::optional<double> hauteur_moyenne(const vision::Corps& corps, std::initializer_list<const char*> noms) {
    double somme = 0.0;
    int n = 0;
    for (const char* nom : noms) {
        auto it = corps.articulations.find(nom);
        if (it != corps.articulations.end() && it->second.confiance > CONFIANCE_ARTICULATION) {
            somme += it->second.y;
            ++n;
        }
    }
    if (n == 0) return std::nullopt;
    return somme / n;
}

}  // namespace

std::optional<bool> debout(const vision::Corps& corps) {
    const auto hanche = hauteur_moyenne(corps, {"right_upLeg_joint", "left_upLeg_joint"});
    const auto genou = hauteur_moyenne(corps, {"right_leg_joint", "left_leg_joint"});
    const auto cou = hauteur_moyenne(corps, {"neck_1_joint"});
    // Heights grow upwards here, so an upright torso has its neck above its hips. The 0.02 floor
    // drops bodies lying down or bent over and keeps the division below away from zero.
    if (!hanche || !genou || !cou || *cou - *hanche <= 0.02) return std::nullopt;
    // Thigh drop relative to torso height, which does not depend on how large the body appears.
    // With neck 0.8 and hips 0.5, knees at 0.3 give 0.67 (standing), at 0.42 give 0.27 (seated)
    // and at 0.35 give 0.5 (undecided).
    const double r = (*hanche - *genou) / (*cou - *hanche);
    if (r > 0.6) return true;
    if (r < 0.35) return false;
    return std::nullopt;
}

LectureVision lecture_des_observations(const std::vector<vision::Observations>& images, bool silhouettes_lues,
                                       bool posture_lue, bool etiquettes_lues) {
    LectureVision v;
    Silhouettes s;
    Posture p;
    std::map<std::string, double> etiquettes;
    for (const auto& obs : images) {
        double plus_haute = 0.0;
        int humains = 0;
        for (const auto& h : obs.humains) {
            if (h.confiance < CONFIANCE_SILHOUETTE) continue;
            ++humains;
            plus_haute = std::max(plus_haute, h.hauteur);
        }
        s.humains += humains;
        s.visages += static_cast<double>(obs.visages.size());
        // A frame without a confident silhouette adds 0: heights of 0.8, 0.6 and none average to
        // 0.47.
        s.haut += plus_haute;
        for (const auto& corps : obs.corps) {
            const auto d = debout(corps);
            // An undecided body counts on neither side.
            if (d && *d) ++p.debout;
            if (d && !*d) ++p.assis;
        }
        for (const auto& e : obs.etiquettes) {
            // With two frames read and a label at 0.6 in both, the total is 0.4, whereas the
            // silhouette means are divided by two. A confidence below 0.05 adds nothing and
            // creates no entry.
            if (e.confiance >= CONFIANCE_ETIQUETTE) etiquettes[e.identifiant] += e.confiance / IMAGES_LUES;
        }
    }
    if (!images.empty()) {
        const auto n = static_cast<double>(images.size());
        s.humains /= n;
        s.visages /= n;
        s.haut /= n;
    }
    // The face mean is part of the silhouettes, so it is kept or dropped with them.
    if (silhouettes_lues) v.silhouettes = s;
    if (posture_lue) v.posture = p;
    if (etiquettes_lues) v.etiquettes = std::move(etiquettes);
    return v;
}

std::vector<std::string> arguments_image_fixe(const std::string& chemin, double t_s, const std::string& sortie) {
    std::vector<std::string> a = {"-v", "error", "-y"};
    if (t_s > 0.0) {
        a.push_back("-ss");
        // Placed before -i, the seek applies to the input, so ffmpeg need not decode the whole
        // clip up to that instant.
        a.push_back(fondation::decimales(t_s, 2));
    }
    // 1280 pixels wide, with a height that follows the proportions and is rounded to an even
    // number.
    a.insert(a.end(), {"-i", chemin, "-frames:v", "1", "-vf", "scale=1280:-2", sortie});
    return a;
}

LectureVision lecture_vision(const std::string& chemin, double duree_s) {
    const auto lecteur = vision::lecteur_actif();
    if (!lecteur) return {};
    const vision::Demande demande{
        {vision::Requete::humains, vision::Requete::visages, vision::Requete::pose, vision::Requete::classification}};
    fondation::DossierTemporaire dossier("vireline_conf_");
    std::vector<vision::Observations> lues;
    int k = 0;
    // A shot of unknown length (0) gives t = 0 three times, hence three readings of its first
    // frame.
    for (double u : {0.2, 0.5, 0.8}) {
        const double t = duree_s * u;
        const fs::path jpeg = dossier / ("image_" + std::to_string(k++) + ".jpg");
        std::vector<std::string> commande = {fondation::find_tool("ffmpeg")};
        const auto args = arguments_image_fixe(chemin, t, jpeg.string());
        commande.insert(commande.end(), args.begin(), args.end());
        fondation::run(commande);
        // The presence of the file decides whether a still was made. A missing one is left out of
        // `lues` and so does not count in the means.
        if (!fs::exists(jpeg)) continue;
        // Whether the call reports success does not matter: an empty reading counts as a frame read.
        auto obs = lecteur->lire(vision::Image{jpeg, chemin, t}, demande);
        lues.push_back(obs ? std::move(*obs) : vision::Observations{});
    }
    return lecture_des_observations(lues, !lecteur->sans_reponse(vision::Requete::humains),
                                    !lecteur->sans_reponse(vision::Requete::pose),
                                    !lecteur->sans_reponse(vision::Requete::classification));
}

}  // namespace vireline::ostravel::conference
