// Apertium, installed from Debian, translating French to English and back; and when it is
// missing or fails.
#include <gtest/gtest.h>

#include "ostravel/texte_unicode.h"
#include "ostravel/traduction/apertium.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::traduction {
namespace {

namespace fs = std::filesystem;

TEST(Apertium, AFrenchSentenceToEnglishAndBack) {
    TraducteurApertium vers_anglais("fr", "en");
    // A text with its own line break still gives one translation, on its line.
    auto anglais = vers_anglais.traduire({"Le chat mange.", "Nous sommes dans la maison.", "Bonjour\nà tous."});
    ASSERT_EQ(anglais.size(), 3u);
    anglais.pop_back();
    EXPECT_TRUE(contient_mot(texte_minuscules(anglais[0]), "cat")) << anglais[0];
    EXPECT_TRUE(contient_mot(texte_minuscules(anglais[1]), "house")) << anglais[1];

    TraducteurApertium vers_francais("en", "fr");
    const auto retour = vers_francais.traduire(anglais);
    ASSERT_EQ(retour.size(), 2u);
    EXPECT_TRUE(contient_mot(texte_minuscules(retour[0]), "chat")) << retour[0];
    EXPECT_TRUE(contient_mot(texte_minuscules(retour[1]), "maison")) << retour[1];
    EXPECT_FALSE(vers_francais.avertissement().empty());
}

TEST(Apertium, OnlyFrenchAndEnglish) {
    EXPECT_THROW(TraducteurApertium("de", "en"), std::runtime_error);
    EXPECT_TRUE(TraducteurApertium("fr", "en").traduire({}).empty());
}

// An Apertium that is missing, fails, or answers the wrong number of lines: each is an error
// naming what went wrong, never a silent empty or shifted translation.
TEST(Apertium, MissingFailingOrMiscountingIsAnErrorThatSaysWhy) {
    test::TempDir dossier;
    const auto script = [&](const std::string& nom, const std::string& corps) {
        const fs::path chemin = dossier / nom;
        test::write_file(chemin, "#!/bin/sh\n" + corps);
        fs::permissions(chemin, fs::perms::owner_all);
        return chemin.string();
    };
    struct Cas {
        std::string programme;
        std::string message;
    };
    const std::vector<Cas> cas = {
        {(dossier / "absent" / "apertium").string(), "Apertium n'est pas installé"},
        {script("sans_langue", "cat >/dev/null; echo 'Error: Mode fr-es does not exist' >&2; exit 1\n"),
         "Apertium ne traduit pas avec « fr-es » (paquet de langues absent ?) : Error: Mode fr-es does not exist"},
        {script("une_ligne", "cat >/dev/null; echo 'one'\n"), "Apertium a rendu 1 lignes pour 2 phrases."},
    };
    for (const Cas& c : cas) {
        TraducteurApertium traducteur("fr", "en", c.programme);
        try {
            traducteur.traduire({"Le chat mange.", "Nous sommes dans la maison."});
            ADD_FAILURE() << c.programme << " : no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace vireline::ostravel::traduction
