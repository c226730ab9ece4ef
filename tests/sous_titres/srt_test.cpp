// The SRT writer: the exact bytes of a fixed set of subtitles, whatever the process locale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostravel/sous_titres/srt.h"
#include "support/locale_virgule.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::sous_titres {
namespace {

// The negative and NaN cases both expect zero. 59.9996 s is 59999.6 ms, which rounds to 60000
// before the split into fields; rounding the milliseconds alone after the split would give 1000 in
// a three-digit field.
TEST(SrtTimestamp, MillisecondsRoundedHalfToEvenHoursOnTwoDigitsAtLeast) {
    const struct {
        double secondes;
        const char* attendu;
    } cas[] = {
        {3725.5, "01:02:05,500"},
        {-1.0, "00:00:00,000"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00,000"},
        {0.0, "00:00:00,000"},
        {59.9996, "00:01:00,000"},  // rounding carries into minutes
        {0.0625, "00:00:00,062"},   // 62.5 ms (exact in binary): tie to the even 62
        {0.1875, "00:00:00,188"},   // 187.5 ms: tie to the even 188
        {1.0004, "00:00:01,000"},
        {360000.25, "100:00:00,250"},  // hours are not cut to two digits
    };
    for (const auto& c : cas) EXPECT_EQ(horodatage_srt(c.secondes), c.attendu) << c.secondes;
}

// The second entry starts first, and the third ends at 6.5, before its own start at 7.0. ATTENDU
// therefore expects sorting by start time and an end raised to the start, with the cue kept.
const std::vector<SousTitre> TRANSCRIPTION = {
    {4.25, 6.0, "Merci d'être venus\naussi nombreux."},
    {1.0, 3.2, "Bonjour à tous."},
    {7.0, 6.5, "Fin avant début."},
};

// One blank line separates two blocks and none follows the last, though its text still ends with a
// newline.
const char* const ATTENDU =
    "1\n00:00:01,000 --> 00:00:03,200\nBonjour à tous.\n"
    "\n"
    "2\n00:00:04,250 --> 00:00:06,000\nMerci d'être venus\naussi nombreux.\n"
    "\n"
    "3\n00:00:07,000 --> 00:00:07,000\nFin avant début.\n";

TEST(SrtText, BlocksInStartOrderNumberedFromOneByteForByte) { EXPECT_EQ(texte_srt(TRANSCRIPTION), ATTENDU); }

// A blank line ends a block in SRT, so the one inside the first text has to go, along with the
// carriage return. The whitespace-only cue takes no number: "Suite" becomes 2, not 3.
TEST(SrtText, EmptyLinesInsideATextAndEmptyTextsWouldBreakTheBlocks) {
    const std::vector<SousTitre> sous_titres = {
        {1.0, 2.0, "Première\r\n\nligne"},
        {2.5, 3.0, "  \n "},
        {3.5, 4.5, "Suite"},
    };
    EXPECT_EQ(texte_srt(sous_titres),
              "1\n00:00:01,000 --> 00:00:02,000\nPremière\nligne\n"
              "\n"
              "2\n00:00:03,500 --> 00:00:04,500\nSuite\n");
    EXPECT_EQ(texte_srt({}), "");
}

TEST(SrtFile, WrittenInUtf8UnderADecimalCommaLocaleReplacingThePreviousFile) {
    test::TempDir dossier;
    const auto chemin = dossier / "Mariage - FR.srt";
    test::write_file(chemin, "ancien contenu plus long que le nouveau ...............................................");
    {
        // This scope ends the locale object's life before the file is read back, so only the write
        // runs under it.
        test::LocaleVirgule virgule;
        ecrire_srt(chemin, TRANSCRIPTION);
    }
    EXPECT_EQ(test::read_file(chemin), ATTENDU);
    // A temporary file left beside the result would show up in this list and fail the test.
    EXPECT_EQ(test::noms_dans(dossier.path()), std::vector<std::string>{"Mariage - FR.srt"});
}

TEST(SrtFile, AnUnwritableFolderRaisesAndLeavesNothing) {
    test::TempDir dossier;
    // The folder "absent" is not created beforehand, and the next check also fails if the writer
    // creates it.
    EXPECT_THROW(ecrire_srt(dossier / "absent" / "x.srt", TRANSCRIPTION), std::runtime_error);
    EXPECT_TRUE(test::noms_dans(dossier.path()).empty());
}

}  // namespace
}  // namespace vireline::ostravel::sous_titres
