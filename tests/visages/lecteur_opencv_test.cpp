// The Linux image reader on frames of real photos and recordings, through the models of the
// seeded cache, and the content reading of a whole clip with it.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <set>

#include "cache_essai.h"
#include "ostravel/contenu/contenu.h"
#include "ostravel/contenu/contenu_saisie.h"
#include "ostravel/fondation/dossier_temporaire.h"
#include "ostravel/vision/empreinte_image.h"
#include "ostravel/vision/etiquettes_coco.h"
#include "ostravel/vision/lecteur_opencv.h"
#include "ostravel/vision/moteur.h"
#include "ostravel/vision/objets_yolox.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::vision {
namespace {

namespace fs = std::filesystem;

LecteurOpenCV& lecteur() {
    static LecteurOpenCV l(modeles::jeu_modeles(fondation::Environnement::courant()),
                           modeles::source_modeles(fondation::Environnement::courant()));
    return l;
}

Demande tout() {
    return {{Requete::humains, Requete::classification, Requete::visages, Requete::qualite_visages,
             Requete::expressions, Requete::regard, Requete::pose, Requete::reperes, Requete::empreinte},
            3};
}

// Observations of the frame the content reading would grab (640 pixels wide JPEG).
Observations lire(const fs::path& clip, double t) {
    fondation::DossierTemporaire dossier("vireline_test_img_");
    const fs::path jpeg = dossier / "0.jpg";
    if (!contenu::saisir_image(clip.string(), t, jpeg)) throw std::runtime_error("pas d'image : " + clip.string());
    auto obs = lecteur().lire({jpeg, clip.string(), t}, tout());
    if (!obs) throw std::runtime_error("lecture en échec : " + clip.string());
    return *obs;
}

std::filesystem::path clip_de_photo(const std::string& photo) {
    return test::generated_media(photo + ".mp4",
                                 {"-loop", "1", "-i", test::visage_reel(photo).string(), "-t", "1", "-r", "5", "-vf",
                                  "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-pix_fmt", "yuv420p", "-c:v", "libx264"});
}

int personnes(const Observations& o) {
    return static_cast<int>(
        std::count_if(o.humains.begin(), o.humains.end(), [](const Humain& h) { return h.confiance >= 0.5; }));
}

TEST(LecteurOpenCV, TwoPeopleSideBySide) {
    const Observations o = lire(clip_de_photo("two_people.jpg"), 0.5);
    EXPECT_EQ(personnes(o), 2);
    ASSERT_EQ(o.visages.size(), 2u);
    ASSERT_EQ(o.qualites.size(), 2u);
    ASSERT_EQ(o.expressions.size(), 2u);
    ASSERT_EQ(o.regards.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Boite& b = o.visages[i].boite;
        // Normalised, origin at the bottom left: faces are in the upper half, so y is high.
        EXPECT_GT(b.y, 0.4);
        EXPECT_LT(b.y + b.hauteur, 1.0);
        EXPECT_GT(b.hauteur, 0.12);
        ASSERT_TRUE(o.visages[i].lacet);
        EXPECT_LT(std::abs(*o.visages[i].lacet), 0.8);
        // The three face requests give the same box, so the content rules can match them.
        EXPECT_EQ(o.qualites[i].boite.hauteur, b.hauteur);
        EXPECT_EQ(o.expressions[i].boite.hauteur, b.hauteur);
        ASSERT_TRUE(o.qualites[i].qualite);
        EXPECT_GT(*o.qualites[i].qualite, 0.3);
        EXPECT_LE(*o.qualites[i].qualite, 1.0);
    }
    std::map<std::string, double> etiquettes;
    for (const Etiquette& e : o.etiquettes) etiquettes[e.identifiant] = e.confiance;
    EXPECT_GT(etiquettes["people"], 0.5);
    EXPECT_GT(etiquettes["adult"], 0.5);
    EXPECT_EQ(etiquettes.count("crowd"), 0u);
    // No pose or eye model: nothing, rather than made-up joints.
    EXPECT_TRUE(o.corps.empty());
    EXPECT_TRUE(o.reperes.empty());
    ASSERT_TRUE(o.empreinte);
    EXPECT_EQ(o.empreinte->size(), 4u * TAILLE_EMPREINTE_IMAGE);
}

TEST(LecteurOpenCV, OnlyTheRequestsAskedAreAnswered) {
    fondation::DossierTemporaire dossier("vireline_test_img_");
    ASSERT_TRUE(contenu::saisir_image(clip_de_photo("obama.jpg").string(), 0.5, dossier / "0.jpg"));
    auto o = lecteur().lire({dossier / "0.jpg", "x", 0.5}, {{Requete::visages}, 3});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->visages.size(), 1u);
    EXPECT_TRUE(o->humains.empty());
    EXPECT_TRUE(o->etiquettes.empty());
    EXPECT_TRUE(o->qualites.empty());
    EXPECT_FALSE(o->empreinte);
    // A file that is not an image is a failed call, not an exception.
    test::write_file(dossier / "1.jpg", "pas une image");
    EXPECT_FALSE(lecteur().lire({dossier / "1.jpg", "x", 0.0}, tout()));
}

TEST(LecteurOpenCV, SmileFromTheMouthOnRealPhotos) {
    // Clear cases only: broad smiles and open-mouthed speech.
    struct Cas {
        std::string photo;
        bool sourire;
    } cas[] = {{"alex-lacamoire.png", true},
               {"biden2.jpg", true},
               {"obama.jpg", true},
               {"lin-manuel-miranda.png", false},
               {"obama2.jpg", false}};
    for (const Cas& c : cas) {
        Observations o = lire(clip_de_photo(c.photo), 0.5);
        ASSERT_FALSE(o.expressions.empty()) << c.photo;
        std::stable_sort(o.expressions.begin(), o.expressions.end(),
                         [](const auto& a, const auto& b) { return a.boite.hauteur > b.boite.hauteur; });
        const auto& s = o.expressions[0].scores;
        EXPECT_EQ(s.at("Smile") > s.at("Neutral"), c.sourire) << c.photo << " Smile=" << s.at("Smile");
    }
}

TEST(LecteurOpenCV, RealRecordingsCountPersonsAndFacesPlausibly) {
    // At the three instants the content reading samples. The Hamilton excerpt shows Alex
    // Lacamoire in profile at the piano before a dark, blurred room (2 s), Lin-Manuel Miranda
    // alone on stage facing the room (5 s), then the audience with several faces turned to
    // the stage (8 s). The drone clip flies over a coast and the Canon clip films a road from
    // a car: nobody.
    const fs::path hamilton = test::visage_reel("short_hamilton_clip.mp4");
    const fs::path camera = test::shared_dir() / "realdata" / "camera";
    struct Cas {
        fs::path clip;
        double t;
        int personnes_min, personnes_max, visages_min, visages_max;
    } cas[] = {
        {hamilton, 2.0, 1, 3, 0, 2},
        {hamilton, 5.0, 1, 1, 1, 1},
        {hamilton, 8.0, 3, 8, 3, 8},
        {camera / "gopro_karma.mp4", 2.4, 0, 0, 0, 0},
        {camera / "gopro_karma.mp4", 6.0, 0, 0, 0, 0},
        {camera / "canon_MVI_4823.AVI", 1.3, 0, 0, 0, 0},
    };
    for (const Cas& c : cas) {
        const Observations o = lire(c.clip, c.t);
        const int p = personnes(o), v = static_cast<int>(o.visages.size());
        std::cout << c.clip.filename() << " à " << c.t << " s : " << p << " personnes, " << v << " visages\n";
        EXPECT_GE(p, c.personnes_min) << c.clip.filename() << " à " << c.t;
        EXPECT_LE(p, c.personnes_max) << c.clip.filename() << " à " << c.t;
        EXPECT_GE(v, c.visages_min) << c.clip.filename() << " à " << c.t;
        EXPECT_LE(v, c.visages_max) << c.clip.filename() << " à " << c.t;
    }
}

TEST(LecteurOpenCV, ContentReadingOfARealClip) {
    const fs::path clip = test::visage_reel("short_hamilton_clip.mp4");
    const contenu::Contenu c = contenu::analyser(clip.string(), 10.01, lecteur());
    EXPECT_EQ(c.images, 3);
    EXPECT_EQ(c.images_avec_personnes, 3);
    EXPECT_GE(c.personnes_max, 3);  // the audience at 8 s
    EXPECT_GE(c.personnes_max, 1);
    EXPECT_GT(c.etiquettes.at("people"), 0.5);
    EXPECT_GT(c.visage_taille, 0.12);
    EXPECT_GT(c.visage_qualite, 0.3);
    EXPECT_EQ(c.empreinte.size(), static_cast<size_t>(TAILLE_EMPREINTE_IMAGE));
    EXPECT_EQ(c.bras_leves, 0);
    EXPECT_EQ(c.images_yeux_fermes, 0);
    EXPECT_GT(contenu::note_contenu(c), 0.2);
    EXPECT_TRUE(c.erreur.empty()) << c.erreur;
}

TEST(LecteurOpenCV, IsTheRealBackEndOfThisProcess) {
    // The cache is seeded, so the real back-end loads: content reading is available.
    EXPECT_TRUE(disponible());
    EXPECT_NE(std::dynamic_pointer_cast<LecteurOpenCV>(lecteur_actif()), nullptr);
}

TEST(EtiquettesCoco, TableAndPersonCount) {
    auto objet = [](const std::string& nom, double c) {
        const auto& noms = noms_coco();
        return Objet{static_cast<int>(std::find(noms.begin(), noms.end(), nom) - noms.begin()), c, {}};
    };
    auto carte = [](const std::vector<Etiquette>& e) {
        std::map<std::string, double> m;
        for (const auto& x : e) m[x.identifiant] = x.confiance;
        return m;
    };
    ASSERT_EQ(noms_coco().size(), 80u);
    auto m = carte(etiquettes_scene({objet("cup", 0.6), objet("wine glass", 0.7), objet("laptop", 0.4),
                                     objet("bus", 0.3), objet("teddy bear", 0.9)}));
    EXPECT_DOUBLE_EQ(m["drinking_glass"], 0.7);  // the best object giving the label
    EXPECT_DOUBLE_EQ(m["laptop"], 0.4);
    EXPECT_DOUBLE_EQ(m["computer"], 0.4);
    EXPECT_DOUBLE_EQ(m["car"], 0.3);
    EXPECT_DOUBLE_EQ(m["vehicle"], 0.3);
    EXPECT_EQ(m.size(), 6u);  // drinking_glass, tableware, laptop, computer, car, vehicle; a teddy bear says nothing
    EXPECT_EQ(m.count("people"), 0u);

    std::vector<Objet> cinq(5, objet("person", 0.8));
    auto sans_foule = carte(etiquettes_scene(cinq));
    EXPECT_DOUBLE_EQ(sans_foule["people"], 0.8);
    EXPECT_EQ(sans_foule.count("crowd"), 0u);
    cinq.push_back(objet("person", 0.6));
    cinq.push_back(objet("person", 0.3));  // too unsure to count
    auto foule = carte(etiquettes_scene(cinq));
    EXPECT_NEAR(foule["crowd"], (5 * 0.8 + 0.6) / 6, 1e-12);
}

TEST(EtiquettesCoco, EveryLabelAFrameCanGetIsListedAsPossible) {
    // Every class at once, with enough persons for a crowd: the union of what a frame can say.
    std::vector<Objet> objets;
    for (int classe = 0; classe < static_cast<int>(noms_coco().size()); ++classe) objets.push_back({classe, 0.9, {}});
    for (int i = 0; i < PERSONNES_FOULE; ++i) objets.push_back({CLASSE_PERSONNE, 0.9, {}});
    std::set<std::string> vues;
    for (const auto& e : etiquettes_scene(objets)) vues.insert(e.identifiant);
    EXPECT_EQ(vues, etiquettes_possibles());
    EXPECT_TRUE(etiquettes_possibles().contains("crowd"));
    EXPECT_FALSE(etiquettes_possibles().contains("church"));
}

TEST(YoloxDecoding, AnchorGridStridesAndLetterboxScale) {
    const int cote = 416;
    const int ancres = 52 * 52 + 26 * 26 + 13 * 13;
    cv::Mat sortie = cv::Mat::zeros(1, ancres * 85, CV_32F);
    // Stride 16 grid (after the 52 × 52 of stride 8), row 2, column 3; class 41 ("cup").
    const int ancre = 52 * 52 + 2 * 26 + 3;
    float* v = sortie.ptr<float>() + ancre * 85;
    v[0] = 0.5f;
    v[1] = 0.5f;
    v[2] = std::log(2.0f);
    v[3] = std::log(4.0f);
    v[4] = 0.9f;
    v[5 + 41] = 0.5f;
    const auto objets = decoder_yolox(sortie, cote, 0.5, 0.15);
    ASSERT_EQ(objets.size(), 1u);
    EXPECT_EQ(noms_coco()[objets[0].classe], "cup");
    EXPECT_NEAR(objets[0].confiance, 0.45, 1e-6);
    // Centre (3.5 × 16, 2.5 × 16) = (56, 40), size 32 × 64, all divided by the resize factor 0.5.
    EXPECT_NEAR(objets[0].boite.x, (56 - 16) / 0.5, 1e-3);
    EXPECT_NEAR(objets[0].boite.y, (40 - 32) / 0.5, 1e-3);
    EXPECT_NEAR(objets[0].boite.height, 128, 1e-3);
    EXPECT_THROW(decoder_yolox(cv::Mat::zeros(1, 85, CV_32F), cote, 1.0, 0.15), std::runtime_error);
}

}  // namespace
}  // namespace vireline::ostravel::vision
