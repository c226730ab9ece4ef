// The rules that turn one frame's observations into its reading, and the content score.
#include <gtest/gtest.h>

#include "ostravel/contenu/contenu.h"
#include "ostravel/contenu/contenu_image.h"
#include "ostravel/contenu/contenu_regards.h"
#include "ostravel/vision/empreinte_image.h"

namespace vireline::ostravel::contenu {
namespace {

using vision::Boite;
using vision::Visage;

// The first argument is the left edge, not the centre: a face at 0.2 with a width of 0.1 is
// centred at 0.25. The vertical position is fixed, as no case here varies it.
Visage visage(double x, double largeur, double hauteur, std::optional<double> lacet = std::nullopt) {
    return {Boite{x, 0.3, largeur, hauteur}, lacet};
}

struct CasDominant {
    const char* description;
    std::vector<Visage> visages;
    bool dominant;
};

TEST(VisageDominant, Bounds) {
    const CasDominant cas[] = {
        {"no face", {}, false},
        {"lone face at every bound: 0.12 high, centred at 0.25, yaw 0.8", {visage(0.2, 0.1, 0.12, 0.8)}, true},
        {"centred at 0.75", {visage(0.7, 0.1, 0.2)}, true},
        {"too small", {visage(0.45, 0.1, 0.1199)}, false},
        {"off centre left", {visage(0.1, 0.2, 0.3)}, false},
        {"off centre right", {visage(0.7, 0.1001, 0.3)}, false},
        {"turned away", {visage(0.4, 0.2, 0.3, -0.81)}, false},
        {"yaw absent", {visage(0.4, 0.2, 0.3)}, true},
        {"second face exactly half its height", {visage(0.4, 0.2, 0.3), visage(0.0, 0.1, 0.15)}, false},
        {"second face under half its height", {visage(0.4, 0.2, 0.3), visage(0.0, 0.1, 0.1499)}, true},
        {"largest face listed second", {visage(0.0, 0.1, 0.1), visage(0.4, 0.2, 0.3)}, true},
        {"largest off centre, smaller one centred", {visage(0.0, 0.1, 0.3), visage(0.45, 0.1, 0.13)}, false},
    };
    for (const auto& c : cas) EXPECT_EQ(visage_dominant(c.visages), c.dominant) << c.description;
}

// An eye can be missing in two ways, as a null option or as an empty list of points, and the cases
// below need both. The height can be varied because landmarks are matched to a face by the height
// of its box.
vision::ReperesVisage yeux(std::optional<std::vector<vision::Point>> gauche,
                           std::optional<std::vector<vision::Point>> droit, double hauteur = 0.3) {
    return {Boite{0.4, 0.3, 0.2, hauteur}, std::move(gauche), std::move(droit)};
}

// An eye whose opening (height over width) is `ouverture`.
std::vector<vision::Point> oeil(double ouverture) { return {{0.1, 0.5}, {0.3, 0.5 + 0.2 * ouverture}, {0.2, 0.5}}; }

// An eye counts as closed strictly below an opening of 0.2. For oeil(0.1) the points span 0.2 in
// width and 0.02 in height, which gives 0.1. Eyes that cannot be measured, including one of zero
// width that would mean dividing by zero, are left out, and the other decides alone. With none
// measured the answer is open.
TEST(YeuxFermes, BothMeasuredEyesMustLookClosed) {
    struct Cas {
        const char* description;
        vision::ReperesVisage reperes;
        bool fermes;
    } cas[] = {
        {"both closed", yeux(oeil(0.1), oeil(0.15)), true},
        {"one open", yeux(oeil(0.1), oeil(0.35)), false},
        {"opening exactly at the threshold", yeux(oeil(0.2), oeil(0.1)), false},
        {"only the left eye exists", yeux(oeil(0.05), std::nullopt), true},
        {"right eye has no point", yeux(std::vector<vision::Point>{}, oeil(0.05)), true},
        {"zero-width eye is not measured", yeux(std::vector<vision::Point>{{0.2, 0.1}, {0.2, 0.9}}, oeil(0.05)), true},
        {"no eye measured", yeux(std::nullopt, std::vector<vision::Point>{}), false},
    };
    for (const auto& c : cas) EXPECT_EQ(yeux_fermes(c.reperes), c.fermes) << c.description;
}

// Puts the same box in all four lists, because mesures_visage joins them by box height. The eyes
// are open at 0.4, so a test that wants them closed has to replace the landmarks.
vision::Observations visage_complet(double hauteur, std::map<std::string, double> expressions,
                                    std::optional<double> qualite = 0.7) {
    vision::Observations o;
    const Boite b{0.4, 0.3, 0.2, hauteur};
    o.visages.push_back({b, std::nullopt});
    o.qualites.push_back({b, qualite});
    o.expressions.push_back({b, std::move(expressions)});
    o.reperes.push_back({b, oeil(0.4), oeil(0.4)});
    return o;
}

// A smile needs Smile strictly above Neutral, or a joyful expression as the best score. In the
// last case Smile and Neutral tie at 0.1 and Disgust leads, so neither rule holds. With no score
// at all both missing values are equal, which is again no smile.
TEST(MesuresVisage, SmileRules) {
    struct Cas {
        std::map<std::string, double> scores;
        bool sourire;
    } cas[] = {
        {{}, false},
        {{{"Smile", 0.6}, {"Neutral", 0.3}}, true},
        {{{"Smile", 0.3}, {"Neutral", 0.6}}, false},
        {{{"Neutral", 0.9}}, false},                  // missing Smile counts as -99
        {{{"Smile", 0.01}}, true},                    // missing Neutral counts as -99
        {{{"Scream", 0.7}, {"Neutral", 0.2}}, true},  // best expression is a joyful one
        {{{"Scream", 0.5}, {"Neutral", 0.6}}, false},
        {{{"Disgust", 0.8}, {"Smile", 0.1}, {"Neutral", 0.1}}, false},
    };
    for (const auto& c : cas) {
        auto m = mesures_visage(visage_complet(0.3, c.scores));
        EXPECT_EQ(m.sourire, c.sourire) << ::testing::PrintToString(c.scores);
    }
}

TEST(MesuresVisage, MatchedOnHeightOfTheLargestExpressionFace) {
    vision::Observations o = visage_complet(0.25, {{"Neutral", 1.0}}, 0.8);
    // A smaller second face, with closed eyes and a smile, must not decide for the largest.
    const Boite petite{0.0, 0.0, 0.1, 0.1};
    // The small face is inserted at the front of each list, so code that simply took the first
    // entry would report a smile, a quality of 0.99 and closed eyes.
    o.expressions.insert(o.expressions.begin(), {petite, {{"Smile", 1.0}}});
    o.qualites.insert(o.qualites.begin(), {petite, 0.99});
    o.reperes.insert(o.reperes.begin(), {petite, oeil(0.01), oeil(0.01)});
    o.regards.push_back({"VNFaceGazeLookingAtCamera"});  // any face looking in counts
    auto m = mesures_visage(o);
    EXPECT_DOUBLE_EQ(m.taille, 0.25);
    EXPECT_DOUBLE_EQ(m.qualite, 0.8);
    EXPECT_FALSE(m.sourire);
    EXPECT_TRUE(m.regard);
    EXPECT_FALSE(m.yeux_fermes);

    // Capture quality and landmarks of another height, or without value: 0 and eyes open.
    o = visage_complet(0.25, {{"Smile", 1.0}}, std::nullopt);
    // The two heights tried lie on either side of the matching tolerance around 0.25: a gap of
    // 0.0000011 is another face, and a gap of 0.0000009 is the same one.
    o.reperes = {yeux(oeil(0.01), oeil(0.01), 0.2500011)};
    o.regards = {{"away"}};
    m = mesures_visage(o);
    EXPECT_DOUBLE_EQ(m.qualite, 0.0);
    EXPECT_FALSE(m.yeux_fermes);
    EXPECT_FALSE(m.regard);
    o.reperes = {yeux(oeil(0.01), oeil(0.01), 0.2500009)};
    // This box has another position and another width than the expression face, and is still
    // matched: height alone decides.
    o.qualites = {{Boite{0, 0, 0.1, 0.2500009}, 0.6}};
    m = mesures_visage(o);
    EXPECT_TRUE(m.yeux_fermes);
    EXPECT_DOUBLE_EQ(m.qualite, 0.6);

    // No expression observation: nothing measured, even with faces elsewhere.
    o.expressions.clear();
    m = mesures_visage(o);
    EXPECT_EQ(m.taille, 0.0);
    EXPECT_FALSE(m.sourire || m.regard || m.yeux_fermes);
}

// In each joint the first number is the height, growing upwards, and the second the confidence.
vision::Corps corps(std::map<std::string, vision::Articulation> a) { return {std::move(a)}; }

// A hand must exceed its shoulder by strictly more than 0.02, with joints kept from a confidence
// of 0.3. In double arithmetic 0.52 − 0.5 comes out slightly above 0.02, while 0.5 + 0.02 equals
// 0.52, so the way the comparison is written decides the case at the margin. Persons are counted,
// not hands, and the third body of the last case has no shoulder to compare with, hence 2.
TEST(BrasLeves, HandAboveShoulderByTheMargin) {
    struct Cas {
        const char* description;
        std::vector<vision::Corps> corps;
        int attendu;
    } cas[] = {
        {"left hand up", {corps({{"left_hand_joint", {0.8, 0.9}}, {"left_shoulder_1_joint", {0.6, 0.9}}})}, 1},
        {"hand exactly at the margin",
         {corps({{"left_hand_joint", {0.52, 0.9}}, {"left_shoulder_1_joint", {0.5, 0.9}}})},
         0},
        {"unsure hand dropped",
         {corps({{"right_hand_joint", {0.9, 0.29}}, {"right_shoulder_1_joint", {0.6, 0.9}}})},
         0},
        {"hand at the confidence floor",
         {corps({{"right_hand_joint", {0.9, 0.3}}, {"right_shoulder_1_joint", {0.6, 0.3}}})},
         1},
        {"both hands up count once",
         {corps({{"left_hand_joint", {0.9, 0.9}},
                 {"left_shoulder_1_joint", {0.6, 0.9}},
                 {"right_hand_joint", {0.9, 0.9}},
                 {"right_shoulder_1_joint", {0.6, 0.9}}})},
         1},
        {"hand just above the margin",
         {corps({{"left_hand_joint", {0.5201, 0.9}}, {"left_shoulder_1_joint", {0.5, 0.9}}})},
         1},
        {"hand down", {corps({{"left_hand_joint", {0.3, 0.9}}, {"left_shoulder_1_joint", {0.6, 0.9}}})}, 0},
        {"two persons",
         {corps({{"left_hand_joint", {0.9, 0.9}}, {"left_shoulder_1_joint", {0.6, 0.9}}}),
          corps({{"right_hand_joint", {0.9, 0.9}}, {"right_shoulder_1_joint", {0.6, 0.9}}}),
          corps({{"right_hand_joint", {0.9, 0.9}}})},
         2},
    };
    for (const auto& c : cas) EXPECT_EQ(bras_leves(c.corps), c.attendu) << c.description;
}

// The floors are inclusive: of 0.5, 0.49 and 0.9 two people are counted, and a label is kept at
// 0.15 but not at 0.1499.
TEST(LireImage, ThresholdsAndReportedFailure) {
    vision::Observations o;
    o.humains = {{0.5}, {0.49}, {0.9}};
    o.etiquettes = {{"people", 0.15}, {"beach", 0.1499}};
    auto l = lire_image(o);
    EXPECT_EQ(l.personnes, 2);
    EXPECT_EQ(l.etiquettes, (std::map<std::string, double>{{"people", 0.15}}));

    // A reading that failed arrives as a null option and gives an empty result instead of an
    // exception, so one bad frame does not stop the caller.
    l = lire_image(std::nullopt);
    EXPECT_EQ(l.personnes, 0);
    EXPECT_TRUE(l.etiquettes.empty());
    EXPECT_FALSE(l.dominant);
    EXPECT_EQ(l.mesures.taille, 0.0);
    EXPECT_EQ(l.bras_leves, 0);
}

// The vectors are compared element by element, so a request that is added, dropped or merely moved
// fails here.
TEST(DemandeImage, EightRequestsInOrderWithFaceRevision3) {
    using vision::Requete;
    const auto d = demande_image();
    EXPECT_EQ(d.requetes, (std::vector<Requete>{Requete::humains, Requete::classification, Requete::visages,
                                                Requete::qualite_visages, Requete::expressions, Requete::regard,
                                                Requete::pose, Requete::reperes}));
    EXPECT_EQ(d.revision_visages, 3);
}

// The integers follow one another without names: frames, smiles, looks, closed eyes, then frames
// of the eye pass. Leaving out the last one means that no such pass took place.
Contenu lu(double taille, double qualite, int images, int sourires, int regards, int fermes, int yeux = 0) {
    Contenu c;
    c.visage_taille = taille;
    c.visage_qualite = qualite;
    c.images = images;
    c.images_sourire = sourires;
    c.images_regard = regards;
    c.images_yeux_fermes = fermes;
    c.images_yeux = yeux;
    return c;
}

// The score is 0.45 × presence + 0.25 × quality + 0.2 × smiles + 0.1 × looks − 0.1 × closed eyes,
// kept at 0 or above. Presence rises from 0 at a size of 0.08 to 1 at 0.3, so 0.19 is halfway and
// gives 0.225. The rounding case adds about 0.0409, 0.0833 and 0.0667, which makes 0.191. Closed
// eyes at 2 out of 8 remove 0.025, leaving 0.425.
TEST(NoteContenu, WeightsAndBounds) {
    struct Cas {
        const char* description;
        Contenu c;
        double note;
    } cas[] = {
        {"no frame", lu(0.5, 1, 0, 0, 0, 0), 0.0},
        {"no face", lu(0.0, 1, 3, 3, 3, 0), 0.0},
        {"face at 0.08: presence 0, at most 0.55", lu(0.08, 1, 3, 3, 3, 0), 0.55},
        {"face at 0.3: presence 1", lu(0.3, 0, 3, 0, 0, 0), 0.45},
        {"face above 0.3 stays at presence 1", lu(0.9, 0, 3, 0, 0, 0), 0.45},
        {"half presence", lu(0.19, 0, 3, 0, 0, 0), 0.225},
        {"everything", lu(0.3, 1, 3, 3, 3, 0), 1.0},
        {"closed eyes over frames", lu(0.3, 0, 3, 0, 0, 3), 0.35},
        {"closed eyes over the eye pass", lu(0.3, 0, 3, 0, 0, 2, 8), 0.425},
        {"eye pass closing more frames than analysed", lu(0.3, 0, 3, 0, 0, 8, 8), 0.35},
        {"never below 0", lu(0.08, 0, 3, 0, 0, 3), 0.0},
        {"rounded to 3 decimals", lu(0.1, 0.3333, 3, 1, 0, 0), 0.191},
    };
    for (const auto& c : cas) EXPECT_DOUBLE_EQ(note_contenu(c.c), c.note) << c.description;
}

// With no analysed frame nothing is known, so the answer is false; absence of people can be
// claimed only once frames were looked at and none had anyone.
TEST(SansPersonne, NeedsAnAnalysedFrame) {
    Contenu c;
    EXPECT_FALSE(sans_personne(c));
    c.images = 2;
    EXPECT_TRUE(sans_personne(c));
    c.images_avec_personnes = 1;
    EXPECT_FALSE(sans_personne(c));
}

// The instants lie at 20, 50 and 80 % of the duration. A zero or negative duration still yields
// one instant, so the sample is never empty.
TEST(InstantsEchantillon, ThreeInstantsOrOneAtZero) {
    EXPECT_EQ(instants_echantillon(10.0), (std::vector<double>{2.0, 5.0, 8.0}));
    EXPECT_EQ(instants_echantillon(0.0), (std::vector<double>{0.0}));
    EXPECT_EQ(instants_echantillon(-1.0), (std::vector<double>{0.0}));
}

TEST(Empreinte, LittleEndianFloats) {
    const std::vector<double> valeurs = {1.0, -2.5, 3.25e-3};
    auto octets = vision::octets_flottants(valeurs);
    ASSERT_EQ(octets.size(), 12u);
    EXPECT_EQ(octets[0], 0x00);  // 1.0f = 0x3F800000, least significant byte first
    EXPECT_EQ(octets[3], 0x3F);
    auto f = flottants_petit_boutiens(octets);
    ASSERT_EQ(f.size(), 3u);
    // The third value is not exact in a float, so what comes back is compared with the rounded
    // float and not with the original double.
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(f[i], static_cast<float>(valeurs[i]));
    // Six bytes hold one whole float and two bytes of the next, so one value remains.
    octets.resize(6);  // a partial float at the end is left out
    EXPECT_EQ(flottants_petit_boutiens(octets).size(), 1u);
    EXPECT_TRUE(flottants_petit_boutiens({}).empty());
}

// A frame is suspect only when nothing speaks for it. An ordinary label clears it from 0.4, while
// a water or drinking label does so at 0.2 or even 0.1. Edge energy clears it from 5.5 upwards,
// and a missing energy also counts in its favour.
TEST(SurveySol, SuspectFrameRules) {
    using E = vision::Etiquette;
    struct Cas {
        const char* description;
        std::vector<E> etiquettes;
        std::optional<double> energie;
        bool suspect;
    } cas[] = {
        {"nothing sure, no edges", {}, 1.0, true},
        {"labels under 0.1 are not kept", {{"sea", 0.09}, {"floor", 0.05}}, 5.4, true},
        {"a sure label", {{"structure", 0.4}}, 1.0, false},
        {"just under sure", {{"structure", 0.3999}}, 1.0, true},
        {"water label", {{"pool", 0.2}}, 1.0, false},
        {"drinking label", {{"drinking_glass", 0.1}}, 1.0, false},
        {"edges at the threshold", {}, 5.5, false},
        {"no edge value", {}, std::nullopt, false},
    };
    for (const auto& c : cas) EXPECT_EQ(image_suspecte(c.etiquettes, c.energie), c.suspect) << c.description;
}

// Only the YAVG values are taken, in the order of the text. The sample mixes in a frame header and
// a YMIN line that must be skipped, and writes the numbers as a decimal, as an integer, with an
// exponent and without the bracketed prefix.
TEST(SurveySol, EdgeEnergiesReadFromDiagnosticText) {
    const std::string texte =
        "[Parsed_metadata_3 @ 0x55] frame:0    pts:0       pts_time:0\n"
        "[Parsed_metadata_3 @ 0x55] lavfi.signalstats.YMIN=0\n"
        "[Parsed_metadata_3 @ 0x55] lavfi.signalstats.YAVG=3.25\n"
        "[Parsed_metadata_3 @ 0x55] lavfi.signalstats.YAVG=12\n"
        "lavfi.signalstats.YAVG=1e-2\n";
    EXPECT_EQ(energies_des_bords(texte), (std::vector<double>{3.25, 12.0, 0.01}));
    EXPECT_TRUE(energies_des_bords("").empty());
}

}  // namespace
}  // namespace vireline::ostravel::contenu
