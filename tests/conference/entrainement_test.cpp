// The conference trainer: classes read from the sorted folders, the medians of missing values,
// and a model that learns separable shots and is read back by the application's loader.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "entrainement_conference.h"
#include "ostravel/conference/arrangement.h"
#include "ostravel/conference/constantes.h"
#include "support/temp_dir.h"

namespace vireline::outils {
namespace {

namespace conf = ostravel::conference;
namespace fs = std::filesystem;

TEST(ConferenceTrainer, ClassFromTheFolderBelowTheRoot) {
    const fs::path r = "/c";
    EXPECT_EQ(classe_du_dossier(r, "/c/01 - Katia/C1.MP4"), conf::CLASSE_SCENE);
    EXPECT_EQ(classe_du_dossier(r, "/c/Katia + Ahmed/sous/C1.MP4"), conf::CLASSE_SCENE);
    EXPECT_EQ(classe_du_dossier(r, "/c/04 - Public assis/C1.MP4"), conf::PUBLIC_ASSIS);
    EXPECT_EQ(classe_du_dossier(r, "/c/Public debout/C1.MP4"), conf::PUBLIC_DEBOUT);
    EXPECT_EQ(classe_du_dossier(r, "/c/12 - B-roll/C1.MP4"), conf::B_ROLL);
    EXPECT_EQ(classe_du_dossier(r, "/c/C1.MP4"), "");
}

// A shot of each kind: a speaker's face filling the frame with a voice; seated audience with
// many small faces and a murmur; standing audience, loud; the empty room, silent. The sound
// is missing on a third of the shots and the posture on all of them.
conf::MesurePlan plan(const std::string& classe, int k, int personne_embedding) {
    conf::MesurePlan p;
    p.chemin = classe + std::to_string(k);
    p.images = 3;
    p.duree_s = 10;
    const bool son = k % 3 != 0;
    const ostravel::visages::Empreinte orateur = [&] {
        ostravel::visages::Empreinte e(128, 0.0f);
        e[static_cast<std::size_t>(personne_embedding)] = 1.0f;
        return e;
    }();
    if (classe == conf::CLASSE_SCENE) {
        for (double t : {1.0, 2.0, 3.0}) {
            p.faces.push_back({t, 250.0, static_cast<int>(p.empreintes.size())});
            p.empreintes.push_back(orateur);
            p.vignettes.emplace_back(64 * 64 * 3, std::uint8_t{0});
        }
        if (son) p.son = conf::MesureSon{-25, 40, 0.2, 0.6};
        p.vision.silhouettes = conf::Silhouettes{1, 1, 0.8};
    } else if (classe == conf::PUBLIC_ASSIS) {
        for (int f = 0; f < 12; ++f) p.faces.push_back({1.0 + f % 3, 30.0, -1});
        if (son) p.son = conf::MesureSon{-35, 10, 0.5, 0.2};
        p.vision.silhouettes = conf::Silhouettes{8, 10, 0.2};
    } else if (classe == conf::PUBLIC_DEBOUT) {
        for (int f = 0; f < 6; ++f) p.faces.push_back({1.0 + f % 3, 80.0, -1});
        if (son) p.son = conf::MesureSon{-15, 8, 0.6, 0.2};
        p.vision.silhouettes = conf::Silhouettes{4, 4, 0.6};
    } else {
        if (son) p.son = conf::MesureSon{-60, 3, 0.9, 0.1};
        p.vision.silhouettes = conf::Silhouettes{0, 0, 0};
    }
    p.vision.etiquettes = std::map<std::string, double>{{"chair", classe == conf::PUBLIC_ASSIS ? 0.9 : 0.1}};
    return p;
}

ConferenceTriee conference() {
    ConferenceTriee c;
    const std::vector<std::string> ordre = {conf::CLASSE_SCENE, conf::CLASSE_SCENE,  conf::PUBLIC_ASSIS,
                                            conf::CLASSE_SCENE, conf::PUBLIC_DEBOUT, conf::B_ROLL};
    for (int bloc = 0; bloc < 6; ++bloc) {
        for (const auto& classe : ordre) {
            c.etat.plans.push_back(plan(classe, static_cast<int>(c.etat.plans.size()), bloc % 2));
            c.classes.push_back(classe);
        }
    }
    c.etat.personnes = conf::cartes(c.etat.plans);
    return c;
}

TEST(ConferenceTrainer, LearnsSeparableShotsAndWritesAModelTheApplicationReads) {
    const ConferenceTriee c = conference();
    ASSERT_EQ(c.etat.personnes.size(), 2u);  // the two speakers of the stage shots
    EXPECT_EQ(noms_d_entrainement(c).size(), 2u);
    const auto modele = entrainer_conference({c}, 4);
    EXPECT_EQ(modele.etiquettes, std::vector<std::string>{"chair"});
    // Missing sound takes the median of the shots that have one, never 0 dB.
    EXPECT_LT(modele.medianes[4], -20.0);
    EXPECT_FALSE(std::isnan(modele.medianes[8]));  // posture missing everywhere: a number all the same
    EXPECT_GE(exactitude_conference(modele, {c}), 0.95);
    test::TempDir dir("vireline_entr_conf_");
    std::ofstream(dir.path() / "m.json") << conf::modele_en_json(modele).dump();
    const auto relu = conf::lire_modele(dir.path() / "m.json");
    EXPECT_EQ(relu.coef, modele.coef);
    // Through the whole arrangement, with the cards named as the user would.
    const auto placement = conf::classer(c.etat, {{"0", "Katia"}, {"1", "Ahmed"}}, dir.path() / "m.json");
    int scene = 0;
    for (std::size_t i = 0; i < c.etat.plans.size(); ++i) {
        const std::string& d = placement.at(c.etat.plans[i].chemin);
        if (c.classes[i] == conf::CLASSE_SCENE) {
            EXPECT_TRUE(d == "Katia" || d == "Ahmed") << d;
            ++scene;
        } else {
            EXPECT_EQ(d, c.classes[i]);
        }
    }
    EXPECT_EQ(scene, 18);
}

}  // namespace
}  // namespace vireline::outils
