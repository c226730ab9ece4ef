// Apertium, installed from Debian, translating French to English and back.
#include <gtest/gtest.h>

#include "ostravel/texte_unicode.h"
#include "ostravel/traduction/apertium.h"

namespace vireline::ostravel::traduction {
namespace {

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

}  // namespace
}  // namespace vireline::ostravel::traduction
