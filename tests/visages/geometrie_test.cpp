// Alignment, stretch, thumbnails, PNG, the detector's decoding and the coarse-then-fine rule,
// on generated inputs whose answer is known.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <Eigen/LU>

#include "ostravel/visages/alignement.h"
#include "ostravel/visages/detection.h"
#include "ostravel/visages/empreinte.h"
#include "ostravel/visages/plan.h"
#include "ostravel/visages/vignette.h"

namespace vireline::ostravel::visages {
namespace {

using namespace modeles;

std::array<cv::Point2d, 5> gabarit_transforme(double angle, double echelle, cv::Point2d decalage) {
    std::array<cv::Point2d, 5> p;
    for (int i = 0; i < 5; ++i) {
        const double x = GABARIT[i].x, y = GABARIT[i].y;
        p[i] = {echelle * (std::cos(angle) * x - std::sin(angle) * y) + decalage.x,
                echelle * (std::sin(angle) * x + std::cos(angle) * y) + decalage.y};
    }
    return p;
}

TEST(Alignement, RecoversTheSimilarityThatPlacedTheTemplate) {
    const auto reperes = gabarit_transforme(0.3, 2.5, {400, 150});
    const Similitude t = similitude_vers_gabarit(reperes);
    for (int i = 0; i < 5; ++i) {
        const Eigen::Vector2d q = t.appliquer({reperes[i].x, reperes[i].y});
        EXPECT_NEAR(q.x(), GABARIT[i].x, 1e-9);
        EXPECT_NEAR(q.y(), GABARIT[i].y, 1e-9);
    }
    EXPECT_NEAR(t.echelle, 1 / 2.5, 1e-12);
}

TEST(Alignement, MirroredLandmarksStillGiveARotation) {
    auto reperes = gabarit_transforme(0.0, 2.0, {100, 100});
    for (auto& p : reperes) p.x = 600 - p.x;  // mirror image: the fit must not reflect
    const Similitude t = similitude_vers_gabarit(reperes);
    EXPECT_NEAR(t.rotation.determinant(), 1.0, 1e-9);
}

TEST(Alignement, SamplesTheFrameBilinearlyAndClampsAtTheEdges) {
    // A horizontal ramp: value = column / 4; the face at scale 1 is the frame shifted.
    cv::Mat frame(H, W, CV_8UC3);
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) frame.at<cv::Vec3b>(r, c) = cv::Vec3b(c / 5, 0, 255);
    }
    const cv::Point2d decalage(500.5, 300.0);
    const cv::Mat face = aligner(frame, gabarit_transforme(0.0, 1.0, decalage));
    ASSERT_EQ(face.type(), CV_32FC3);
    ASSERT_EQ(face.size(), cv::Size(112, 112));
    // Output column x reads frame column x + 500.5, between two pixels.
    const double c = 10 + 500.5;
    const double gauche = static_cast<int>(std::floor(c)) / 5, droite = static_cast<int>(std::floor(c) + 1) / 5;
    EXPECT_NEAR(face.at<cv::Vec3f>(50, 10)[0], (gauche + droite) / 2, 1e-4);
    EXPECT_NEAR(face.at<cv::Vec3f>(50, 10)[2], 255.0, 1e-4);
    // A face at the right edge reads the last column for everything beyond.
    const cv::Mat bord = aligner(frame, gabarit_transforme(0.0, 1.0, {W - 60.0, 300.0}));
    EXPECT_NEAR(bord.at<cv::Vec3f>(50, 111)[0], (W - 1) / 5, 0.01);
}

TEST(Etirement, TheStretchRoundsDown) {
    // 0..100 ramp: 2nd percentile 2, 98th 98 → value v maps to floor((v − 2) × 255 / 96).
    cv::Mat rampe(1, 101, CV_32FC3);
    for (int i = 0; i <= 100; ++i) rampe.at<cv::Vec3f>(0, i) = cv::Vec3f(i, i, 7);
    const cv::Mat e = etirer(rampe, 2, 98);
    EXPECT_EQ(e.at<cv::Vec3f>(0, 50)[0], std::floor((50 - 2) * 255.0 / 96));
    EXPECT_EQ(e.at<cv::Vec3f>(0, 1)[0], 0.0f);
    EXPECT_EQ(e.at<cv::Vec3f>(0, 100)[0], 255.0f);
    // A flat channel is not blown up: the range counts as at least 1.
    EXPECT_EQ(e.at<cv::Vec3f>(0, 30)[2], 0.0f);
}

TEST(Vignette, SquareAroundTheFaceClippedAtTheFrameEdge) {
    cv::Mat frame(H, W, CV_8UC3, cv::Scalar(0, 0, 0));
    // Left half of the crop dark, right half bright, in blue only.
    frame(cv::Rect(0, 0, 20, H)).setTo(cv::Scalar(200, 0, 0));
    // A face box at the left edge: the crop starts at 0 and is narrower than tall.
    const cv::Mat v = vignette(frame, 0, 300, 40, 40, 96);
    ASSERT_EQ(v.size(), cv::Size(96, 96));
    // Crop: x 0..54 (centre 20 + 34), so 20 of 54 columns are blue, shown as the last channel (RGB).
    EXPECT_EQ(v.at<cv::Vec3b>(48, 0)[2], 255);
    EXPECT_EQ(v.at<cv::Vec3b>(48, 95)[2], 0);
    EXPECT_EQ(v.at<cv::Vec3b>(48, 0)[0], 0);
}

TEST(PngDataUrl, BlackFourByFourAndRoundTrip) {
    const std::string url = png_data_url(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0)));
    EXPECT_EQ(url.rfind("data:image/png;base64,iVBOR", 0), 0u) << url;

    EXPECT_EQ(base64({'M', 'a', 'n'}), "TWFu");
    EXPECT_EQ(base64({'M', 'a'}), "TWE=");
    EXPECT_EQ(base64({'M'}), "TQ==");

    cv::Mat rgb(5, 7, CV_8UC3);
    cv::randu(rgb, 0, 256);
    const std::vector<std::uint8_t> png = png_rgb(rgb);
    // IHDR: 7 × 5, depth 8, colour type 2, no interlace.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png[19], 7);
    EXPECT_EQ(png[23], 5);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 2);
    EXPECT_EQ(png[28], 0);
    cv::Mat lu = cv::imdecode(png, cv::IMREAD_COLOR);  // BGR
    ASSERT_EQ(lu.size(), rgb.size());
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    EXPECT_EQ(cv::norm(lu, bgr, cv::NORM_INF), 0.0);
}

TEST(PeopleFilter, HeightAndScoreLimits) {
    struct Cas {
        double hauteur, score;
        bool garde;
    } cas[] = {{89, 0.95, false}, {90, 0.95, true}, {200, 0.84, false}, {200, 0.85, true}, {89.999, 0.99, false}};
    for (const Cas& c : cas) {
        Detection d;
        d.hauteur = c.hauteur;
        d.score = c.score;
        EXPECT_EQ(retenu_pour_personnes(d), c.garde) << c.hauteur << " " << c.score;
    }
}

// YuNet outputs with one cell set, per stride.
std::vector<cv::Mat> sorties_vides() {
    std::vector<cv::Mat> s;
    for (int stride : {8, 16, 32}) {
        const int n = (640 / stride) * (640 / stride);
        for (int largeur : {1, 1, 4, 10}) s.push_back(cv::Mat::zeros(1, n * largeur, CV_32F));
    }
    return s;
}

TEST(YunetDecoding, CellGeometryScoreAndCoordinateFactor) {
    auto s = sorties_vides();
    // Stride 16 (outputs 4..7), cell row 3, column 5 of 40.
    const int i = 3 * 40 + 5;
    s[4].at<float>(i) = 0.81f;
    s[5].at<float>(i) = 1.5f;  // clipped to 1
    float* b = s[6].ptr<float>() + 4 * i;
    b[0] = 0.5f;
    b[1] = 0.25f;
    b[2] = std::log(2.0f);
    b[3] = std::log(3.0f);
    float* k = s[7].ptr<float>() + 10 * i;
    for (int j = 0; j < 10; ++j) k[j] = 0.1f * j;
    const auto d = decoder_yunet(s, 0.8, 2.0);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NEAR(d[0].score, 0.9, 1e-6);
    EXPECT_NEAR(d[0].largeur, 2 * 16 * 2, 1e-4);
    EXPECT_NEAR(d[0].hauteur, 3 * 16 * 2, 1e-4);
    EXPECT_NEAR(d[0].x + d[0].largeur / 2, (5 + 0.5) * 16 * 2, 1e-4);
    EXPECT_NEAR(d[0].y + d[0].hauteur / 2, (3 + 0.25) * 16 * 2, 1e-4);
    EXPECT_NEAR(d[0].reperes[2].x, (0.4 + 5) * 32, 1e-4);
    EXPECT_NEAR(d[0].reperes[2].y, (0.5 + 3) * 32, 1e-4);
    // Under the threshold: nothing.
    EXPECT_TRUE(decoder_yunet(s, 0.91, 2.0).empty());
}

TEST(YunetDecoding, OverlapSuppressionKeepsTheBetterAndStopsAtPointThree) {
    auto boite = [](double x, double score) {
        Detection d;
        d.x = x;
        d.largeur = d.hauteur = 100;
        d.score = score;
        return d;
    };
    // Offsets giving IoU just above and just below 0.3: IoU = (100 − dx) / (100 + dx).
    const double dx_au_dessus = 53.0, dx_en_dessous = 54.0;  // 0.3072 and 0.2987
    auto r = supprimer_recouvrements({boite(0, 0.9), boite(dx_au_dessus, 0.95)});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].score, 0.95);
    EXPECT_EQ(supprimer_recouvrements({boite(0, 0.9), boite(dx_en_dessous, 0.95)}).size(), 2u);
}

// A scripted detector pass: answers per call, records the images it was given.
struct PasseScriptee {
    std::vector<std::vector<Detection>> reponses;
    std::vector<cv::Size> tailles;
    std::vector<double> facteurs;
    std::vector<Detection> operator()(const cv::Mat& image, double f) {
        tailles.push_back(image.size());
        facteurs.push_back(f);
        const size_t k = tailles.size() - 1;
        return k < reponses.size() ? reponses[k] : std::vector<Detection>{};
    }
};

Detection visage(double x, double y, double h) {
    Detection d;
    d.x = x;
    d.y = y;
    d.largeur = h * 0.8;
    d.hauteur = h;
    d.score = 0.9;
    return d;
}

TEST(CoarseThenFine, FacesTallerThan560AreNotRefined) {
    const cv::Mat frame(H, W, CV_8UC3, cv::Scalar::all(0));
    PasseScriptee passe;
    passe.reponses = {{visage(300, 40, 561)}};
    auto d = detecter_avec(std::ref(passe), frame);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(passe.tailles.size(), 1u);  // coarse pass only
    EXPECT_EQ(passe.tailles[0], cv::Size(640, 360));
    EXPECT_EQ(passe.facteurs[0], 2.0);
    EXPECT_EQ(d[0].hauteur, 561);

    PasseScriptee exacte;
    exacte.reponses = {{visage(300, 40, 560)}};
    detecter_avec(std::ref(exacte), frame);
    EXPECT_EQ(exacte.tailles.size(), 2u);  // exactly 560 is refined
}

TEST(CoarseThenFine, WindowIsClampedAndTheNearestRefinedFaceIsShifted) {
    const cv::Mat frame(H, W, CV_8UC3, cv::Scalar::all(0));
    PasseScriptee passe;
    // Coarse face centred at (1200, 100): window left = 1200 − 320 clamped to 640, top 0.
    passe.reponses = {{visage(1150, 40, 120)}, {visage(10, 10, 50), visage(505, 35, 118), visage(520, 30, 118)}};
    auto d = detecter_avec(std::ref(passe), frame);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(passe.tailles[1], cv::Size(640, 640));
    EXPECT_EQ(passe.facteurs[1], 1.0);
    // (505 + 640, 35) is 5 + 5 away from (1150, 40); (520 + 640, 30) is 10 + 10 away.
    EXPECT_DOUBLE_EQ(d[0].x, 1145);
    EXPECT_DOUBLE_EQ(d[0].y, 35);
    EXPECT_DOUBLE_EQ(d[0].hauteur, 118);

    // No face in the window: the coarse one stays.
    PasseScriptee vide;
    vide.reponses = {{visage(100, 200, 150)}, {}};
    auto g = detecter_avec(std::ref(vide), frame);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_DOUBLE_EQ(g[0].x, 100);
}

TEST(CoarseThenFine, TwoCoarseFacesRefinedOntoTheSameFaceCountOnce) {
    const cv::Mat frame(H, W, CV_8UC3, cv::Scalar::all(0));
    // A small coarse face (a child) beside a tall one: the child's window shows only the
    // adult at full resolution, and the nearest refined face of each window is the adult.
    PasseScriptee passe;
    Detection adulte = visage(400, 200, 200), enfant = visage(620, 330, 60);
    adulte.score = 0.95;
    enfant.score = 0.82;
    // Windows (window coordinates): the adult's at (160, 0), the child's at (324, 40).
    Detection adulte_fin = visage(240, 198, 204);  // (400, 198) in the frame
    adulte_fin.score = 0.96;
    Detection adulte_fin_bis = visage(80, 160, 200);  // (404, 200) in the frame
    adulte_fin_bis.score = 0.93;
    passe.reponses = {{adulte, enfant}, {adulte_fin}, {adulte_fin_bis}};
    const auto d = detecter_avec(std::ref(passe), frame);
    ASSERT_EQ(passe.tailles.size(), 3u);  // both coarse faces were refined
    ASSERT_EQ(d.size(), 1u);
    EXPECT_DOUBLE_EQ(d[0].score, 0.96);  // the better of the two copies
    EXPECT_DOUBLE_EQ(d[0].x, 400);

    // Two distinct faces side by side stay two.
    PasseScriptee deux;
    deux.reponses = {{visage(100, 100, 200), visage(700, 100, 200)}, {visage(100, 100, 200)}, {visage(380, 100, 200)}};
    EXPECT_EQ(detecter_avec(std::ref(deux), frame).size(), 2u);
}

}  // namespace
}  // namespace vireline::ostravel::visages

namespace vireline::ostravel::visages {
namespace {

TEST(ConventionEntree, EachModelGetsItsOwnChannelOrderAndScale) {
    cv::Mat face(2, 3, CV_32FC3);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) face.at<cv::Vec3f>(y, x) = cv::Vec3f(10.0f * x, 100.0f + y, 255.0f);  // B, G, R
    }
    // SFace: red-green-blue values 0..255 as they are.
    const cv::Mat sface = entree_empreinte(face, jeu_zoo().empreinte.entree);
    ASSERT_EQ(sface.size[1], 3);
    EXPECT_FLOAT_EQ(sface.ptr<float>(0, 0)[1 * 3 + 2], 255.0f);  // red plane first
    EXPECT_FLOAT_EQ(sface.ptr<float>(0, 1)[1 * 3 + 2], 101.0f);  // green
    EXPECT_FLOAT_EQ(sface.ptr<float>(0, 2)[1 * 3 + 2], 20.0f);   // blue last
    // MobileFaceNet: red-green-blue, (x − 127.5) / 128.
    const cv::Mat mfn = entree_empreinte(face, jeu_substituts().empreinte.entree);
    EXPECT_FLOAT_EQ(mfn.ptr<float>(0, 0)[0], (255.0f - 127.5f) / 128.0f);
    EXPECT_FLOAT_EQ(mfn.ptr<float>(0, 2)[2], (20.0f - 127.5f) / 128.0f);
}

}  // namespace
}  // namespace vireline::ostravel::visages
