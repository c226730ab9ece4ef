// Inputs built to break the program, from the shell: each is refused with a French sentence
// and exit 1, in seconds and without taking much memory.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/lancer_vireline.h"
#include "support/temp_dir.h"

namespace vireline::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;

const std::string DEBUT_ETAT = R"({"format": "vireline-simulateur-resolve", "version": 1, "projets": [)";

std::string etat_compose_cyclique() {
    return DEBUT_ETAT + R"({"nom": "P", "chutiers": {"nom": "Master", "clips": ["a"]}, "medias": [{"uid": "a", )" +
           R"("sequence_composee": {"uid": "s", "pistes": {"video": [{"plans": [{"uid": "p", "media": "a"}]}]}}}]}]})";
}

std::string etat_propriete_profonde() {
    return DEBUT_ETAT +
           R"({"nom": "P", "chutiers": {"nom": "Master"}, "timelines": [{"uid": "t", "pistes": {"video": [{"plans": [{"uid": "p", "proprietes": {"x": )" +
           std::string(100000, '[') + std::string(100000, ']') + "}}]}]}}]}]}";
}

std::string etat_chutiers_profonds() {
    std::string chutiers;
    for (int i = 0; i < 100000; ++i) chutiers += R"({"nom": "b", "sous_dossiers": [)";
    chutiers += R"({"nom": "fond"})";
    for (int i = 0; i < 100000; ++i) chutiers += "]}";
    return DEBUT_ETAT + R"({"nom": "P", "chutiers": )" + chutiers + "}]}";
}

TEST(EntreesHostiles, EachIsAFrenchRefusalWithExit1InSecondsAndLittleMemory) {
    struct Cas {
        const char* nom;
        std::vector<std::string> args;
        std::string etat;            // the simulated Resolve's state file, when not empty
        std::size_t etat_creux = 0;  // or a file of that many bytes never written
        const char* message;
    };
    const std::string ids = "ids=" + std::string(60000, '[') + std::string(60000, ']');
    // clang-format off
    const std::vector<Cas> cas = {
        {"argument nested 60,000 deep", {"--outil", "fusionner_visages", ids}, "", 0,
         "L'argument « ids » : plus de 256 niveaux d'imbrication, au-delà de ce qui est accepté."},
        {"compound clip holding itself", {"--outil", "colo"}, etat_compose_cyclique(), 0,
         "clip composé qui se contient lui-même : a"},
        {"property nested 100,000 deep", {"--outil", "balance_audio"}, etat_propriete_profonde(), 0,
         "plus de 256 niveaux d'imbrication"},
        {"bins nested 100,000 deep", {"--outil", "colo"}, etat_chutiers_profonds(), 0,
         "plus de 256 niveaux d'imbrication"},
        {"state file of 200 MB", {"--outil", "colo"}, "", 200u << 20, "200 Mo, au-delà des 32 Mo acceptés."},
    };
    // clang-format on
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        TempDir t;
        const fs::path etat = t / "resolve.json";
        std::map<std::string, std::string> env;
        if (!c.etat.empty() || c.etat_creux) {
            test::write_file(etat, c.etat);
            if (c.etat_creux) fs::resize_file(etat, c.etat_creux);
            env["VIRELINE_RESOLVE"] = "simulateur:" + etat.string();
        }
        const auto r = test::lancer_vireline_mesure(c.args, t / "home", env);
        EXPECT_EQ(r.code, 1) << r.erreurs;
        json resultat;
        ASSERT_NO_THROW(resultat = json::parse(r.sortie)) << r.sortie << r.erreurs;
        EXPECT_EQ(resultat["ok"], false);
        EXPECT_NE(resultat.value("message", "").find(c.message), std::string::npos) << resultat.dump();
        EXPECT_LT(r.duree_s, 10.0);
        EXPECT_LT(r.memoire_max_mo, 200);
        // The file refused is left as it was.
        if (!c.etat.empty()) {
            EXPECT_EQ(test::read_file(etat), c.etat);
        }
    }
}

}  // namespace
}  // namespace vireline::app
