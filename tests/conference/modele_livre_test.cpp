// The shipped conference model judged on conferences it was not trained on: generated
// conferences measured once with the application's own code (tools/entrainer_modele_conference
// --exporter) and kept beside this test, so that judging takes a second. A model that places
// fewer shots of any class right than the shipped one did fails here.
#include <gtest/gtest.h>

#include <fstream>

#include "entrainement_conference.h"
#include "ostravel/conference/constantes.h"

#ifndef VIRELINE_TESTS_CONFERENCE_DIR
#error "VIRELINE_TESTS_CONFERENCE_DIR must name tests/conference"
#endif

namespace vireline::outils {
namespace {

namespace conf = ostravel::conference;
namespace fs = std::filesystem;

ConferenceTriee mesuree(const std::string& nom) {
    std::ostringstream journal;
    return lire_conference(fs::path(VIRELINE_TESTS_CONFERENCE_DIR) / "mesures" / (nom + ".json"), journal);
}

TEST(ShippedConferenceModel, PlacesTheShotsOfAConferenceItNeverSaw) {
    const auto modele = conf::lire_modele(conf::chemin_modele_conference());
    ASSERT_TRUE(modele.provenance);
    // The shots of each class the shipped model gets right on the held-out conference, as
    // measured when it was shipped (docs/modele_conference.md); a worse model fails.
    struct Cas {
        std::string conference;
        std::map<std::string, double> minimum;  // class → share of its shots
        double ensemble;
    } cas[] = {
        // 23 shots: 15 on stage, 3 seated (2 right), 2 standing (1 right), 3 empty rooms.
        {"salle_B",
         {{conf::CLASSE_SCENE, 1.0}, {conf::PUBLIC_ASSIS, 0.66}, {conf::PUBLIC_DEBOUT, 0.5}, {conf::B_ROLL, 1.0}},
         0.91},
        // 21 shots: 15 on stage, 2 seated, 2 standing (1 right), 2 empty rooms.
        {"salle_C",
         {{conf::CLASSE_SCENE, 1.0}, {conf::PUBLIC_ASSIS, 1.0}, {conf::PUBLIC_DEBOUT, 0.5}, {conf::B_ROLL, 1.0}},
         0.95},
    };
    for (const auto& c : cas) {
        for (const auto& entrainee : modele.provenance->conferences) {
            EXPECT_NE(entrainee, c.conference) << "judged on a conference it was trained on";
        }
        const ConferenceTriee conference = mesuree(c.conference);
        const Confusion m = confusion_conference(modele, {conference});
        std::ostringstream tableau;
        ecrire_confusion(m, tableau);
        for (std::size_t k = 0; k < m.classes.size(); ++k) {
            const auto part = m.exactitude_de(k);
            ASSERT_TRUE(part) << m.classes[k] << " has no shot in " << c.conference;
            EXPECT_GE(*part, c.minimum.at(m.classes[k])) << m.classes[k] << "\n" << tableau.str();
        }
        EXPECT_GE(m.exactitude(), c.ensemble) << tableau.str();
    }
}

TEST(ShippedConferenceModel, AMeasuredConferenceReadsBackAsItWasWritten) {
    const ConferenceTriee c = mesuree("salle_C");
    ASSERT_FALSE(c.etat.plans.empty());
    const ConferenceTriee relue = conference_de_json(conference_en_json(c));
    ASSERT_EQ(relue.etat.plans.size(), c.etat.plans.size());
    EXPECT_EQ(relue.classes, c.classes);
    for (std::size_t i = 0; i < c.etat.plans.size(); ++i) {
        EXPECT_EQ(relue.etat.plans[i].chemin, c.etat.plans[i].chemin);
        EXPECT_EQ(relue.etat.plans[i].empreintes, c.etat.plans[i].empreintes);
        EXPECT_EQ(relue.etat.plans[i].faces.size(), c.etat.plans[i].faces.size());
    }
    EXPECT_EQ(relue.etat.personnes.size(), c.etat.personnes.size());
}

}  // namespace
}  // namespace vireline::outils
