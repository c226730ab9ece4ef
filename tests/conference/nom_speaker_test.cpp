// Names typed on the speaker cards become folder names below the sorted root: whatever is
// typed, the folder is one plain folder inside the root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ostravel/conference/nom_speaker.h"

namespace vireline::ostravel::conference {
namespace {

namespace fs = std::filesystem;

// Runs nom_de_speaker over a table of typed names and checks each outcome against its row. A row
// marked REFUS must throw NomRefuse, a blank one must give an empty name, and the others must give
// exactly the expected text, which is then put behind "01 - " below a root and checked as a path
// and byte by byte.
struct CasNom {
    std::string tape;
    std::string attendu;  // "" for blank; "REFUS" when refused
};

class NomsHostiles : public ::testing::TestWithParam<CasNom> {};

TEST_P(NomsHostiles, StayOnePlainFolderInsideTheRoot) {
    const auto& c = GetParam();
    if (c.attendu == "REFUS") {
        EXPECT_THROW(nom_de_speaker(c.tape), NomRefuse) << c.tape;
        return;
    }
    const std::string nom = nom_de_speaker(c.tape);
    EXPECT_EQ(nom, c.attendu) << c.tape;
    // An empty name has no first character, so front() below must not be reached with one.
    if (nom.empty()) return;
    // As the numbered folder the sorter makes of it.
    const fs::path racine = "/racine";
    // Normalising works on the text alone, so /racine need not exist; a separator left in the name
    // would change the parent.
    const fs::path dossier = (racine / ("01 - " + nom)).lexically_normal();
    EXPECT_EQ(dossier.parent_path(), racine) << c.tape;
    EXPECT_EQ(fs::path(nom).filename().string(), nom) << c.tape;
    EXPECT_NE(nom.front(), '.');
    EXPECT_LE(nom.size(), OCTETS_NOM_MAX);
    // Unsigned, because with a signed char the UTF-8 bytes of é would be negative and pass for
    // control characters.
    for (unsigned char ch : nom) {
        EXPECT_FALSE(ch < 0x20 || ch == 0x7F) << c.tape;
        EXPECT_EQ(std::string("/\\:*?\"<>|").find(static_cast<char>(ch)), std::string::npos) << c.tape;
    }
}

// The last row is 99 + 2 = 101 bytes long; a cut at 100 would split the é, so the whole letter
// goes. The literal is broken after \x01 because the hex escape would swallow the a that follows.
INSTANTIATE_TEST_SUITE_P(
    Table, NomsHostiles,
    ::testing::Values(CasNom{"Katia", "Katia"}, CasNom{"  Jean-Marc  Dupont ", "Jean-Marc Dupont"},
                      CasNom{"Élodie Ænæs", "Élodie Ænæs"}, CasNom{"", ""}, CasNom{"   ", ""}, CasNom{"\t\n", ""},
                      CasNom{"/", "REFUS"}, CasNom{"..", "REFUS"}, CasNom{".", "REFUS"}, CasNom{"../..", "REFUS"},
                      CasNom{"../../etc", "-..-etc"}, CasNom{"../Évasion", "-Évasion"},
                      CasNom{"/etc/passwd", "-etc-passwd"}, CasNom{"a/b", "a-b"}, CasNom{"a\\b", "a-b"},
                      CasNom{".cache", "cache"}, CasNom{"...Léa", "Léa"}, CasNom{"Léa.", "Léa"},
                      CasNom{"K\x01"
                             "a\x1F"
                             "t\x7F",
                             "K-a-t-"},
                      CasNom{"Nom\nsur deux", "Nom sur deux"}, CasNom{"A<b>c:d\"e|f?g*h", "A-b-c-d-e-f-g-h"},
                      CasNom{"CON", "CON_"}, CasNom{"nul.txt", "nul.txt_"}, CasNom{"com1", "com1_"},
                      CasNom{"Compagnie", "Compagnie"},
                      CasNom{"\xC2\x85"
                             "Zoé",
                             "-Zoé"},
                      CasNom{"\xFF\xFE", "REFUS"}, CasNom{"Zo\xC3", "REFUS"}, CasNom{"***", "REFUS"},
                      CasNom{std::string(150, 'x'), std::string(100, 'x')},
                      CasNom{std::string(99, 'x') + "é", std::string(99, 'x')}));

}  // namespace
}  // namespace vireline::ostravel::conference
