// The conversion LUTs: the makers' curves (reference points, and agreement with
// OpenColorIO's camera transforms where it has one), the matrices, the common rendering,
// and the generated files (complete, valid .cube, the same bytes at every run).

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include <OpenColorIO/OpenColorIO.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "courbes_log.h"
#include "ostravel/couleur/emplacement_luts.h"
#include "ostravel/couleur/lut_cube.h"
#include "ostravel/fondation/ffmpeg.h"
#include "primaires.h"
#include "rendu_rec709.h"
#include "support/temp_dir.h"

namespace OCIO = OCIO_NAMESPACE;
namespace luts = vireline::outils::luts;
namespace couleur = vireline::ostravel::couleur;

namespace {

// 18 % grey (and 90 % white where the document tables it) as each document publishes them,
// in code values / 1023 (Canon: signal in IRE, legal range). Where a document gives only the
// formula, the value is that of colour-science's implementation of the same document.
struct PointReference {
    const char* cle;
    double reflectance;
    double code;       // CV / 1023, or IRE for Canon
    double tolerance;  // in the same unit
    bool ire;
    const char* source;
};

const PointReference POINTS[] = {
    {"vlog", 0.18, 433.0 / 1023, 0.6 / 1023, false, "V-Log manual: 18 % grey 433"},
    {"vlog", 0.90, 602.0 / 1023, 0.6 / 1023, false, "V-Log manual: 90 % white 602"},
    {"slog3", 0.18, 420.0 / 1023, 0.6 / 1023, false, "S-Log3 summary: 18 % grey 420"},
    {"slog3", 0.90, 598.0 / 1023, 0.6 / 1023, false, "S-Log3 summary: 90 % white 598"},
    {"slog2", 0.18, 347.0 / 1023, 0.6 / 1023, false, "S-Log2 summary: 18 % grey 347"},
    {"slog2", 0.90, 582.0 / 1023, 0.6 / 1023, false, "S-Log2 summary: 90 % white 582"},
    {"clog3", 0.18, 0.343, 0.0006, true, "Canon: Canon Log 3 18 % grey 34.3 %"},
    {"clog", 0.18, 0.328, 0.0006, true, "Canon: Canon Log 18 % grey 32.8 %"},
    {"clog", 0.0, 0.073, 0.0006, true, "Canon: Canon Log 0 % black 7.3 %"},
    {"flog", 0.18, 470.0 / 1023, 0.6 / 1023, false, "F-Log data sheet: 18 % grey 470"},
    {"flog", 0.90, 705.0 / 1023, 0.6 / 1023, false, "F-Log data sheet: 90 % white 705"},
    {"flog2", 0.18, 0.391, 0.0005, false, "F-Log2 data sheet: 18 % grey 39.1 %"},
    {"flog2c", 0.18, 0.391, 0.0005, false, "F-Log2 C: the F-Log2 curve"},
    {"nlog", 0.18, 0.3636677, 1e-6, false, "N-Log: colour-science"},
    {"dlog", 0.18, 0.3987645, 1e-6, false, "D-Log: colour-science"},
    {"applelog", 0.18, 0.4882724, 1e-6, false, "Apple Log: colour-science"},
    {"logc3", 0.18, 0.3910068, 1e-6, false, "LogC3 EI 800: ARRI"},
    {"logc4", 0.18, 0.2783958, 1e-6, false, "LogC4: ARRI"},
    {"log3g10", 0.18, 1.0 / 3.0, 1e-5, false, "Log3G10: 18 % grey at 1/3"},
    {"bmdfilm5", 0.18, 0.3835616, 2e-5, false, "Film Gen 5: Blackmagic"},
};

TEST(CourbesLog, PublishedReferencePoints) {
    std::cout << "profil      reflect.   attendu     obtenu\n";
    for (const auto& p : POINTS) {
        const auto& profil = luts::profil_log(p.cle);
        const double code = luts::vers_code(profil.courbe, p.reflectance);
        const double obtenu = p.ire ? luts::ire_depuis_code(code) : code;
        std::cout << fmt::format("{:<11} {:>6.2f}  {:>10.6f} {:>10.6f}  ({})\n", p.cle, p.reflectance, p.code, obtenu,
                                 p.source);
        EXPECT_NEAR(obtenu, p.code, p.tolerance) << p.cle << " " << p.source;
        // And back: the decoding is the encoding's inverse.
        EXPECT_NEAR(luts::vers_lineaire(profil.courbe, code), p.reflectance, 1e-6) << p.cle;
    }
}

TEST(CourbesLog, EveryCurveIsMonotonicAndInvertibleOverTheCodeRange) {
    for (const auto& profil : luts::profils_log()) {
        double precedent = -1e9;
        for (int i = 0; i <= 1023; ++i) {
            const double code = i / 1023.0;
            const double lin = luts::vers_lineaire(profil.courbe, code);
            ASSERT_TRUE(std::isfinite(lin)) << profil.cle << " " << i;
            EXPECT_GE(lin, precedent) << profil.cle << " code " << i;
            precedent = lin;
            // Apple Log's floor (R0) is not invertible below it; the published linear and log
            // pieces meet within 0.2 code value (S-Log2 at code 90, D-Log's rounded constants).
            if (code > 0.01) EXPECT_NEAR(luts::vers_code(profil.courbe, lin), code, 2e-4) << profil.cle << " " << i;
        }
    }
}

TEST(Primaires, Rec709ToAcesMatchesThePublishedMatrix) {
    // sRGB/Rec.709 → ACES2065-1 with the Bradford adaptation, as the ACES documentation lists it.
    const luts::Mat3 publiee{
        {{0.4397010, 0.3829780, 0.1773350}, {0.0897923, 0.8134230, 0.0967616}, {0.0175440, 0.1115440, 0.8707040}}};
    const luts::Mat3 m = luts::rgb_vers_rgb(luts::REC709, luts::ACES_AP0, luts::Adaptation::bradford);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], publiee[i][j], 3e-4) << i << "," << j;
    // A white stays white whatever the space.
    const luts::Vec3 blanc = luts::appliquer(
        luts::rgb_vers_rgb(luts::profil_log("vlog").gamut, luts::ACES_AP0, luts::Adaptation::cat02), {1, 1, 1});
    for (double c : blanc) EXPECT_NEAR(c, 1.0, 1e-9);
}

// OpenColorIO's camera transforms (log and gamut → ACES2065-1) against ours on a 33³ grid.
struct Couvert {
    const char* cle;
    const char* style;
    bool ire;  // OpenColorIO's Canon transforms take the legal-range signal
};
const Couvert COUVERTS[] = {
    {"vlog", "PANASONIC_VLOG-VGAMUT_to_ACES2065-1", false},
    {"slog3cine", "SONY_SLOG3-SGAMUT3.CINE_to_ACES2065-1", false},
    {"slog3", "SONY_SLOG3-SGAMUT3_to_ACES2065-1", false},
    {"clog3", "CANON_CLOG3-CGAMUT_to_ACES2065-1", true},
    {"clog2", "CANON_CLOG2-CGAMUT_to_ACES2065-1", true},
    {"logc3", "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1", false},
    {"log3g10", "RED_LOG3G10-RWG_to_ACES2065-1", false},
};

TEST(CourbesLog, AgreeWithOpenColorIOCameraTransforms) {
    auto config = OCIO::Config::CreateRaw();
    std::cout << "profil      transformation OpenColorIO                    moyenne    max   (×1023)\n";
    for (const auto& c : COUVERTS) {
        auto t = OCIO::BuiltinTransform::Create();
        t->setStyle(c.style);
        auto cpu = config->getProcessor(t)->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                                                     OCIO::OPTIMIZATION_NONE);
        const auto& profil = luts::profil_log(c.cle);
        constexpr int N = 33;
        double somme = 0, max = 0;
        for (int b = 0; b < N; ++b)
            for (int g = 0; g < N; ++g)
                for (int r = 0; r < N; ++r) {
                    const luts::Vec3 entree{r / (N - 1.0), g / (N - 1.0), b / (N - 1.0)};
                    float o[3] = {static_cast<float>(entree[0]), static_cast<float>(entree[1]),
                                  static_cast<float>(entree[2])};
                    cpu->applyRGB(o);
                    luts::Vec3 code = entree;
                    if (c.ire)
                        for (double& v : code) v = luts::code_depuis_ire(v);
                    const luts::Vec3 nous = luts::vers_aces(profil, code);
                    for (int k = 0; k < 3; ++k) {
                        // Linear light spans several stops above 1: compare relative to the
                        // value there, absolutely below.
                        const double e = std::abs(nous[k] - o[k]) / std::max(1.0, std::abs(nous[k]));
                        somme += e;
                        max = std::max(max, e);
                    }
                }
        const double moyenne = somme / (N * N * N * 3);
        std::cout << fmt::format("{:<11} {:<45} {:>7.4f} {:>7.4f}\n", c.cle, c.style, moyenne * 1023, max * 1023);
        EXPECT_LT(moyenne, 1.0 / 1023) << c.cle;
        EXPECT_LT(max, 4.0 / 1023) << c.cle;
    }
}

TEST(RenduRec709, GreyStaysNeutralAndLandsWhereTheAcesVideoOutputPutsIt) {
    const luts::RenduRec709 rendu;
    for (const auto& profil : luts::profils_log()) {
        const double code = luts::vers_code(profil.courbe, 0.18);
        const luts::Vec3 v = rendu.afficher(luts::vers_aces(profil, {code, code, code}));
        // ACES 1.0 SDR video puts 18 % grey at 0.3895 (BT.1886 code), whatever the camera.
        EXPECT_NEAR(v[0], 0.3895, 0.002) << profil.cle;
        EXPECT_NEAR(v[1], v[0], 0.001) << profil.cle;
        EXPECT_NEAR(v[2], v[0], 0.001) << profil.cle;
    }
}

std::filesystem::path dossier_genere() {
    return couleur::dossier_luts(vireline::ostravel::fondation::Environnement::courant());
}

TEST(LutsGenerees, EverySeventeenFileIsACompleteCubeThatConvertsGrey) {
    for (const auto& profil : luts::profils_log()) {
        const auto fichier = dossier_genere() / ("Vireline " + profil.cle + ".cube");
        ASSERT_TRUE(std::filesystem::is_regular_file(fichier)) << fichier;
        const couleur::LutCube lut = couleur::lire_cube(fichier);
        EXPECT_EQ(lut.titre, "Vireline " + profil.cle);
        EXPECT_EQ(lut.dimension, 3);
        EXPECT_EQ(lut.taille, 33);
        EXPECT_FALSE(lut.commentaires.empty());
        // Every grey of the grid stays grey, and brighter greys come out brighter.
        float precedent = -1;
        for (int i = 0; i < lut.taille; ++i) {
            const auto& e = lut.entree(i, i, i);
            EXPECT_NEAR(e[1], e[0], 0.001) << profil.cle << " " << i;
            EXPECT_NEAR(e[2], e[0], 0.001) << profil.cle << " " << i;
            EXPECT_GE(e[0], precedent) << profil.cle << " " << i;
            precedent = e[0];
        }
        // The camera's 18 % grey, as Resolve sees a legal-range file, lands at ACES' video grey
        // (between grid points, the trilinear reading weighs saturated neighbours in).
        const double ire = luts::ire_depuis_code(luts::vers_code(profil.courbe, 0.18));
        const auto v = lut.appliquer({ire, ire, ire});
        for (double c : v) EXPECT_NEAR(c, 0.3895, 0.01) << profil.cle;
    }
}

TEST(LutsGenerees, TheGeneratorGivesTheSameBytesAtEveryRun) {
    vireline::test::TempDir dossier("vireline_luts_");
    const auto r = vireline::ostravel::fondation::run({VIRELINE_GENERATEUR_LUTS, dossier.path().string()});
    ASSERT_EQ(r.returncode, 0) << r.stderr_text;
    for (const auto& profil : luts::profils_log()) {
        const std::string nom = "Vireline " + profil.cle + ".cube";
        EXPECT_EQ(vireline::test::read_file(dossier / nom), vireline::test::read_file(dossier_genere() / nom)) << nom;
    }
    // Nothing else in the folder (no temporary left behind).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier.path()), {}), 17);
}

}  // namespace
