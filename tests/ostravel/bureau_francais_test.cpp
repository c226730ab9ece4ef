// What a French desktop did to the analysis: GTK switches the C library's numeric locale,
// and every number written with printf or read with strtod then took a decimal comma.
// ffmpeg refused "-t 1,000" as an invalid duration, and "lavfi.blur=3.5" read
// as 3. Each builder and reader below is run under that locale.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "derush/csv.h"
#include "ostravel/beat/shot_quality.h"
#include "ostravel/contenu/contenu.h"
#include "ostravel/contenu/contenu_regards.h"
#include "ostravel/coupe/mesure.h"
#include "ostravel/resolve/images.h"
#include "ostravel/resolve/sonde_media.h"
#include "ostravel/resolve/valeur.h"
#include "support/locale_fr.h"

namespace vireline::ostravel {
namespace {

class FrenchDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!francais_.active()) GTEST_SKIP() << "pas de locale fr_FR sur ce système (scripts/generer-locale-fr)";
    }
    test::LocaleNumeriqueFrancaise francais_;
};

// The value that follows `option` in `args`.
std::string apres(const std::vector<std::string>& args, const std::string& option) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == option) return args[i + 1];
    }
    return "(absent)";
}

TEST_F(FrenchDesktop, FfmpegArgumentsKeepTheirDot) {
    const auto mesure = coupe::profil_arguments("plan.mov", 1.0, 2.5, 4.0);
    EXPECT_EQ(apres(mesure, "-ss"), "1.00");
    EXPECT_EQ(apres(mesure, "-t"), "2.50");
    const auto score = beat::scoring_arguments("plan.mov", {}, 1.0, 0.5);
    EXPECT_EQ(apres(score, "-ss"), "1.000");
    EXPECT_EQ(apres(score, "-t"), "0.500");
    EXPECT_EQ(beat::python_float(2.5), "2.5");
    EXPECT_EQ(resolve::texte_cadence(23.976), "23.976");
}

TEST_F(FrenchDesktop, FfmpegOutputReadsWhole) {
    const beat::Measurements m = beat::parse_measurements("lavfi.blur=3.5\nlavfi.signalstats.YAVG=120.25\n");
    EXPECT_EQ(m.blur, std::vector<double>{3.5});
    EXPECT_EQ(m.yavg, std::vector<double>{120.25});
    const auto mesures = coupe::lire_mesures(
        "pts_time:0.25\nlavfi.blur=2.75\nlavfi.signalstats.YDIF=1.5\n"
        "lavfi.signalstats.YAVG=99.5\n");
    ASSERT_EQ(mesures.size(), 1u);
    EXPECT_EQ(mesures[0].temps, 0.25);
    EXPECT_EQ(mesures[0].flou, 2.75);
    EXPECT_EQ(contenu::energies_des_bords("lavfi.signalstats.YAVG=12.5"), std::vector<double>{12.5});
}

TEST_F(FrenchDesktop, ResolveValuesKeepTheirDot) {
    EXPECT_EQ(resolve::Valeur(std::string("29.97")).nombre(), 29.97);
    EXPECT_EQ(resolve::Valeur(0.5).texte(), "0.5");
}

TEST_F(FrenchDesktop, ContentNoteAndReportAreUnchanged) {
    contenu::Contenu c;
    c.images = 3;
    c.visage_taille = 0.3;
    c.visage_qualite = 0.8;
    c.images_sourire = 3;
    c.images_regard = 3;
    EXPECT_DOUBLE_EQ(contenu::note_contenu(c), 0.95);
    // The report keeps its comma by design, from the same digits.
    EXPECT_EQ(derush::csv::virgule_decimale(0.4567, 3), "0,457");
}

}  // namespace
}  // namespace vireline::ostravel
