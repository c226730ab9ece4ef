// Cutting sentences into subtitles, two lines, the translation spread over the same times.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ostravel/sous_titres/decoupage.h"
#include "ostravel/sous_titres/repartition.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::sous_titres {

// Checks the path from recognised sentences to subtitles in two languages: decouper cuts a
// sentence within limits of length and duration, en_lignes breaks a text over two lines, repartir
// spreads a translation over the spoken subtitles' times, and deux_langues joins the steps around
// a translator passed in as a function. phrase_de_mots builds the input and mots_de the expected
// text, so both must spell words alike. PrintTo lets GoogleTest show a subtitle in a failure; it
// sits in the type's own namespace to be found.
void PrintTo(const SousTitre& s, std::ostream* os) {
    *os << "{" << s.debut_s << ", " << s.fin_s << ", \"" << s.texte << "\"}";
}

namespace {

// Words "m00" … as the recogniser gives them (leading space), 0.35 s long every 0.4 s;
// `ponctuation` puts a sign after the word of that index.
parole::Phrase phrase_de_mots(int nombre, const std::map<int, std::string>& ponctuation, double pas_s = 0.4,
                              double duree_mot_s = 0.35, const std::string& racine = "m") {
    parole::Phrase phrase;
    for (int i = 0; i < nombre; ++i) {
        // The two-digit index gives every word the same width up to 99, so the lengths the tests
        // rely on are easy to work out.
        std::string texte = fmt::format(" {}{:02d}", racine, i);
        if (auto signe = ponctuation.find(i); signe != ponctuation.end()) texte += signe->second;
        phrase.mots.push_back({i * pas_s, i * pas_s + duree_mot_s, texte});
        phrase.texte += texte;
    }
    // Drops the blank before the first word. At least one word is needed: substr(1) throws on an
    // empty text, and back() below would be undefined.
    phrase.texte = phrase.texte.substr(1);
    phrase.debut_s = 0.0;
    phrase.fin_s = phrase.mots.back().fin_s;
    return phrase;
}

// Both ends are included, so 0 to 9 gives ten words. The signs and the root must be those given to
// phrase_de_mots, or the texts cannot match.
std::string mots_de(int debut, int fin, const std::map<int, std::string>& ponctuation,
                    const std::string& racine = "m") {
    std::string texte;
    for (int i = debut; i <= fin; ++i) {
        if (i > debut) texte += ' ';
        texte += fmt::format("{}{:02d}", racine, i);
        if (auto signe = ponctuation.find(i); signe != ponctuation.end()) texte += signe->second;
    }
    return texte;
}

void verifier_limites(const std::vector<SousTitre>& sous_titres) {
    for (const SousTitre& s : sous_titres) {
        EXPECT_LE(longueur_caracteres(s.texte), LIGNE * LIGNES) << s.texte;
        EXPECT_LE(s.fin_s - s.debut_s, DUREE_MAX) << s.texte;
        EXPECT_LT(s.debut_s, s.fin_s) << s.texte;
    }
}

TEST(Cutting, ThirtyWordsOverTwelveSecondsCutAfterPunctuationOutsideTheFirstThird) {
    // The comma after m01 lies in the first third of its group and is passed over; the one
    // after m27 comes once the last group no longer needs cutting.
    const std::map<int, std::string> ponctuation = {{1, ","}, {9, ","}, {19, "."}, {27, ","}, {29, "."}};
    // Fifteen words last 14 × 0.4 + 0.35 = 5.95 s and a sixteenth would make 6.35 s, so the first
    // group is m00–m14, cut back to the comma after m09. The next, m10–m24, is cut back to the
    // full stop after m19. The last ten words last 3.95 s and stay whole.
    const auto sous_titres = decouper(phrase_de_mots(30, ponctuation));
    ASSERT_EQ(sous_titres.size(), 3u);
    // The times repeat the arithmetic of phrase_de_mots so that they come out as the same doubles;
    // a rounded literal might not.
    EXPECT_EQ(sous_titres[0], (SousTitre{0.0, 9 * 0.4 + 0.35, mots_de(0, 9, ponctuation)}));
    EXPECT_EQ(sous_titres[1], (SousTitre{10 * 0.4, 19 * 0.4 + 0.35, mots_de(10, 19, ponctuation)}));
    EXPECT_EQ(sous_titres[2], (SousTitre{20 * 0.4, 29 * 0.4 + 0.35, mots_de(20, 29, ponctuation)}));
    verifier_limites(sous_titres);
}

TEST(Cutting, PunctuationOnlyInTheFirstThirdClosesTheWholeGroup) {
    const std::map<int, std::string> ponctuation = {{2, ","}};
    // The comma follows the third of fifteen words, inside the first third, so cutting there would
    // leave a very short subtitle.
    const auto sous_titres = decouper(phrase_de_mots(20, ponctuation));
    ASSERT_EQ(sous_titres.size(), 2u);
    EXPECT_EQ(sous_titres[0].texte, mots_de(0, 14, ponctuation));  // 15 words: 5.95 s
    EXPECT_EQ(sous_titres[1].texte, mots_de(15, 19, ponctuation));
    verifier_limites(sous_titres);
}

TEST(Cutting, LongWordsSpokenFastAreCutAtEightyFourCharacters) {
    // Nine-letter words: eight make 79 characters, a ninth would make 89.
    const auto phrase = phrase_de_mots(20, {}, 0.2, 0.15, "abcdefg");
    // Eight of these words last only 7 × 0.2 + 0.15 = 1.55 s, so the length alone decides the
    // cuts: 8, 8 and 4 words.
    const auto sous_titres = decouper(phrase);
    ASSERT_EQ(sous_titres.size(), 3u);
    EXPECT_EQ(sous_titres[0].texte, mots_de(0, 7, {}, "abcdefg"));
    EXPECT_EQ(sous_titres[1].texte, mots_de(8, 15, {}, "abcdefg"));
    EXPECT_EQ(sous_titres[2].texte, mots_de(16, 19, {}, "abcdefg"));
    verifier_limites(sous_titres);
}

TEST(Cutting, CharactersAreCountedAsCodePointsNotBytes) {
    // 14 words "é…" of 5 letters (10 bytes each): 83 characters fit in one subtitle.
    parole::Phrase phrase;
    for (int i = 0; i < 14; ++i) phrase.mots.push_back({i * 0.3, i * 0.3 + 0.25, " ééééé"});
    // Deliberately unlike the words: the 83 characters expected below can only come from mots.
    phrase.texte = "x";
    phrase.fin_s = phrase.mots.back().fin_s;
    const auto sous_titres = decouper(phrase);
    ASSERT_EQ(sous_titres.size(), 1u);
    EXPECT_EQ(longueur_caracteres(sous_titres[0].texte), 83u);
}

TEST(Cutting, ASentenceWithoutWordTimesSharesItsDurationBetweenItsWords) {
    parole::Phrase courte{1.0, 3.0, "Bonjour à tous, merci d'être venus.", {}};
    EXPECT_EQ(decouper(courte), (std::vector<SousTitre>{{1.0, 3.0, "Bonjour à tous, merci d'être venus."}}));

    // 150 characters over 20 s: never one subtitle of 20 s and 150 characters.
    parole::Phrase longue{10.0, 30.0, {}, {}};
    for (int i = 0; i < 25; ++i) longue.texte += (i ? " " : "") + std::string("salut");
    const auto sous_titres = decouper(longue);
    // Three subtitles of about six seconds could not cover 20 s. The exact count is left open,
    // while the outer times must still be those of the sentence.
    ASSERT_GE(sous_titres.size(), 4u);
    EXPECT_DOUBLE_EQ(sous_titres.front().debut_s, 10.0);
    EXPECT_DOUBLE_EQ(sous_titres.back().fin_s, 30.0);
    verifier_limites(sous_titres);

    EXPECT_TRUE(decouper(parole::Phrase{0.0, 1.0, "   ", {}}).empty());
}

TEST(Cutting, BlankWordsAreIgnoredAndWordsWithoutLeadingSpaceStaySeparate) {
    parole::Phrase phrase{0.0, 2.0, "Oui merci", {{0.0, 0.5, "Oui"}, {0.5, 0.6, "  "}, {0.6, 2.0, "merci"}}};
    EXPECT_EQ(decouper(phrase), (std::vector<SousTitre>{{0.0, 2.0, "Oui merci"}}));
}

TEST(TwoLines, SplitWhereTheLinesAreClosestInCharacters) {
    const struct {
        std::string texte;
        std::string attendu;
    } cas[] = {
        // 65 characters, twelve words: after the sixth 34 | 30 (score 4) beats after the
        // fifth 28 | 36 (8). Counted in bytes, the accents would tie them and pick the fifth.
        {"Voilà notre grand début dans élans pour vous tous deux très chers",
         "Voilà notre grand début dans élans\npour vous tous deux très chers"},
        {"Un texte court qui tient sur une ligne.", "Un texte court qui tient sur une ligne."},
        {std::string(50, 'x'), std::string(50, 'x')},
        // Both lines cannot fit: still the most balanced split.
        {std::string(50, 'a') + " " + std::string(50, 'b'), std::string(50, 'a') + "\n" + std::string(50, 'b')},
        // A tie goes to the first split: "aa bb" | "cc dd" … equal lengths either way.
        {"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd e", "aaaaaaaaaa bbbbbbbbbb\ncccccccccc dddddddddd e"},
    };
    for (const auto& c : cas) EXPECT_EQ(en_lignes(c.texte), c.attendu) << c.texte;
}

TEST(Spreading, WordsGoToSubtitlesInProportionToTheirLengthHalvesToEven) {
    const SousTitre trente{0.0, 2.0, std::string(30, 'a')};
    const SousTitre vingt{2.0, 3.5, std::string(20, 'b')};
    const SousTitre dix{0.0, 1.0, std::string(10, 'c')};
    const SousTitre dix_bis{1.0, 2.0, std::string(10, 'd')};
    // Ten words over 30 and 20 characters give 10 × 30 / 50 = 6, then the other 4. Each share is
    // rounded on its own and the last subtitle takes what remains: five words over two equal texts
    // give 2 and 3. Two words over three texts give 0.67 each, rounded to 1, so the words run out
    // before the third.
    const struct {
        std::string traduction;
        std::vector<SousTitre> parlees;
        std::vector<SousTitre> attendu;
    } cas[] = {
        {"w1 w2 w3 w4 w5 w6 w7 w8 w9 w10",
         {trente, vingt},
         {{0.0, 2.0, "w1 w2 w3 w4 w5 w6"}, {2.0, 3.5, "w7 w8 w9 w10"}}},
        {"a b c d e", {dix, dix_bis}, {{0.0, 1.0, "a b"}, {1.0, 2.0, "c d e"}}},          // 2.5 → 2
        {"a b c d e f g", {dix, dix_bis}, {{0.0, 1.0, "a b c d"}, {1.0, 2.0, "e f g"}}},  // 3.5 → 4
        {"  un   seul\tmot  ", {dix}, {{0.0, 1.0, "un seul mot"}}},
        {"a b", {dix, dix_bis, dix}, {{0.0, 1.0, "a"}, {1.0, 2.0, "b"}}},  // the third gets no word
        {"", {dix, dix_bis}, {}},
        {"rien", {}, {}},
    };
    for (const auto& c : cas) EXPECT_EQ(repartir(c.traduction, c.parlees), c.attendu) << c.traduction;
}

TEST(TwoLanguages, TheSpokenLanguageIsCutAndWholeSentencesTranslatedInOneCall) {
    const std::vector<parole::Phrase> phrases = {
        {1.0, 2.5, "Bonjour à tous.", {}},
        {3.0, 4.0, "Merci.", {}},
    };
    int appels = 0;
    // Answers with one translation per sentence, in the order received, which is how each one
    // finds its times again.
    const Traduire traduire = [&](const std::string& source, const std::string& cible,
                                  const std::vector<std::string>& textes) {
        ++appels;
        EXPECT_EQ(source, "fr");
        EXPECT_EQ(cible, "en");
        EXPECT_EQ(textes, (std::vector<std::string>{"Bonjour à tous.", "Merci."}));
        return std::vector<std::string>{"Hello everyone.", "Thank you."};
    };
    const auto langues = deux_langues("fr", phrases, traduire);
    EXPECT_EQ(appels, 1);
    ASSERT_EQ(langues.size(), 2u);
    EXPECT_EQ(langues.at("fr"), (std::vector<SousTitre>{{1.0, 2.5, "Bonjour à tous."}, {3.0, 4.0, "Merci."}}));
    // Each sentence fits in one spoken subtitle, so its translation lands there whole, with the
    // same times.
    EXPECT_EQ(langues.at("en"), (std::vector<SousTitre>{{1.0, 2.5, "Hello everyone."}, {3.0, 4.0, "Thank you."}}));
}

TEST(TwoLanguages, OtherLanguagesGiveNothingAndAMissingTranslationOnlyTheSpokenOne) {
    const std::vector<parole::Phrase> phrases = {{0.0, 2.0, "Guten Tag.", {}}};
    bool appele = false;
    // Returns fewer texts than it was given, standing for a translation that could not be made.
    const Traduire espion = [&](const std::string&, const std::string&, const std::vector<std::string>&) {
        appele = true;
        return std::vector<std::string>{};
    };
    EXPECT_TRUE(deux_langues("de", phrases, espion).empty());
    // Must be checked before the English call below, which sets the flag.
    EXPECT_FALSE(appele);

    const auto anglais = deux_langues("en", {{0.0, 2.0, "Good morning.", {}}}, espion);
    EXPECT_TRUE(appele);
    EXPECT_EQ(anglais.at("en"), (std::vector<SousTitre>{{0.0, 2.0, "Good morning."}}));
    // The key is still expected, with an empty list: at() would throw if the language were left
    // out.
    EXPECT_TRUE(anglais.at("fr").empty());
}

}  // namespace
}  // namespace vireline::ostravel::sous_titres
