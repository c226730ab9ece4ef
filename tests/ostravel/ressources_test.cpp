#include "ostravel/fondation/ressources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vireline::ostravel::fondation {
namespace {

namespace fs = std::filesystem;

struct Disposition {
    std::string nom;
    std::string executable;          // relative to the scratch root
    std::vector<std::string> pages;  // every ui/index.html laid in the tree
    std::string attendu;             // relative to the scratch root; "" = the fallback
};

class RessourcesSelonDisposition : public ::testing::TestWithParam<Disposition> {};

TEST_P(RessourcesSelonDisposition, TrouveLeDossierQuiPorteLaPage) {
    const Disposition& d = GetParam();
    test::TempDir racine;
    test::write_file(racine / d.executable, "");
    for (const auto& page : d.pages) test::write_file(racine / page, "<html></html>");
    const fs::path repli = racine / "source";
    const fs::path trouve = dossier_ressources_de(racine / d.executable, repli);
    if (d.attendu.empty()) {
        EXPECT_EQ(trouve, repli);
    } else {
        EXPECT_EQ(trouve, fs::weakly_canonical(racine / d.attendu));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dispositions, RessourcesSelonDisposition,
    ::testing::Values(
        // The Debian package: /usr/bin/vireline and /usr/share/vireline.
        Disposition{"paquet", "usr/bin/vireline", {"usr/share/vireline/ui/index.html"}, "usr/share/vireline"},
        // A build tree: the generated LUTs under build/data, the page only in the source tree.
        Disposition{"arbre_de_construction", "build/vireline", {"source/ui/index.html"}, ""},
        Disposition{"dossier_unique", "app/vireline", {"app/ui/index.html"}, "app"},
        Disposition{"macos",
                    "Vireline.app/Contents/MacOS/vireline",
                    {"Vireline.app/Contents/Resources/ui/index.html"},
                    "Vireline.app/Contents/Resources"},
        // The executable's own folder wins over an installed share/ beside it.
        Disposition{"dossier_avant_share",
                    "usr/bin/vireline",
                    {"usr/bin/ui/index.html", "usr/share/vireline/ui/index.html"},
                    "usr/bin"},
        // A share/vireline without the page (a half-removed install) does not count.
        Disposition{"share_sans_page", "usr/bin/vireline", {"usr/share/vireline/data/x"}, ""}),
    [](const ::testing::TestParamInfo<Disposition>& info) { return info.param.nom; });

TEST(Ressources, SansExecutableConnuLeRepli) { EXPECT_EQ(dossier_ressources_de({}, "/repli"), fs::path("/repli")); }

// The tests run from the build tree: its executables read the source tree's data.
TEST(Ressources, DepuisLArbreDeConstructionLaPageEtLesModeles) {
    EXPECT_TRUE(ressource(fs::path("ui") / "index.html"));
    EXPECT_TRUE(ressource(fs::path("data") / "modele_mariage.json"));
    EXPECT_FALSE(ressource(fs::path("data") / "absent.json"));
}

}  // namespace
}  // namespace vireline::ostravel::fondation
