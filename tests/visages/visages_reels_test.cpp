// Faces of real photographs and of a real clip, through the stand-in models of the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "cache_essai.h"
#include "ostravel/modeles/modeles.h"
#include "ostravel/visages/detection.h"
#include "ostravel/visages/image.h"
#include "ostravel/visages/plan.h"
#include "ostravel/visages/regroupement.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::visages {
namespace {

// A photo made into a one-second clip, as a camera would give it.
std::filesystem::path clip_de_photo(const std::string& photo) {
    return test::generated_media(photo + ".mp4",
                                 {"-loop", "1", "-i", test::visage_reel(photo).string(), "-t", "1", "-r", "5", "-vf",
                                  "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-pix_fmt", "yuv420p", "-c:v", "libx264"});
}

// Who is on each photo, left to right (faces kept for people only: the child and the cut-off
// person of obama_and_biden are too small).
const std::map<std::string, std::vector<std::string>>& qui() {
    static const std::map<std::string, std::vector<std::string>> q = {
        {"obama.jpg", {"obama"}},
        {"obama2.jpg", {"obama"}},
        {"biden.jpg", {"biden"}},
        {"biden2.jpg", {"biden"}},
        {"two_people.jpg", {"obama", "biden"}},
        {"obama_and_biden.jpg", {"biden", "obama"}},
        {"kit_with_rose.jpg", {"rose", "kit"}},
        {"rose_leslie.jpg", {"rose"}},
        {"alex-lacamoire.png", {"alex"}},
        {"lin-manuel-miranda.png", {"lin"}},
    };
    return q;
}

struct VisageConnu {
    std::string personne;  // empty for the clip's faces
    std::string source;
    Empreinte empreinte;
};

// Every kept face of the photos (left to right) and of the Hamilton clip, computed once.
const std::vector<VisageConnu>& visages_connus() {
    static const std::vector<VisageConnu> tous = [] {
        std::vector<VisageConnu> v;
        for (const auto& [photo, personnes] : qui()) {
            // The photos themselves, read as stills (no input seek).
            auto frame = image(test::visage_reel(photo).string(), 0.0);
            if (!frame) throw std::runtime_error("pas d'image pour " + photo);
            std::vector<Detection> gardees;
            for (const Detection& d : detecter(*frame)) {
                if (retenu_pour_personnes(d)) gardees.push_back(d);
            }
            std::sort(gardees.begin(), gardees.end(), [](const Detection& a, const Detection& b) { return a.x < b.x; });
            if (gardees.size() != personnes.size()) {
                throw std::runtime_error(photo + " : " + std::to_string(gardees.size()) + " visages retenus");
            }
            for (size_t i = 0; i < gardees.size(); ++i)
                v.push_back({personnes[i], photo, empreinte(*frame, gardees[i].reperes)});
        }
        for (const VisagePlan& p :
             visages_du_plan(test::visage_reel("short_hamilton_clip.mp4").string(), 0.0, 10.0, 5)) {
            v.push_back({"", "short_hamilton_clip.mp4", p.empreinte});
        }
        return v;
    }();
    return tous;
}

TEST(RealFrames, WiderThanSixteenNinthIsLetterboxedInto1280By720) {
    const auto clip = test::generated_media("large_scope.mp4", {"-f", "lavfi", "-i", "color=c=white:s=640x240:d=1",
                                                                "-pix_fmt", "yuv420p", "-c:v", "libx264"});
    const auto frame = image(clip.string(), 0.5);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->size(), cv::Size(W, H));
    // 640 × 240 → 1280 × 480, centred: 120 black rows above and below.
    EXPECT_LT(cv::mean((*frame)(cv::Rect(0, 0, W, 118)))[0], 2.0);
    EXPECT_GT(cv::mean((*frame)(cv::Rect(0, 122, W, 476)))[0], 250.0);
    EXPECT_LT(cv::mean((*frame)(cv::Rect(0, 602, W, 118)))[0], 2.0);
    // A frame that cannot be had is nothing, not an error.
    EXPECT_FALSE(image((test::shared_dir() / "absent.mp4").string(), 0.0));
}

TEST(RealFrames, StillsAreReadWithoutSeekingAtAnyInstant) {
    // ffmpeg 5.1 gives no frame of a JPEG behind "-ss 0.00": the photos are read whole.
    for (const std::string photo : {"biden.jpg", "obama_and_biden.jpg", "alex-lacamoire.png"}) {
        for (double t : {0.0, 0.5}) {
            const auto frame = image(test::visage_reel(photo).string(), t);
            ASSERT_TRUE(frame) << photo << " à " << t;
            EXPECT_EQ(frame->size(), cv::Size(W, H));
            EXPECT_GT(cv::mean(*frame)[1], 10.0) << photo;  // a picture, not a black frame
        }
    }
    struct Cas {
        std::string chemin;
        double t_s;
        std::vector<std::string> seek;  // the "-ss" pair expected, or none
    };
    const std::vector<Cas> cas = {{"a.JPG", 3.0, {}}, {"a.png", 0.0, {}},  {"a.tiff", 1.0, {}},
                                  {"a.mp4", 0.0, {}}, {"a.mp4", -2.0, {}}, {"a.mov", 1.234, {"-ss", "1.23"}}};
    for (const Cas& c : cas) {
        const auto args = arguments_image(c.chemin, c.t_s);
        const auto ss = std::find(args.begin(), args.end(), "-ss");
        if (c.seek.empty()) {
            EXPECT_EQ(ss, args.end()) << c.chemin << " " << c.t_s;
        } else {
            ASSERT_NE(ss, args.end()) << c.chemin;
            EXPECT_EQ(*(ss + 1), c.seek[1]);
            EXPECT_LT(ss - args.begin(), std::find(args.begin(), args.end(), "-i") - args.begin());  // an input seek
        }
    }
}

TEST(RealFrames, NoFaceIsDetectedTwice) {
    // Every face found once: no two detections of a frame overlap at the suppression limit,
    // and each frame gives its known number of faces. At 8.6 s of the Hamilton clip two pairs
    // of coarse faces refine onto the same faces: 6 detections for 4 faces without the
    // suppression after refinement. (obama_and_biden: the two men and the child; the cut-off
    // person at the right edge stays under the detection threshold.)
    struct Cas {
        std::string fichier;
        double t_s;
        size_t visages;
    };
    const std::vector<Cas> cas = {{"short_hamilton_clip.mp4", 8.6, 4},
                                  {"short_hamilton_clip.mp4", 8.1, 4},
                                  {"obama_and_biden.jpg", 0, 3},
                                  {"two_people.jpg", 0, 2},
                                  {"kit_with_rose.jpg", 0, 2},
                                  {"obama.jpg", 0, 1},
                                  {"biden2.jpg", 0, 1}};
    for (const Cas& c : cas) {
        const auto frame = image(test::visage_reel(c.fichier).string(), c.t_s);
        ASSERT_TRUE(frame) << c.fichier;
        const auto d = detecter(*frame);
        EXPECT_EQ(d.size(), c.visages) << c.fichier << " à " << c.t_s;
        for (size_t i = 0; i < d.size(); ++i)
            for (size_t j = i + 1; j < d.size(); ++j)
                EXPECT_LT(recouvrement(d[i], d[j]), RECOUVREMENT_MAX) << c.fichier;
    }
}

TEST(RealFrames, SmallOrUnsureFacesGiveNoEmbedding) {
    // obama_and_biden.jpg shows a child and a cut-off person whose faces are under 90 pixels.
    const auto frame = image(clip_de_photo("obama_and_biden.jpg").string(), 0.5);
    ASSERT_TRUE(frame);
    const auto detections = detecter(*frame);
    const auto petites =
        std::count_if(detections.begin(), detections.end(), [](const Detection& d) { return d.hauteur < HAUTEUR_MIN; });
    EXPECT_GE(petites, 1);
    const auto retenues = std::count_if(detections.begin(), detections.end(), retenu_pour_personnes);
    EXPECT_EQ(static_cast<long>(visages_de_l_image(*frame).size()), retenues);
    EXPECT_EQ(retenues, 2);
    // The same faces four times smaller are all under 90 pixels: no embedding.
    cv::Mat petit, frame_petite(H, W, CV_8UC3, cv::Scalar::all(0));
    cv::resize(*frame, petit, cv::Size(W / 4, H / 4), 0, 0, cv::INTER_AREA);
    petit.copyTo(frame_petite(cv::Rect(0, 0, petit.cols, petit.rows)));
    EXPECT_TRUE(visages_de_l_image(frame_petite).empty());
}

TEST(RealFrames, ThumbnailsComeWithTheirHeight) {
    const auto visages = visages_du_plan(clip_de_photo("rose_leslie.jpg").string(), 0.0, 1.0, 2, true);
    ASSERT_EQ(visages.size(), 2u);
    for (const VisagePlan& v : visages) {
        EXPECT_EQ(v.vignette.size(), cv::Size(TAILLE_VIGNETTE, TAILLE_VIGNETTE));
        EXPECT_GE(v.hauteur, HAUTEUR_MIN);
        EXPECT_NEAR(similarite(v.empreinte, v.empreinte), 1.0, 1e-5);
    }
    // Same still twice: the same embedding.
    EXPECT_GT(similarite(visages[0].empreinte, visages[1].empreinte), 0.99);
}

TEST(RealFrames, FourThreadsShareTheSessionsAndGetTheSameFaces) {
    const auto frame = image(clip_de_photo("two_people.jpg").string(), 0.5);
    ASSERT_TRUE(frame);
    const auto seul = visages_de_l_image(*frame);
    ASSERT_EQ(seul.size(), 2u);
    std::vector<std::vector<VisagePlan>> resultats(4);
    std::vector<std::thread> fils;
    for (int k = 0; k < 4; ++k) fils.emplace_back([&, k] { resultats[k] = visages_de_l_image(*frame); });
    for (auto& f : fils) f.join();
    for (const auto& r : resultats) {
        ASSERT_EQ(r.size(), seul.size());
        for (size_t i = 0; i < r.size(); ++i) EXPECT_GT(similarite(r[i].empreinte, seul[i].empreinte), 0.9999);
    }
}

TEST(RealFrames, GroupingPutsEachPersonTogetherAndDifferentPeopleApart) {
    const auto& connus = visages_connus();
    std::vector<Empreinte> e;
    for (const auto& v : connus) e.push_back(v.empreinte);
    const double seuil = modeles::jeu_substituts().empreinte.seuil_meme;
    const std::vector<int> groupes = regrouper(e, seuil);

    std::map<std::string, std::set<int>> groupes_de_personne;
    std::map<int, std::set<std::string>> personnes_du_groupe;
    for (size_t i = 0; i < connus.size(); ++i) {
        if (connus[i].personne.empty()) continue;
        groupes_de_personne[connus[i].personne].insert(groupes[i]);
        personnes_du_groupe[groupes[i]].insert(connus[i].personne);
    }
    for (const auto& [personne, g] : groupes_de_personne) EXPECT_EQ(g.size(), 1u) << personne << " est dispersé";
    for (const auto& [groupe, p] : personnes_du_groupe)
        EXPECT_EQ(p.size(), 1u) << "le groupe " << groupe << " mêle plusieurs personnes";

    // Lin-Manuel Miranda speaks in the clip: his photo's group holds some of its frames.
    const int groupe_lin = *groupes_de_personne["lin"].begin();
    int frames_lin = 0;
    for (size_t i = 0; i < connus.size(); ++i) {
        if (connus[i].personne.empty() && groupes[i] == groupe_lin) ++frames_lin;
    }
    EXPECT_GE(frames_lin, 2);
}

TEST(RealFrames, StandInThresholdSitsBetweenSameAndDifferentPeople) {
    // The measured spread that fixed the stand-in's threshold: same person on two photos vs
    // two different people on any photos.
    const auto& connus = visages_connus();
    double meme_min = 1.0, differents_max = -1.0;
    for (size_t i = 0; i < connus.size(); ++i) {
        for (size_t j = i + 1; j < connus.size(); ++j) {
            if (connus[i].personne.empty() || connus[j].personne.empty()) continue;
            const double s = similarite(connus[i].empreinte, connus[j].empreinte);
            if (connus[i].personne == connus[j].personne) meme_min = std::min(meme_min, s);
            else differents_max = std::max(differents_max, s);
        }
    }
    const double seuil = modeles::jeu_substituts().empreinte.seuil_meme;
    std::cout << "même personne ≥ " << meme_min << ", personnes différentes ≤ " << differents_max << ", seuil " << seuil
              << "\n";
    EXPECT_LT(differents_max, seuil);
    EXPECT_GT(meme_min, seuil);
    EXPECT_EQ(modeles::jeu_zoo().empreinte.seuil_meme, MEME);
}

}  // namespace
}  // namespace vireline::ostravel::visages
