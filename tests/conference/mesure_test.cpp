// Shot measurements on generated clips and on real faces and speech: frames examined, the
// sound measure, the cache, and the persons formed from the faces.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>

#include "ostravel/conference/cache.h"
#include "ostravel/conference/constantes.h"
#include "ostravel/conference/lecture_vision.h"
#include "ostravel/conference/mesure.h"
#include "ostravel/conference/personnes.h"
#include "ostravel/conference/son.h"
#include "ostravel/visages/image.h"
#include "ostravel/visages/plan.h"
#include "support/media.h"
#include "support/modeles_essai.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::conference {
namespace {

namespace fs = std::filesystem;

[[maybe_unused]] ::testing::Environment* const modeles =
    ::testing::AddGlobalTestEnvironment(test::environnement_modeles_essai(true));

fs::path reel(const std::string& dossier, const std::string& nom) {
    return test::shared_dir() / "realdata" / dossier / nom;
}

TEST(ConferenceShot, FramesExaminedFollowTheLength) {
    EXPECT_EQ(nombre_images(5.0), 3);
    EXPECT_EQ(nombre_images(30.0), 10);
    EXPECT_EQ(nombre_images(120.0), 24);
    EXPECT_EQ(nombre_images(0.0), 3);
    EXPECT_EQ(nombre_images(3600.0), 24);
}

std::vector<float> bruit(double secondes, double amplitude, unsigned graine) {
    std::mt19937 g(graine);
    std::normal_distribution<float> n(0.0f, static_cast<float>(amplitude));
    std::vector<float> x(static_cast<std::size_t>(secondes * TAUX_SON));
    for (auto& v : x) v = n(g);
    return x;
}

TEST(ConferenceSound, ShortSoundHasNoMeasureAndAVoiceSwingsMoreThanAHubbub) {
    EXPECT_FALSE(mesure_son(bruit(0.9, 0.1, 1)));
    EXPECT_TRUE(mesure_son(bruit(1.0, 0.1, 1)));
    // A steady hubbub against a voice: bursts at 4 Hz with silences between.
    const auto brouhaha = *mesure_son(bruit(10.0, 0.1, 2));
    std::vector<float> voix = bruit(10.0, 0.3, 3);
    for (std::size_t i = 0; i < voix.size(); ++i) {
        const double t = static_cast<double>(i) / TAUX_SON;
        if (std::sin(2.0 * std::numbers::pi * 4.0 * t) < 0.0) voix[i] *= 0.01f;
    }
    const auto parole = *mesure_son(voix);
    EXPECT_NEAR(brouhaha[0], 20.0 * std::log10(0.1), 0.5);
    EXPECT_GT(parole[1], brouhaha[1] + 20.0);  // spread p90 − p10
    EXPECT_GT(parole[3], 0.5);                 // syllable-rate modulation
    EXPECT_LT(brouhaha[3], parole[3]);
    EXPECT_GT(brouhaha[2], 0.5);  // white noise is spectrally flat
}

TEST(ConferenceSound, RealSpeechFileAndSilentClip) {
    const auto parole = son_du_plan(reel("speech", "sr_english.wav").string());
    ASSERT_TRUE(parole);
    EXPECT_GT((*parole)[1], 15.0);
    const fs::path muet = test::generated_media("conf_muet.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10",
                                                                  "-t", "2", "-pix_fmt", "yuv420p", "-c:v", "libx264"});
    EXPECT_FALSE(son_du_plan(muet.string()));
    const fs::path court = test::generated_media(
        "conf_court.mp4", {"-f", "lavfi", "-i", "sine=frequency=300:duration=0.9", "-c:a", "aac"});
    EXPECT_FALSE(son_du_plan(court.string()));
}

TEST(ConferenceVision, PostureFromJointsAndMissingWithoutAReader) {
    vision::Corps debout_ = {{{"right_upLeg_joint", {0.5, 0.9}},
                              {"left_upLeg_joint", {0.5, 0.9}},
                              {"right_leg_joint", {0.25, 0.9}},
                              {"neck_1_joint", {0.85, 0.9}}}};
    EXPECT_EQ(debout(debout_), std::optional<bool>(true));
    vision::Corps assis = debout_;
    assis.articulations["right_leg_joint"] = {0.45, 0.9};
    assis.articulations.erase("left_leg_joint");
    EXPECT_EQ(debout(assis), std::optional<bool>(false));
    vision::Corps douteux = debout_;
    douteux.articulations["neck_1_joint"].confiance = 0.2;  // neck unsure: nothing said
    EXPECT_EQ(debout(douteux), std::nullopt);

    vision::Observations a;
    a.humains = {{0.9, 0.8}, {0.4, 0.95}, {0.7, 0.3}};
    a.etiquettes = {{"microphone", 0.6}, {"chair", 0.04}};
    a.corps = {debout_, assis};
    const LectureVision v = lecture_des_observations({a, vision::Observations{}}, true, false, true);
    ASSERT_TRUE(v.silhouettes);
    EXPECT_DOUBLE_EQ(v.silhouettes->humains, 1.0);  // 2 confident silhouettes over 2 frames read
    EXPECT_DOUBLE_EQ(v.silhouettes->haut, 0.4);
    EXPECT_FALSE(v.posture);  // this reader has no body pose: missing, not zero
    EXPECT_DOUBLE_EQ(v.etiquettes->at("microphone"), 0.2);
    EXPECT_EQ(v.etiquettes->count("chair"), 0u);
    EXPECT_EQ(lecture_des_observations({a}, true, true, true).posture->debout, 1);
    // Stills at instant 0 are read without seeking.
    const auto args = arguments_image_fixe("x.mp4", 0.0, "o.jpg");
    EXPECT_EQ(std::find(args.begin(), args.end(), "-ss"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "2.50"), arguments_image_fixe("x.mp4", 2.5, "o.jpg").end());
}

// A real face photo made into a clip with a voice.
fs::path clip_visage(const std::string& photo, const std::string& nom, double secondes) {
    return test::generated_media(
        nom, {"-loop", "1", "-i", reel("faces", photo).string(), "-i", reel("speech", "sr_english.wav").string(), "-t",
              std::to_string(secondes), "-r", "5", "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-pix_fmt", "yuv420p",
              "-c:v", "libx264", "-c:a", "aac", "-shortest"});
}

TEST(ConferenceShot, RealFaceClipMeasuredOnceThenReadFromTheCache) {
    // A copy of its own: the shared fixture may be rewritten by a test running beside this one,
    // and the cache is keyed by the file's size and time.
    test::TempDir dossier;
    const fs::path clip =
        test::copy_to(clip_visage("obama.jpg", "conf_obama.mp4", 5.0), dossier.path() / "conf_obama.mp4");
    const MesurePlan m = analyser_plan(clip.string());
    EXPECT_NEAR(m.duree_s, 5.0, 0.3);
    EXPECT_EQ(m.images, 3);
    ASSERT_FALSE(m.empreintes.empty());
    EXPECT_EQ(m.vignettes.size(), m.empreintes.size());
    EXPECT_EQ(m.vignettes[0].size(), static_cast<std::size_t>(COTE_VIGNETTE * COTE_VIGNETTE * 3));
    EXPECT_TRUE(m.son);
    EXPECT_TRUE(m.vision.silhouettes);
    EXPECT_FALSE(m.vision.posture);  // no body-pose reader on this system
    const fs::path cache = dossier_cache() / cle_cache(clip);
    ASSERT_TRUE(fs::exists(cache));
    const auto ecrit = fs::last_write_time(cache);
    const MesurePlan relu = analyser_plan(clip.string());
    EXPECT_EQ(fs::last_write_time(cache), ecrit);
    EXPECT_EQ(relu.faces.size(), m.faces.size());
    for (std::size_t k = 0; k < m.faces.size(); ++k) {
        EXPECT_EQ(relu.faces[k].instant_s, m.faces[k].instant_s);
        EXPECT_EQ(relu.faces[k].hauteur, m.faces[k].hauteur);
        EXPECT_EQ(relu.faces[k].empreinte, m.faces[k].empreinte);
    }
    EXPECT_EQ(relu.empreintes, m.empreintes);
    EXPECT_EQ(relu.vignettes, m.vignettes);
    EXPECT_EQ(relu.son, m.son);
    EXPECT_EQ(relu.vision.etiquettes, m.vision.etiquettes);
    // A damaged cache file makes the analysis fail with its name.
    std::ofstream(cache, std::ios::trunc) << "abîmé";
    EXPECT_THROW(analyser_plan(clip.string()), std::runtime_error);
    fs::remove(cache);
}

TEST(ConferencePersons, ShotsTakenInShootingOrderWithProgressInThatOrder) {
    // The clip of the test above (read from the cache) and a clip without anybody, dated earlier.
    const fs::path obama = clip_visage("obama.jpg", "conf_obama.mp4", 5.0);
    const fs::path muet = test::generated_media("conf_muet.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10",
                                                                  "-t", "2", "-pix_fmt", "yuv420p", "-c:v", "libx264"});
    std::vector<std::string> vus;
    const EtatConference etat =
        analyser({{obama.string(), 20.0}, {muet.string(), 10.0}}, [&](int fait, int total, const std::string& nom) {
            EXPECT_EQ(total, 2);
            EXPECT_EQ(fait, static_cast<int>(vus.size()) + 1);
            vus.push_back(nom);
        });
    EXPECT_EQ(vus, (std::vector<std::string>{muet.filename().string(), obama.filename().string()}));
    ASSERT_EQ(etat.plans.size(), 2u);
    EXPECT_EQ(etat.plans[0].chemin, muet.string());
    EXPECT_EQ(etat.plans[0].date, std::optional<double>(10.0));
    EXPECT_TRUE(etat.plans[0].faces.empty());
    EXPECT_TRUE(etat.personnes.empty());  // one shot of Obama: no card
}

// A shot holding the clear faces of a real photo.
MesurePlan plan_de_photo(const std::string& photo) {
    const auto frame = visages::image(reel("faces", photo).string(), 0.0);
    EXPECT_TRUE(frame) << photo;
    MesurePlan p;
    p.chemin = photo;
    p.images = 1;
    if (!frame) return p;
    for (auto& v : visages::visages_de_l_image(*frame)) {
        p.faces.push_back({0.5, v.hauteur, static_cast<int>(p.empreintes.size())});
        p.empreintes.push_back(v.empreinte);
        p.vignettes.emplace_back(static_cast<std::size_t>(COTE_VIGNETTE * COTE_VIGNETTE * 3), std::uint8_t{128});
    }
    return p;
}

TEST(ConferencePersons, SomeoneSeenInTwoShotsOnlyGetsNoCard) {
    // Obama in three shots (two different photos), Biden in two: one card, Obama's.
    const std::vector<MesurePlan> plans = {plan_de_photo("obama.jpg"), plan_de_photo("biden.jpg"),
                                           plan_de_photo("obama2.jpg"), plan_de_photo("biden2.jpg"),
                                           plan_de_photo("obama.jpg")};
    const auto c = cartes(plans);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].id, 0);
    EXPECT_EQ(c[0].plans, 3);
    EXPECT_TRUE(c[0].vignette.starts_with("data:image/png;base64,"));
    for (const auto& [plan, empreinte] : c[0].membres)
        EXPECT_NE(plan % 2, 1) << "un visage de Biden dans la carte d'Obama";
    // Merged with nobody else, the card stays; a third Biden shot gives Biden a card, second by shots.
    auto plus = plans;
    plus.push_back(plan_de_photo("biden2.jpg"));
    plus.push_back(plan_de_photo("obama2.jpg"));
    const auto deux = cartes(plus);
    ASSERT_EQ(deux.size(), 2u);
    EXPECT_EQ(deux[0].plans, 4);
    EXPECT_EQ(deux[1].plans, 3);
}

}  // namespace
}  // namespace vireline::ostravel::conference
