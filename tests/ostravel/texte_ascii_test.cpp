#include <gtest/gtest.h>

#include "ostravel/texte_unicode.h"

using namespace vireline::ostravel;

// Extensions and machine words change case by their ASCII letters only: the bytes of an
// accented letter are never touched (a byte-wise tolower under a Latin-1 locale would).
TEST(CasseAscii, OnlyAsciiLettersChange) {
    struct Cas {
        const char* texte;
        const char* minuscules;
        const char* majuscules;
    };
    for (const Cas& c : {Cas{".MP4", ".mp4", ".MP4"}, Cas{"Video + Audio", "video + audio", "VIDEO + AUDIO"},
                         Cas{"Été_Clip.Mov", "Été_clip.mov", "ÉTé_CLIP.MOV"}, Cas{"", "", ""},
                         Cas{"\xff\xc3Z", "\xff\xc3z", "\xff\xc3Z"}}) {
        EXPECT_EQ(minuscules_ascii(c.texte), c.minuscules) << c.texte;
        EXPECT_EQ(majuscules_ascii(c.texte), c.majuscules) << c.texte;
    }
}

// White space is taken off both ends only, and only ASCII white space: a no-break space (a
// French typographer's) or an accented letter at an end stays.
TEST(SansBlancs, TakesAsciiWhiteSpaceOffBothEnds) {
    const std::vector<std::pair<std::string, std::string>> cas = {
        {"  iPhone 12 \n", "iPhone 12"},
        {"\t\r\n\f\v", ""},
        {"", ""},
        {"a b", "a b"},
        {" \xc2\xa0Été\xc2\xa0 ", "\xc2\xa0Été\xc2\xa0"},
        {"x", "x"},
    };
    for (const auto& [texte, attendu] : cas) EXPECT_EQ(sans_blancs(texte), attendu) << texte;
}
