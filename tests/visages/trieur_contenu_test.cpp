// With the Linux reader, the sorter's report fills its content columns on real clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "cache_essai.h"
#include "ostravel/fondation/ffmpeg.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline {
namespace {

std::vector<std::string> champs(const std::string& ligne) {
    std::vector<std::string> c;
    std::stringstream in(ligne);
    for (std::string x; std::getline(in, x, ';');) c.push_back(x);
    return c;
}

double reel(std::string texte) {
    std::replace(texte.begin(), texte.end(), ',', '.');
    return texte.empty() ? 0.0 : std::stod(texte);
}

TEST(TrieurAvecContenu, ReportContentColumnsFillOnRealClips) {
    test::TempDir rushs;
    test::copy_to(test::visage_reel("short_hamilton_clip.mp4"), rushs / "scene.mp4");
    test::copy_to(test::shared_dir() / "realdata" / "camera" / "gopro_karma.mp4", rushs / "drone.mp4");
    // The workers inherit the seeded model cache.
    const auto r = ostravel::fondation::run({test::vireline_exe().string(), rushs.path().string(), "--workers", "1"});
    ASSERT_EQ(r.returncode, 0) << r.stdout_text << r.stderr_text;
    std::stringstream rapport(test::read_file(rushs / "Ostravel_derush.csv"));
    std::string ligne;
    std::getline(rapport, ligne);
    const auto entete = champs(ligne);
    auto colonne = [&](const std::string& nom) {
        return static_cast<size_t>(std::find(entete.begin(), entete.end(), nom) - entete.begin());
    };
    std::map<std::string, std::vector<std::string>> lignes;
    while (std::getline(rapport, ligne)) {
        auto c = champs(ligne);
        lignes[c.at(0)] = c;
    }
    ASSERT_EQ(lignes.size(), 2u);
    // A man talking on stage, then the audience: a face of about two thirds of the frame height.
    const auto& scene = lignes.at("scene.mp4");
    EXPECT_GT(reel(scene.at(colonne("Visage"))), 0.3);
    EXPECT_GT(reel(scene.at(colonne("Note contenu"))), 0.3);
    // Flying over a coast: no face, so no human interest.
    const auto& drone = lignes.at("drone.mp4");
    EXPECT_EQ(reel(drone.at(colonne("Visage"))), 0.0);
    EXPECT_EQ(reel(drone.at(colonne("Note contenu"))), 0.0);
}

}  // namespace
}  // namespace vireline
