// The reading of a clip's frames through the replaying reader, on frames really grabbed by
// ffmpeg from small generated clips.
#include <gtest/gtest.h>

#include "ostravel/contenu/contenu.h"
#include "ostravel/contenu/contenu_image.h"
#include "ostravel/contenu/contenu_regards.h"
#include "ostravel/contenu/contenu_saisie.h"
#include "support/lecteur_scripte.h"
#include "support_contenu.h"

namespace vireline::ostravel::contenu {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::instant;
using test::LecteurScripte;
using test::visage_script;
using vision::Requete;

// Runs the clip-reading functions on real clips while a scripted reader supplies what is seen on
// each frame, then checks both the totals they return and the calls the reader received. Scripts
// are filed by clip path, then by instant, with "*" standing for whatever is not listed. Because
// the reader logs its calls, a test can tell a pass that was skipped from one that ran and found
// nothing. The closing test needs no reader: it fixes the ffmpeg command lines and the handling of
// a grab that yields no picture.
json yeux_clos(json visage) {
    visage["oeil_gauche"] = {{0.1, 0.5}, {0.3, 0.51}};
    visage["oeil_droit"] = {{0.5, 0.5}, {0.7, 0.52}};
    return visage;
}

json yeux_ouverts(json visage) {
    visage["oeil_gauche"] = {{0.1, 0.5}, {0.3, 0.6}};
    return visage;
}

// The answers are filed under this exact path, so the function under test must be given the same
// one.
LecteurScripte lecteur(const fs::path& clip, json images) {
    return LecteurScripte(json{{"clips", {{clip.string(), images}}}});
}

// Matches the whole request list, order included, and the face revision. A full pass that also
// asks for faces is therefore not counted as a call for faces alone, which is how the tests tell
// the passes apart.
size_t appels_avec(const LecteurScripte& l, std::vector<Requete> requetes, int revision) {
    size_t n = 0;
    for (const auto& a : l.appels()) n += a.demande.requetes == requetes && a.demande.revision_visages == revision;
    return n;
}

class ContenuScripte : public test::TemporairesSurveilles {};

TEST_F(ContenuScripte, FramesAggregatedLabelsAveragedFailedFrameCounted) {
    const fs::path clip = test::clip_12s();
    json sourit = visage_script(0.4, 0.2, 0.15);
    sourit["expressions"] = {{"Smile", 0.8}, {"Neutral", 0.1}};
    sourit["qualite"] = 0.55;
    sourit["regard"] = "lookingAtCamera";
    auto l = lecteur(clip, {{instant(0.6),
                             {{"humains", {0.9, 0.6, 0.2}},
                              {"etiquettes", {{"people", 0.6}, {"beach", 0.14}}},
                              {"visages", json::array({sourit})},
                              {"corps", {{{"left_hand_joint", {0.9, 0.8}}, {"left_shoulder_1_joint", {0.6, 0.8}}}}}}},
                            {instant(1.5),
                             {{"humains", {0.4}},
                              {"etiquettes", {{"beach", 0.14}}},
                              {"empreinte", {1.5, -2.0, 0.25}},
                              {"visages", json::array({visage_script(0.0, 0.1, 0.1)})}}},
                            {instant(2.4), {{"echec", true}, {"etiquettes", {{"people", 0.9}}}}}});
    const Contenu c = analyser(clip.string(), 3.0, l);

    EXPECT_EQ(c.chemin, clip.string());
    EXPECT_EQ(c.images, 3);  // the frame the reader failed on still counts
    // On the first frame 0.9 and 0.6 count as people and 0.2 does not; the 0.4 of the second frame
    // is too weak as well, hence one frame with people below.
    EXPECT_EQ(c.personnes_max, 2);
    EXPECT_EQ(c.images_avec_personnes, 1);
    ASSERT_EQ(c.etiquettes.size(), 1u);  // 0.14 on every frame is never kept
    // 0.6 on one frame out of three gives 0.2. The failed frame adds nothing, not even its
    // scripted 0.9, but still counts in the divisor.
    EXPECT_DOUBLE_EQ(c.etiquettes.at("people"), 0.2);
    // The smaller face of the second frame is not dominant, so size and quality come from the
    // first frame alone.
    EXPECT_EQ(c.visages_dominants, 1);
    EXPECT_DOUBLE_EQ(c.visage_taille, 0.15);
    EXPECT_DOUBLE_EQ(c.visage_qualite, 0.55);
    EXPECT_EQ(c.images_sourire, 1);
    EXPECT_EQ(c.images_regard, 1);
    // The hand's 0.9 is above the shoulder's 0.6; one raised arm is enough for the frame to count.
    EXPECT_EQ(c.bras_leves, 1);
    EXPECT_EQ(c.images_bras_leves, 1);
    EXPECT_EQ(c.empreinte, (std::vector<float>{1.5f, -2.0f, 0.25f}));
    EXPECT_EQ(c.images_yeux, 0);  // face under a fifth of the frame: no eye pass
    EXPECT_FALSE(c.face_camera);
    EXPECT_TRUE(c.erreur.empty());
    EXPECT_TRUE(c.date.has_value());

    // Three full passes in order, and one print call on the middle frame only.
    const auto appels = l.appels();
    // Stops the test here if calls are lacking, since the lines below index up to the fourth.
    ASSERT_EQ(appels.size(), 4u);
    EXPECT_EQ(appels_avec(l, demande_image().requetes, 3), 3u);
    // The print is asked for right after the full pass of its frame, before the last frame is
    // read.
    EXPECT_EQ(appels[2].demande.requetes, std::vector<Requete>{Requete::empreinte});
    EXPECT_EQ(instant(appels[2].instant_s), instant(1.5));
    EXPECT_EQ(instant(appels[0].instant_s), instant(0.6));
    EXPECT_EQ(instant(appels[1].instant_s), instant(1.5));
    EXPECT_EQ(instant(appels[3].instant_s), instant(2.4));
}

TEST_F(ContenuScripte, ExceptionOnAFrameIsRecordedAndTheFrameSkipped) {
    const fs::path clip = test::clip_12s();
    auto l = lecteur(clip, {{instant(1.5), {{"exception", "pont vers le lecteur rompu"}, {"empreinte", {1.0}}}},
                            {"*", {{"humains", {0.9}}, {"empreinte", {2.0}}}}});
    const Contenu c = analyser(clip.string(), 3.0, l);
    // Unlike a frame the reader merely fails on, which still counts, a frame that throws is left
    // out of the total.
    EXPECT_EQ(c.images, 2);
    EXPECT_EQ(c.images_avec_personnes, 2);
    EXPECT_EQ(c.erreur, "pont vers le lecteur rompu");
    EXPECT_TRUE(c.empreinte.empty());  // only the middle frame qualifies for the print
    // The full pass on the middle frame threw, so its print is not even requested, and the
    // neighbours' prints do not stand in for it.
    EXPECT_EQ(appels_avec(l, {Requete::empreinte}, 0), 0u);
}

TEST_F(ContenuScripte, FailedPrintLeavesItEmptyButTheFrameCounts) {
    const fs::path clip = test::clip_12s();
    // Only the print request fails: the full passes on the same frames still answer, so all three
    // count.
    auto l = lecteur(clip, {{"*", {{"echec_empreinte", true}, {"humains", {0.9}}, {"empreinte", {2.0}}}}});
    const Contenu c = analyser(clip.string(), 3.0, l);
    EXPECT_EQ(c.images, 3);
    EXPECT_TRUE(c.empreinte.empty());
}

TEST_F(ContenuScripte, UngrabbableClipKeepsItsMetadataAndNeverReachesTheReader) {
    const fs::path faux = racine() / "C0001.MP4";
    test::write_file(faux, "pas une vidéo");
    auto l = lecteur(faux, {{"*", {{"humains", {0.9}}}}});
    const Contenu c = analyser(faux.string(), 12.0, l);
    EXPECT_EQ(c.images, 0);
    EXPECT_TRUE(c.etiquettes.empty());
    EXPECT_EQ(note_contenu(c), 0.0);
    // The file holds plain text, so neither the camera nor the date can come from video metadata.
    EXPECT_EQ(c.camera, "Sony");
    EXPECT_TRUE(c.date.has_value());
    EXPECT_TRUE(l.appels().empty());
}

TEST_F(ContenuScripte, EyePassReplacesTheFrameCounts) {
    const fs::path clip = test::clip_12s();
    const double d = 3.0;
    // The eye pass reads at (i + 0.5) / 8 of the length, here 0.1875, 0.5625, 0.9375 and so on.
    // None of these falls on 0.6, 1.5 or 2.4, so the three special answers touch the eye pass only
    // and the samples all see closed eyes.
    json images = {{"*", {{"visages", json::array({yeux_clos(visage_script(0.4, 0.2, 0.25))})}}},
                   {instant(d * 0.5 / 8), {{"visages", json::array({yeux_ouverts(visage_script(0.4, 0.2, 0.25))})}}},
                   {instant(d * 1.5 / 8), {{"echec", true}}},
                   {instant(d * 2.5 / 8), json::object()}};
    auto l = lecteur(clip, images);
    const Contenu c = analyser(clip.string(), d, l);
    EXPECT_EQ(c.images, 3);
    EXPECT_EQ(c.images_yeux, 6);         // 8 frames, one failed, one without face
    EXPECT_EQ(c.images_yeux_fermes, 5);  // more than the 3 frames analysed
    // Checked before the direct call below, which sends eight more requests to the same reader.
    EXPECT_EQ(appels_avec(l, {Requete::reperes}, 0), 8u);
    EXPECT_EQ(yeux_du_plan(clip.string(), d, l), std::make_pair(6, 5));
}

TEST_F(ContenuScripte, NoEyePassForSmallFacesOrZeroLength) {
    const fs::path clip = test::clip_12s();
    // 0.19 is just under the fifth of the frame the eye pass needs, so the closed-eye count stays
    // that of the three samples.
    auto petit = lecteur(clip, {{"*", {{"visages", json::array({yeux_clos(visage_script(0.4, 0.2, 0.19))})}}}});
    Contenu c = analyser(clip.string(), 3.0, petit);
    EXPECT_EQ(c.images_yeux, 0);
    EXPECT_EQ(c.images_yeux_fermes, 3);

    // Length 0: one frame at 0.0, no eye pass, no face-to-camera pass.
    auto grand = lecteur(clip, {{"*", {{"visages", json::array({yeux_clos(visage_script(0.4, 0.2, 0.5))})}}}});
    c = analyser(clip.string(), 0.0, grand);
    EXPECT_EQ(c.images, 1);
    EXPECT_EQ(c.images_yeux, 0);
    EXPECT_EQ(c.images_yeux_fermes, 1);
    ASSERT_EQ(grand.appels().size(), 2u);  // the pass and the print of that single, middle frame
    EXPECT_EQ(grand.appels()[0].instant_s, 0.0);
}

// A clip of 12 s is confirmed on twelve frames, one in the middle of each second, and ten of them
// must show the face.
TEST_F(ContenuScripte, FaceToCameraConfirmedOnTenOfTwelveFrames) {
    const fs::path clip = test::clip_12s();
    const json face = {{"visages", json::array({visage_script(0.4, 0.2, 0.19)})}};  // under the eye-pass size
    auto tous = lecteur(clip, {{"*", face}});
    Contenu c = analyser(clip.string(), 12.0, tous);
    EXPECT_EQ(c.visages_dominants, 3);
    EXPECT_TRUE(c.face_camera);
    EXPECT_EQ(appels_avec(tous, {Requete::visages}, 3), 12u);

    auto rates = [&](int n) {
        json images = {{"*", face}};
        // 1.5, 2.5 and 3.5 are instants of the confirmation pass, which reads at 0.5, 1.5 up to
        // 11.5, so each failure costs exactly one frame.
        for (int i = 0; i < n; ++i) images[instant(i + 1.5)] = {{"echec", true}};
        return lecteur(clip, images);
    };
    auto trois = rates(3);
    EXPECT_FALSE(face_camera(clip.string(), 12.0, trois));  // nine of twelve
    auto deux = rates(2);
    EXPECT_TRUE(face_camera(clip.string(), 12.0, deux));
}

TEST_F(ContenuScripte, FaceToCameraSkippedForShortDroneOrRarelyFacedClips) {
    const json face = {{"visages", json::array({visage_script(0.4, 0.2, 0.19)})}};  // under the eye-pass size
    // Each row changes one thing in the confirmed case above: the length, the clip, or the number
    // of samples with a face. In the last row 6.0 is the middle sample, leaving one dominant face
    // out of three.
    struct Cas {
        const char* description;
        fs::path clip;
        double duree;
        json images;
    } cas[] = {
        {"9.99 s", test::clip_12s(), 9.99, {{"*", face}}},
        {"drone", test::clip_drone_12s(), 12.0, {{"*", face}}},
        {"dominant face on one frame", test::clip_12s(), 12.0, {{instant(6.0), face}}},
    };
    for (const auto& k : cas) {
        auto l = lecteur(k.clip, k.images);
        const Contenu c = analyser(k.clip.string(), k.duree, l);
        EXPECT_FALSE(c.face_camera) << k.description;
        // A false verdict could also come from a pass that ran and found too few faces; the
        // absence of calls shows that it never started.
        EXPECT_EQ(appels_avec(l, {Requete::visages}, 3), 0u) << k.description;
    }
}

TEST_F(ContenuScripte, FloorSurveyOnKeyFrames) {
    const fs::path clip = test::clip_sol();
    // The first three frames look alike, so only their labels can separate the verdicts: floor
    // alone is suspect, while sea or a drinking glass clears the frame, even with floor beside it.
    auto l = lecteur(clip, {
                               {instant(0.0), {{"etiquettes", {{"floor", 0.39}}}}},
                               {instant(0.5), {{"etiquettes", {{"sea", 0.2}}}}},
                               {instant(1.0), {{"etiquettes", {{"drinking_glass", 0.15}, {"floor", 0.2}}}}},
                               {instant(1.5), {{"echec", true}}},
                               {instant(2.0), {{"visages", json::array({visage_script(0.4, 0.2, 0.3)})}}},
                           });
    const auto survol = regards(clip.string(), l);
    // Frames 0-3 are flat grey (no edge), the others detailed; frame 3 was not read.
    ASSERT_GE(survol.size(), 5u);
    std::vector<double> instants;
    for (const auto& r : survol) instants.push_back(r.instant_s);
    // The unread frame at 1.5 leaves no entry, so from here on the index in the survey no longer
    // follows the frame number: entry 3 is the frame at 2.0.
    EXPECT_EQ(std::vector<double>(instants.begin(), instants.begin() + 4), (std::vector<double>{0.0, 0.5, 1.0, 2.0}));
    EXPECT_TRUE(survol[0].suspect);
    EXPECT_FALSE(survol[1].suspect);  // water
    EXPECT_FALSE(survol[2].suspect);  // drinking
    EXPECT_FALSE(survol[3].suspect);  // edges
    EXPECT_TRUE(survol[3].visage);
    for (size_t i = 4; i < survol.size(); ++i) {
        EXPECT_FALSE(survol[i].suspect) << i;
        EXPECT_FALSE(survol[i].visage) << i;
    }
    EXPECT_FALSE(survol[0].visage);
    // One call more than entries: the failed frame was asked about, then dropped.
    EXPECT_EQ(appels_avec(l, {Requete::classification, Requete::visages}, 0), survol.size() + 1);
}

TEST_F(ContenuScripte, SurveyOfAFileWithoutFramesIsEmpty) {
    const fs::path faux = racine() / "vide.mp4";
    test::write_file(faux, "rien");
    auto l = lecteur(faux, {{"*", json::object()}});
    EXPECT_TRUE(regards(faux.string(), l).empty());
    EXPECT_TRUE(l.appels().empty());
}

TEST_F(ContenuScripte, BrokenReaderLeavesNoTemporaryFolder) {
    const fs::path clip = test::clip_12s();
    // Built directly because "*" must stand for the clip too: the last check uses another file.
    LecteurScripte l(json{{"clips", {{"*", {{"*", {{"exception", "lecteur hors service"}}}}}}}});
    const Contenu c = analyser(clip.string(), 12.0, l);
    EXPECT_EQ(c.images, 0);
    EXPECT_EQ(c.erreur, "lecteur hors service");
    EXPECT_TRUE(temporaires_vides());
    // analyser records the reader's exception and returns; this function and the two below let it
    // through. The folder of grabbed frames must be gone either way, so it is checked after each
    // call.
    EXPECT_THROW(yeux_du_plan(clip.string(), 12.0, l), std::runtime_error);
    EXPECT_TRUE(temporaires_vides());
    EXPECT_THROW(face_camera(clip.string(), 12.0, l), std::runtime_error);
    EXPECT_TRUE(temporaires_vides());
    EXPECT_THROW(regards(test::clip_sol().string(), l), std::runtime_error);
    EXPECT_TRUE(temporaires_vides());
}

// The same replayed frames through a reader that, like the Linux one, has no body-pose nor
// eye-landmark model: those lists come back empty and it says why.
class SansPoseNiReperes : public vision::LecteurImages {
public:
    explicit SansPoseNiReperes(LecteurScripte& script) : script_(script) {}
    // Each request goes through to the script, so it is logged there, and a failed reading stays a
    // failure instead of becoming an empty one.
    std::optional<vision::Observations> lire(const vision::Image& image, const vision::Demande& demande) override {
        auto obs = script_.lire(image, demande);
        if (obs) {
            obs->corps.clear();
            obs->reperes.clear();
        }
        return obs;
    }
    // A text gives the reason a request cannot be answered; nullopt means that it can.
    std::optional<std::string> sans_reponse(Requete requete) const override {
        if (requete == Requete::pose || requete == Requete::reperes) return "pas de modèle";
        return std::nullopt;
    }

private:
    // Not owned: the script must outlive this reader.
    LecteurScripte& script_;
};

TEST_F(ContenuScripte, MissingPoseAndLandmarksReadAsArmsDownAndEyesOpen) {
    const fs::path clip = test::clip_12s();
    // A portrait (a quarter of the frame: the eye pass would run) that smiles, with both arms up
    // and closed eyes on every frame; and the same shot with arms down and open eyes.
    json visage = visage_script(0.4, 0.2, 0.25);
    visage["expressions"] = {{"Smile", 0.9}, {"Neutral", 0.1}};
    visage["qualite"] = 0.6;
    // The hand's first number decides: 0.9 is above the shoulder's 0.5 and reads as raised, while
    // 0.3 in bras_baisses is below it.
    const json bras_leves = {{{"left_hand_joint", {0.9, 0.9}}, {"left_shoulder_1_joint", {0.5, 0.9}}}};
    const json bras_baisses = {{{"left_hand_joint", {0.3, 0.9}}, {"left_shoulder_1_joint", {0.5, 0.9}}}};
    auto vu = lecteur(
        clip, {{"*", {{"humains", {0.9}}, {"visages", json::array({yeux_clos(visage)})}, {"corps", bras_leves}}}});
    auto neutre = lecteur(
        clip, {{"*", {{"humains", {0.9}}, {"visages", json::array({yeux_ouverts(visage)})}, {"corps", bras_baisses}}}});

    // Arms down and eyes open as seen by a reader with both models: the result that the reader
    // without them must match at the end.
    const Contenu reference = analyser(clip.string(), 3.0, neutre);
    EXPECT_EQ(reference.images_yeux, 8);
    EXPECT_EQ(reference.images_yeux_fermes, 0);
    EXPECT_EQ(reference.bras_leves, 0);
    // The fixture does show raised arms and closed eyes to a reader that has the models.
    const vision::Image image{"0.jpg", clip.string(), 0.6};
    const LectureImage avec_modeles = lire_image(vu.lire(image, demande_image()));
    EXPECT_EQ(avec_modeles.bras_leves, 1);
    EXPECT_TRUE(avec_modeles.mesures.yeux_fermes);

    SansPoseNiReperes sans(vu);
    const LectureImage sans_modeles = lire_image(sans.lire(image, demande_image()));
    EXPECT_EQ(sans_modeles.bras_leves, 0);
    EXPECT_FALSE(sans_modeles.mesures.yeux_fermes);
    const Contenu c = analyser(clip.string(), 3.0, sans);
    EXPECT_EQ(c.images, 3);
    EXPECT_EQ(c.bras_leves, 0);
    EXPECT_EQ(c.images_bras_leves, 0);
    EXPECT_EQ(c.images_yeux_fermes, 0);
    EXPECT_EQ(c.images_yeux, 0);  // no eye pass: it would see nothing
    // Read from the wrapped script, which would have logged an eye pass made through sans.
    EXPECT_EQ(appels_avec(vu, {Requete::reperes}, 0), 0u);
    EXPECT_EQ(c.images_sourire, reference.images_sourire);
    EXPECT_DOUBLE_EQ(c.visage_qualite, reference.visage_qualite);
    // The scores agree although the reference had eight eye frames and this reading none.
    EXPECT_DOUBLE_EQ(note_contenu(c), note_contenu(reference));
}

}  // namespace
}  // namespace vireline::ostravel::contenu

namespace vireline::ostravel::contenu {
namespace {

TEST(SaisieImage, ExactArgumentsAndEmptyOutputIsAFailure) {
    // The instant is written with two decimals, so 2.4 becomes 2.40. Placed before -i, -ss seeks
    // in the input instead of decoding everything up to that point.
    EXPECT_EQ(arguments_saisie("/r/a.mov", 2.4, "/t/1.jpg"),
              (std::vector<std::string>{"-y", "-v", "error", "-ss", "2.40", "-i", "/r/a.mov", "-frames:v", "1", "-vf",
                                        "scale=640:-2", "-q:v", "4", "/t/1.jpg"}));
    // Only key frames are decoded, and fps=2 spaces the pictures half a second apart, which gives
    // the 0.0, 0.5, 1.0 steps of the floor survey.
    EXPECT_EQ(arguments_images_cles("/r/a.mov", "/t/%05d.jpg"),
              (std::vector<std::string>{"-v", "error", "-y", "-skip_frame", "nokey", "-i", "/r/a.mov", "-an", "-vf",
                                        "fps=2,scale=320:-2", "-q:v", "5", "/t/%05d.jpg"}));
    // The kernel's weights add up to zero (8 - 8), so a flat picture comes out black and only
    // edges leave brightness to measure. No "-v error" here, because the measures are printed in
    // ffmpeg's ordinary log.
    EXPECT_EQ(arguments_bords("/t/%05d.jpg"),
              (std::vector<std::string>{"-hide_banner", "-i", "/t/%05d.jpg", "-vf",
                                        "format=gray,convolution=0m='-1 -1 -1 -1 8 -1 -1 -1 -1',signalstats,"
                                        "metadata=print",
                                        "-f", "null", "-"}));

    // The two grabs write to different names, so the picture left by the first cannot pass for the
    // output of the second.
    test::TempDir dossier;
    EXPECT_TRUE(saisir_image(test::clip_12s().string(), 6.0, dossier / "0.jpg"));
    EXPECT_GT(std::filesystem::file_size(dossier / "0.jpg"), 0u);
    // Past the end ffmpeg may end well yet write nothing: the frame is not grabbed.
    EXPECT_FALSE(saisir_image(test::clip_12s().string(), 60.0, dossier / "1.jpg"));
}

}  // namespace
}  // namespace vireline::ostravel::contenu
