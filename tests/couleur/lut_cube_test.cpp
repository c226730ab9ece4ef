// The .cube reader and writer: every keyword of the format, round trips, the interpolation,
// and damaged files refused with a message instead of a wrong LUT.

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "ostravel/couleur/lut_cube.h"
#include "support/locale_virgule.h"
#include "support/temp_dir.h"

namespace couleur = vireline::ostravel::couleur;

namespace {

// A 2³ LUT that swaps red and blue.
const char* const ECHANGE =
    "TITLE \"Échange R B\"\n"
    "# a comment\n"
    "LUT_3D_SIZE 2\n"
    "\n"
    "0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n";

TEST(LutCube, ReadsTitleCommentsSizeAndEntriesRedFastest) {
    const auto lut = couleur::lire_cube_texte(ECHANGE);
    EXPECT_EQ(lut.titre, "Échange R B");
    ASSERT_EQ(lut.commentaires.size(), 1u);
    EXPECT_EQ(lut.commentaires[0], "a comment");
    EXPECT_EQ(lut.dimension, 3);
    EXPECT_EQ(lut.taille, 2);
    // Entry (r=1, g=0, b=0) is the second line: red varies fastest.
    EXPECT_EQ(lut.entree(1, 0, 0), (std::array<float, 3>{0, 0, 1}));
    // The table is linear in each channel, so interpolating between its corners gives the exact
    // swap.
    const auto v = lut.appliquer({0.25, 0.5, 0.75});
    EXPECT_NEAR(v[0], 0.75, 1e-6);
    EXPECT_NEAR(v[1], 0.5, 1e-6);
    EXPECT_NEAR(v[2], 0.25, 1e-6);
    // Outside the domain: clipped.
    const auto hors = lut.appliquer({-1, 2, 0.5});
    // The input is first clipped to (0, 1, 0.5), then red and blue are swapped, giving (0.5, 1,
    // 0).
    EXPECT_NEAR(hors[0], 0.5, 1e-6);
    EXPECT_NEAR(hors[1], 1.0, 1e-6);
    EXPECT_NEAR(hors[2], 0.0, 1e-6);
}

TEST(LutCube, DomainAndInputRangeScaleTheInput) {
    struct Cas {
        const char* entete;
        double entree, attendu;
    };
    // Each expected value is (input - min) / (max - min): 1 in 0..2 gives 0.5, 0 in -1..1 gives
    // 0.5, and 1 in 0..4 gives 0.25. The last case also requires the 1D range keyword to be
    // accepted in a 3D LUT.
    const Cas cas[] = {
        {"DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n", 1.0, 0.5},
        {"LUT_3D_INPUT_RANGE -1 1\n", 0.0, 0.5},
        {"LUT_1D_INPUT_RANGE 0 4\n", 1.0, 0.25},
    };
    for (const auto& c : cas) {
        // The eight rows form an identity cube, red fastest, so the output is the input as scaled
        // by the header alone.
        const std::string texte =
            std::string("LUT_3D_SIZE 2\n") + c.entete + "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
        const auto lut = couleur::lire_cube_texte(texte);
        EXPECT_NEAR(lut.appliquer({c.entree, c.entree, c.entree})[0], c.attendu, 1e-6) << c.entete;
    }
}

TEST(LutCube, OneDimensionalLutsInterpolatePerChannel) {
    // Three rows put the nodes at 0, 0.5 and 1. The middle row differs per column, so a channel
    // read from the wrong column shows up.
    const auto lut = couleur::lire_cube_texte("LUT_1D_SIZE 3\n0 0 0\n0.25 0.5 1\n1 1 1\n");
    EXPECT_EQ(lut.dimension, 1);
    const auto v = lut.appliquer({0.25, 0.5, 0.75});
    // 0.25 is halfway between the first two nodes: (0 + 0.25) / 2 = 0.125. Blue at 0.75 lies
    // between two nodes that are both 1.
    EXPECT_NEAR(v[0], 0.125, 1e-6);
    EXPECT_NEAR(v[1], 0.5, 1e-6);
    EXPECT_NEAR(v[2], 1.0, 1e-6);
}

TEST(LutCube, WrittenTextReadsBackEqualAndIsLocaleProof) {
    vireline::test::LocaleVirgule virgule;  // a decimal-comma C locale must not leak in
    auto lut = couleur::lire_cube_texte(ECHANGE);
    lut.domaine_max = {1.5, 1.5, 1.5};
    // A negative value and one above 1 must be written as they are, not clipped to 0..1.
    lut.valeurs[3] = {0.123456f, -0.5f, 2.25f};
    const std::string texte = couleur::texte_cube(lut);
    EXPECT_NE(texte.find("0.123456 -0.500000 2.250000"), std::string::npos) << texte;
    EXPECT_NE(texte.find("DOMAIN_MAX 1.500000 1.500000 1.500000"), std::string::npos);
    const auto relue = couleur::lire_cube_texte(texte);
    EXPECT_EQ(relue.titre, lut.titre);
    EXPECT_EQ(relue.commentaires, lut.commentaires);
    // Exact equality holds because these values fit in the six decimals written; a value such as
    // 1/3 would come back slightly different.
    EXPECT_EQ(relue.valeurs, lut.valeurs);
    EXPECT_EQ(relue.domaine_max, lut.domaine_max);
    EXPECT_EQ(couleur::texte_cube(relue), texte);  // the same bytes again

    vireline::test::TempDir dossier;
    couleur::ecrire_cube(lut, dossier / "a \"b\".cube");  // a path with quotes
    // Comparing the texts checks title, comments, domain and values of the file round trip at
    // once.
    EXPECT_EQ(couleur::texte_cube(couleur::lire_cube(dossier / "a \"b\".cube")), texte);
}

TEST(LutCube, DamagedFilesAreRefusedWithAFrenchMessage) {
    struct Cas {
        const char* nom;
        std::string texte;
        // A fragment searched for in the exception's text, not the whole message.
        const char* message;
    };
    // Exactly the 2³ = 8 rows that size 2 needs, so a case built on it is wrong only in what
    // surrounds the rows.
    const std::string huit = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    // Several cases also lack rows, yet expect the message of their own fault: a bad size, number
    // or keyword has to be reported before the row count is judged. 1e999 overflows and counts as
    // unreadable. The binary case has length 17: 14 characters of header line and 3 control bytes.
    const Cas cas[] = {
        {"tronquée", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n", "tronquée"},
        {"trop de valeurs", "LUT_3D_SIZE 2\n" + huit + "1 1 1\n", "plus de 8 valeurs"},
        {"sans taille", huit, "précède"},
        {"vide", "", "ni LUT_1D_SIZE"},
        {"taille absurde", "LUT_3D_SIZE 100000\n", "taille hors"},
        {"nombre illisible", "LUT_3D_SIZE 2\n0 0 x\n", "n'est pas un nombre"},
        {"deux nombres", "LUT_3D_SIZE 2\n0 0\n", "trois nombres"},
        {"mot-clé inconnu", "LUT_3D_SIZE 2\nBONJOUR 1\n" + huit, "inconnu"},
        {"mot-clé après", "LUT_3D_SIZE 2\n0 0 0\nTITLE \"x\"\n", "après les données"},
        {"titre sans guillemets", "TITLE x\nLUT_3D_SIZE 2\n" + huit, "guillemets"},
        {"domaine inversé", "LUT_3D_SIZE 2\nDOMAIN_MIN 1 1 1\nDOMAIN_MAX 0 0 0\n" + huit, "inversé"},
        {"domaine et plage", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nLUT_3D_INPUT_RANGE 0 1\n" + huit, "ensemble"},
        {"infini", "LUT_3D_SIZE 2\n1e999 0 0\n", "n'est pas un nombre"},
        {"binaire", std::string("LUT_3D_SIZE 2\n\x01\x02\x03", 17), "inconnu"},
    };
    for (const auto& c : cas) {
        // A try block rather than EXPECT_THROW, because the message itself is checked. ADD_FAILURE
        // does not stop the test, so the remaining cases still run.
        try {
            couleur::lire_cube_texte(c.texte, "essai.cube");
            ADD_FAILURE() << c.nom << " : lue sans erreur";
        } catch (const couleur::ErreurLut& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.nom << " : " << e.what();
            // The name given as second argument must appear in the message, so the user knows
            // which file was refused.
            EXPECT_NE(std::string(e.what()).find("essai.cube"), std::string::npos) << c.nom;
        }
    }
    // A file that cannot be opened raises the same type as a damaged one, so callers need a single
    // catch.
    EXPECT_THROW(couleur::lire_cube("/nonexistent/lut.cube"), couleur::ErreurLut);
}

TEST(LutCube, AnIncompleteLutIsNeverWritten) {
    couleur::LutCube lut;
    lut.taille = 2;
    // Size 2 in three dimensions takes eight entries; seven is one short.
    lut.valeurs.resize(7);
    vireline::test::TempDir dossier;
    EXPECT_THROW(couleur::ecrire_cube(lut, dossier / "x.cube"), couleur::ErreurLut);
    // The refusal must not leave an empty or partial file at the destination.
    EXPECT_FALSE(std::filesystem::exists(dossier / "x.cube"));
    // The count is now right, which leaves the title as the reason to refuse: TITLE is delimited
    // by quotes, so a quote inside it could not be read back reliably.
    lut.valeurs.resize(8);
    lut.titre = "with \" quote";
    EXPECT_THROW(couleur::texte_cube(lut), couleur::ErreurLut);
}

}  // namespace
