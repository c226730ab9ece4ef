/*
 * A clip is read in up to three passes over sampled frames: a short general pass fills the counts,
 * maxima and label means, and its results decide whether the eye pass and the face-to-camera pass
 * are worth running. Each pass gets its frames through its own Prise, which hides whether they
 * were already decoded or must be grabbed. A failing frame costs just that frame in the general
 * pass, and a failing optional pass leaves the reading valid. The score is computed separately
 * from the finished Contenu.
 */
#include "ostravel/contenu/contenu.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "ostravel/contenu/contenu_image.h"
#include "ostravel/contenu/contenu_saisie.h"
#include "ostravel/fondation/dossier_temporaire.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/metadonnees.h"
#include "ostravel/vision/moteur.h"

namespace vireline::ostravel::contenu {

namespace {

// Where the frames of one reading come from: taken from a decode that ran anyway, or grabbed
// one by one (one ffmpeg run and JPEG file each) into a temporary folder of the reading.
class Prise {
public:
    // The path is kept by reference and the images by pointer, so both must outlive this object.
    // The temporary folder is created just when frames have to be grabbed.
    Prise(const std::string& chemin, const char* prefixe, const ImagesSaisies* images)
        : chemin_(chemin), images_(images) {
        if (!images_) dossier_.emplace(prefixe);
    }

    // The frame at `t`, or nothing when it could not be had (the frame is then skipped).
    std::optional<vision::Image> image(double t, int index) {
        if (images_) {
            auto jpeg = images_->image(t);
            if (!jpeg) return std::nullopt;
            return vision::Image{{}, chemin_, t, std::move(jpeg)};
        }
        // The index names the file, so the frames of one pass must have distinct indexes to stay
        // apart.
        const auto jpeg = *dossier_ / (std::to_string(index) + ".jpg");
        if (!saisir_image(chemin_, t, jpeg)) return std::nullopt;
        return vision::Image{jpeg, chemin_, t, nullptr};
    }

private:
    const std::string& chemin_;
    const ImagesSaisies* images_;
    std::optional<fondation::DossierTemporaire> dossier_;
};

vision::Demande seule(vision::Requete r, int revision = 0) { return {{r}, revision}; }

// Index of the middle instant.
size_t milieu(const std::vector<double>& instants) { return instants.size() / 2; }

}  // namespace

// Without the first test, a clip whose frames all failed would pass for one with nobody in it.
bool sans_personne(const Contenu& c) { return c.images > 0 && c.images_avec_personnes == 0; }

// The positive weights add up to 1, and closed eyes take away up to 0.1. With presence 1, quality
// 0.8, smiles on 2 of 3 frames, gaze on 3 of 3 and eyes closed on 2 of 8, the sum is 0.45 + 0.2 +
// 0.133 + 0.1 - 0.025, which gives 0.858.
double note_contenu(const Contenu& c) {
    if (c.images == 0 || c.visage_taille == 0.0) return 0.0;
    const double n = c.images;
    const double presence =
        std::min(1.0, std::max(0.0, c.visage_taille - VISAGE_COMPTE) / (VISAGE_PLEIN - VISAGE_COMPTE));
    // The closed-eye count must be divided by the frames it was taken on: those of the eye pass
    // when it found faces, otherwise those of the general pass.
    const double yeux = c.images_yeux > 0 ? c.images_yeux : n;
    const double score = 0.45 * presence + 0.25 * c.visage_qualite + 0.2 * c.images_sourire / n +
                         0.1 * c.images_regard / n - 0.1 * c.images_yeux_fermes / yeux;
    // Formatting rounds the exact binary value to nearest, as a decimal rounding should.
    return fondation::lire_reel(fondation::decimales(std::max(0.0, score), 3)).value_or(0.0);
}

bool disponible() { return vision::disponible(); }

std::vector<double> instants_echantillon(double duree_s) {
    // Written as a negation so that NaN also takes this branch.
    if (!(duree_s > 0)) return {0.0};
    std::vector<double> instants;
    for (double part : {0.2, 0.5, 0.8}) {
        // IMAGES_PAR_CLIP can shorten this list from its end but not lengthen it beyond three.
        if (static_cast<int>(instants.size()) < IMAGES_PAR_CLIP) instants.push_back(part * duree_s);
    }
    return instants;
}

std::vector<double> instants_echantillon(const PlageImages& plage) {
    std::vector<double> instants = instants_echantillon(plage.duree_s);
    for (double& t : instants) t += plage.debut_s;
    return instants;
}

std::vector<double> instants_repartis(const PlageImages& plage, int n) {
    std::vector<double> instants;
    // Four instants over 8 s starting at 10 s fall at 11, 13, 15 and 17, so the very first and
    // last moments are avoided.
    for (int i = 0; i < n; ++i) instants.push_back(plage.debut_s + plage.duree_s * (i + 0.5) / n);
    return instants;
}

namespace {

std::pair<int, int> yeux(const std::string& chemin, const PlageImages& plage, vision::LecteurImages& lecteur,
                         int images, const ImagesSaisies* saisies) {
    Prise prise(chemin, PREFIXE_YEUX, saisies);
    int regardees = 0, fermees = 0;
    const std::vector<double> instants = instants_repartis(plage, images);
    for (int i = 0; i < images; ++i) {
        const auto image = prise.image(instants[static_cast<size_t>(i)], i);
        if (!image) continue;
        auto obs = lecteur.lire(*image, seule(vision::Requete::reperes));
        // Frames without landmarks stay out of both counts, so the share of closed eyes is
        // measured on frames that show a face.
        if (!obs || obs->reperes.empty()) continue;
        auto reperes = obs->reperes;
        // The tallest face comes first and is the one judged; on equal heights the reader's order
        // decides.
        std::stable_sort(reperes.begin(), reperes.end(),
                         [](const auto& a, const auto& b) { return a.boite.hauteur > b.boite.hauteur; });
        ++regardees;
        if (yeux_fermes(reperes[0])) ++fermees;
    }
    return {regardees, fermees};
}

bool face(const std::string& chemin, const PlageImages& plage, vision::LecteurImages& lecteur,
          const ImagesSaisies* saisies) {
    Prise prise(chemin, PREFIXE_FACE, saisies);
    int dominantes = 0;
    const std::vector<double> instants = instants_repartis(plage, FACE_IMAGES);
    for (int i = 0; i < FACE_IMAGES; ++i) {
        const auto image = prise.image(instants[static_cast<size_t>(i)], i);
        if (!image) continue;  // a frame not had is a miss
        auto obs = lecteur.lire(*image, seule(vision::Requete::visages, 3));
        if (obs && visage_dominant(obs->visages)) ++dominantes;
    }
    // The share is taken of the frames planned, not of those obtained, so missing frames count
    // against the confirmation.
    return dominantes >= FACE_PART * FACE_IMAGES;
}

}  // namespace

std::pair<int, int> yeux_du_plan(const std::string& chemin, double duree_s, vision::LecteurImages& lecteur,
                                 int images) {
    // A null pointer for the images makes the pass grab its own frames. Exceptions from the reader
    // reach the caller here, whereas analyser absorbs them.
    return yeux(chemin, PlageImages{0.0, duree_s}, lecteur, images, nullptr);
}

std::pair<int, int> yeux_du_plan(const std::string& chemin, double duree_s, int images) {
    return yeux_du_plan(chemin, duree_s, *vision::lecteur_requis(), images);
}

bool face_camera(const std::string& chemin, double duree_s, vision::LecteurImages& lecteur) {
    return face(chemin, PlageImages{0.0, duree_s}, lecteur, nullptr);
}

bool face_camera(const std::string& chemin, double duree_s) {
    return face_camera(chemin, duree_s, *vision::lecteur_requis());
}

Contenu analyser(const std::string& chemin, double duree_s, vision::LecteurImages& lecteur,
                 const ImagesSaisies* images) {
    return analyser(chemin, PlageImages{0.0, duree_s}, lecteur, images);
}

Contenu analyser(const std::string& chemin, const PlageImages& plage, vision::LecteurImages& lecteur,
                 const ImagesSaisies* images) {
    const double duree_s = plage.duree_s;
    const Metadonnees meta = metadonnees(chemin);  // its failure is the clip's failure
    Contenu c;
    c.chemin = chemin;
    c.date = meta.date;
    c.source_date = meta.source_date;
    c.camera = meta.camera;
    c.drone = meta.drone;

    // Confidences are summed per label and divided at the end by the frames read, so a label seen
    // at 0.9 on one frame of three ends at 0.3.
    std::map<std::string, double> sommes;
    {
        // The enclosing block ends this Prise, and with it any temporary folder, before the later
        // passes open their own.
        Prise prise(chemin, PREFIXE_IMAGES, images);
        const auto instants = instants_echantillon(plage);
        bool empreinte_tenue = false;
        for (size_t i = 0; i < instants.size(); ++i) {
            const double t = instants[i];
            LectureImage image;
            // One try per frame: an exception, even from the feature print after the general
            // reading succeeded, skips the counting below, so the frame adds nothing to images or
            // to the sums. A frame that could not be had is passed over without setting erreur.
            try {
                const auto source = prise.image(t, static_cast<int>(i));
                if (!source) continue;
                image = lire_image(lecteur.lire(*source, demande_image()));
                if (i == milieu(instants) && !empreinte_tenue) {
                    empreinte_tenue = true;  // only the middle frame qualifies, even when its print fails
                    auto obs = lecteur.lire(*source, seule(vision::Requete::empreinte));
                    if (obs && obs->empreinte) c.empreinte = flottants_petit_boutiens(*obs->empreinte);
                }
            } catch (const std::exception& e) {
                c.erreur = e.what();
                continue;
            }
            ++c.images;
            if (image.dominant) ++c.visages_dominants;
            // Size and quality are kept as separate maxima and may come from different frames.
            c.visage_taille = std::max(c.visage_taille, image.mesures.taille);
            c.visage_qualite = std::max(c.visage_qualite, image.mesures.qualite);
            c.images_sourire += image.mesures.sourire;
            c.images_regard += image.mesures.regard;
            c.images_yeux_fermes += image.mesures.yeux_fermes;
            c.bras_leves = std::max(c.bras_leves, image.bras_leves);
            c.images_bras_leves += image.bras_leves > 0;
            c.personnes_max = std::max(c.personnes_max, image.personnes);
            c.images_avec_personnes += image.personnes > 0;
            for (const auto& [label, confiance] : image.etiquettes) sommes[label] += confiance;
        }
    }
    if (c.images > 0) {
        for (const auto& [label, somme] : sommes) c.etiquettes[label] = somme / c.images;
    }

    // A reader without eye landmarks would look at eight more frames to see nothing: the eyes
    // stay open, as the three frames said.
    if (c.visage_taille >= PORTRAIT && duree_s > 0 && !lecteur.sans_reponse(vision::Requete::reperes)) {
        try {
            // The assignment happens after yeux returns, so an exception leaves both fields as
            // they were. On success the closed-eye count of the general pass is replaced, not
            // added to, which keeps it in step with images_yeux.
            std::tie(c.images_yeux, c.images_yeux_fermes) = yeux(chemin, plage, lecteur, OEIL_IMAGES, images);
        } catch (const std::exception&) {
            // optional pass: the three-frame counts stand
        }
    }
    // The twelve-frame confirmation is costly, so it runs just for long enough clips, not from a
    // drone, where the general pass already found a dominant face on two frames.
    if (!c.drone && duree_s >= FACE_DUREE && c.visages_dominants >= 2) {
        try {
            c.face_camera = face(chemin, plage, lecteur, images);
        } catch (const std::exception&) {
            c.face_camera = false;
        }
    }
    return c;
}

Contenu analyser(const std::string& chemin, double duree_s) {
    return analyser(chemin, duree_s, *vision::lecteur_requis());
}

}  // namespace vireline::ostravel::contenu
