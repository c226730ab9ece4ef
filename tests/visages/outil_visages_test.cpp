// The people tool from a shell, on a real clip placed on a simulated Resolve kept in a file:
// `vireline --outil visages`, then `appliquer_visages`, and what they left in the state file.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "cache_essai.h"
#include "ostravel/personnes/personnes.h"
#include "support/lancer_vireline.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::personnes {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const json& timeline_nommee(const json& etat, const std::string& nom) {
    for (const auto& p : etat.at("projets"))
        for (const auto& t : p.at("timelines"))
            if (t.at("nom") == nom) return t;
    throw std::runtime_error("timeline absente : " + nom);
}

TEST(OutilVisages, HamiltonClipPersonsPassagesAndMarkersReadBackFromTheStateFile) {
    test::TempDir t("vireline_outil_visages_");
    const fs::path clip =
        test::copy_to(test::visage_reel("short_hamilton_clip.mp4"), t.path() / "rushs" / "hamilton.mp4");
    const fs::path etat = t.path() / "resolve.json", scenario = t.path() / "scenario.json";
    // The whole clip, then its seconds 6 to 9 again further on (29.97 fps).
    test::write_file(scenario,
                     json{{"projet", "Gala"},
                          {"timeline", "Discours"},
                          {"cadence", 25},
                          {"fichiers", {clip.string()}},
                          {"plans", {{{"fichier", 0}}, {{"fichier", 0}, {"startFrame", 180}, {"endFrame", 269}}}}}
                         .dump());
    const std::map<std::string, std::string> env = {{"VIRELINE_RESOLVE", "simulateur:" + etat.string()},
                                                    {"VIRELINE_RESOLVE_SCENARIO", scenario.string()}};
    auto outil = [&](const std::vector<std::string>& args) {
        std::vector<std::string> a = {"--outil"};
        a.insert(a.end(), args.begin(), args.end());
        return test::lancer_vireline(a, t.path() / "home", env);
    };

    const auto detection = outil({"visages"});
    ASSERT_EQ(detection.returncode, 0) << detection.stderr_text << detection.stdout_text;
    const json cartes = json::parse(detection.stdout_text);
    EXPECT_EQ(cartes["ok"], true);
    EXPECT_EQ(cartes["repris"], false);
    EXPECT_EQ(cartes["plans"], 2);
    EXPECT_EQ(cartes["timeline"], "Discours");
    EXPECT_NE(detection.stderr_text.find("2/2 — hamilton.mp4"), std::string::npos) << detection.stderr_text;
    ASSERT_FALSE(cartes["personnes"].empty());
    // Lin-Manuel Miranda speaks through the clip: the first person is seen in both shots.
    const json& premier = cartes["personnes"][0];
    EXPECT_EQ(premier["id"], 0);
    EXPECT_EQ(premier["vignette"].get<std::string>().rfind("data:image/png;base64,iVBOR", 0), 0u);
    ASSERT_EQ(premier["passages"].size(), 2u);
    EXPECT_EQ(premier["passages"][0], json({{"nom", "hamilton.mp4"}, {"t", 0.0}}));
    EXPECT_EQ(premier["passages"][1]["nom"], "hamilton.mp4");
    const double t_second_s = premier["passages"][1]["t"];
    EXPECT_TRUE(premier["choix"].is_null());

    // A second run finds the saved detection of this timeline.
    const auto reprise = outil({"visages"});
    ASSERT_EQ(reprise.returncode, 0) << reprise.stdout_text;
    const json cartes_reprises = json::parse(reprise.stdout_text);
    EXPECT_EQ(cartes_reprises["repris"], true);
    EXPECT_EQ(cartes_reprises["personnes"], cartes["personnes"]);

    // The editor removes the first person and keeps everyone else at one passage.
    json choix = {{"0", {{"role", "retirer"}, {"nom", "Lin"}}}};
    for (size_t k = 1; k < cartes["personnes"].size(); ++k)
        choix[std::to_string(cartes["personnes"][k]["id"].get<int>())] = {{"max", 1}};
    const auto application = outil({"appliquer_visages", "choix=" + choix.dump()});
    ASSERT_EQ(application.returncode, 0) << application.stderr_text << application.stdout_text;
    const json resultat = json::parse(application.stdout_text);
    EXPECT_EQ(resultat["ok"], true);
    EXPECT_EQ(resultat["retirer"], 1);
    EXPECT_GE(resultat["marques"].get<int>(), 2);

    const json e = json::parse(test::read_file(etat));
    const json& tl = timeline_nommee(e, "Discours");
    const json& plans = tl.at("pistes").at("video").at(0).at("plans");
    ASSERT_EQ(plans.size(), 2u);
    const std::int64_t origine = tl.at("debut");
    // A passage's time: its shot's start on the timeline, in seconds at the timeline's rate.
    EXPECT_DOUBLE_EQ(t_second_s, std::round((std::int64_t(plans[1].at("debut")) - origine) / 25.0 * 10) / 10);
    int rouges = 0, ceux_de_l_outil = 0;
    for (const json& m : tl.at("marqueurs")) {
        if (m.at("donnees") != MARQUE) continue;
        ++ceux_de_l_outil;
        if (m.at("couleur") != "Red") continue;
        ++rouges;
        EXPECT_EQ(m.at("nom"), "À retirer : Lin");
        EXPECT_EQ(m.at("note"), "Personne écartée au choix du monteur.");
        const std::int64_t image = m.at("image");
        EXPECT_TRUE(image == std::int64_t(plans[0].at("debut")) - origine ||
                    image == std::int64_t(plans[1].at("debut")) - origine)
            << image;
    }
    EXPECT_EQ(rouges, 2);
    EXPECT_EQ(ceux_de_l_outil, resultat["marques"].get<int>());

    // The choice is remembered: the next run shows it on the card.
    const json apres = json::parse(outil({"visages"}).stdout_text);
    EXPECT_EQ(apres["personnes"][0]["choix"], choix["0"]);
}

}  // namespace
}  // namespace vireline::ostravel::personnes
