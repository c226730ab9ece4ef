/*
 * Checks the number writers and readers against exact expected values: decimals carry a dot, and a
 * text that is not a number from end to end is refused, except by lire_reel_debut, which reads a
 * leading number and reports how far it went. The last test repeats part of these cases under a
 * French numeric locale and skips where that locale cannot be had.
 */
#include <clocale>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "ostravel/fondation/nombres.h"
#include "support/locale_fr.h"

namespace vireline::ostravel::fondation {
namespace {

TEST(MachineNumbers, WriteWithADot) {
    struct Cas {
        double valeur;
        int decimales;
        std::string attendu;
    } cas[] = {
        {1.0, 6, "1.000000"}, {1.0, 3, "1.000"}, {2.345, 2, "2.35"},           {-0.25, 2, "-0.25"},
        {12.5, 0, "12"},      {0.0, 1, "0.0"},   {1234567.0, 2, "1234567.00"},
    };
    for (const Cas& c : cas) EXPECT_EQ(decimales(c.valeur, c.decimales), c.attendu) << c.valeur;
    EXPECT_EQ(court(29.97), "29.97");
    EXPECT_EQ(court(25.0), "25");
    EXPECT_EQ(court(0.1 + 0.2), "0.30000000000000004");
    // 30000/1001 is 29.97002997…: six significant digits give 29.9700, and the trailing zeros are
    // dropped.
    EXPECT_EQ(significatifs(30000.0 / 1001.0, 6), "29.97");
    EXPECT_EQ(significatifs(23.976, 6), "23.976");
    EXPECT_EQ(significatifs(25.0, 6), "25");
}

TEST(MachineNumbers, ReadLikeTheCLocale) {
    EXPECT_EQ(lire_reel("12.345000"), 12.345);
    EXPECT_EQ(lire_reel(" 3.5\n"), 3.5);
    EXPECT_EQ(lire_reel("+2"), 2.0);
    EXPECT_EQ(lire_reel("-1e-3"), -0.001);
    for (const char* faux : {"", " ", "N/A", "1,5", "1.5x", "--1", "+-1"}) EXPECT_FALSE(lire_reel(faux)) << faux;

    std::size_t lus = 0;
    EXPECT_EQ(lire_reel_debut("0.25 fin", &lus), 0.25);
    EXPECT_EQ(lus, 4u);
    // The count includes the leading blanks: two blanks and "7e2" make 5, so the caller can go on
    // from the comma.
    EXPECT_EQ(lire_reel_debut("  7e2,", &lus), 700.0);
    EXPECT_EQ(lus, 5u);
    EXPECT_FALSE(lire_reel_debut("x1", &lus));
    EXPECT_EQ(lus, 0u);
    // Too large for a double: refused, not returned as infinity.
    EXPECT_FALSE(lire_reel("1e999"));

    EXPECT_EQ(lire_entier(" 42 "), 42);
    EXPECT_EQ(lire_entier("-7"), -7);
    for (const char* faux : {"", "4.2", "12a", "a"}) EXPECT_FALSE(lire_entier(faux)) << faux;
}

// What GTK does to the process on a French desktop: the C library then writes and reads
// decimal commas. Every text above must stay the same.
TEST(MachineNumbers, AFrenchNumericLocaleChangesNothing) {
    test::LocaleNumeriqueFrancaise francais;
    if (!francais.active()) GTEST_SKIP() << "pas de locale fr_FR sur ce système (scripts/generer-locale-fr)";
    // The fault this guards against: printf follows the locale.
    char texte[32];
    // Proves that the locale is really in force; otherwise the checks below would pass without
    // testing anything.
    std::snprintf(texte, sizeof texte, "%f", 1.0);
    ASSERT_STREQ(texte, "1,000000");

    EXPECT_EQ(decimales(1.0, 6), "1.000000");
    EXPECT_EQ(court(29.97), "29.97");
    EXPECT_EQ(significatifs(23.976, 6), "23.976");
    EXPECT_EQ(lire_reel("12.345"), 12.345);
    EXPECT_FALSE(lire_reel("12,345"));
    std::size_t lus = 0;
    EXPECT_EQ(lire_reel_debut("1.5,2", &lus), 1.5);
    EXPECT_EQ(lus, 3u);
}

}  // namespace
}  // namespace vireline::ostravel::fondation
