// Reading a sorted folder back: order, names, colours, speech, what the walk leaves out, and
// the conference interleave.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ostravel/montage/couleurs.h"
#include "ostravel/montage/entrelacement.h"
#include "ostravel/montage/lecture_rangement.h"
#include "ostravel/texte_unicode.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::montage {
namespace {

namespace fs = std::filesystem;
using vireline::test::TempDir;
using vireline::test::write_file;

// Clips only need to exist with a clip extension to be read; their content is never opened.
void clips(const fs::path& dossier, std::initializer_list<const char*> noms) {
    // The folders are not created beforehand; the helper has to make the missing parents.
    for (const char* n : noms) write_file(dossier / n, "x");
}

std::vector<std::string> noms(const std::vector<Section>& sections) {
    std::vector<std::string> out;
    for (const auto& s : sections) out.push_back(s.nom);
    return out;
}

// A section reduced to its name, without folder or clips: the colour, speech and conference rules
// tested below work from the name.
Section section(const std::string& nom) { return Section{nom, {}, {}, {}, true}; }

TEST(LectureRangement, VoyageInTheOrderOfTheDaysWithSpeechesLast) {
    TempDir t;
    const fs::path r = t.path() / "Voyage";
    clips(r / "Jour 1 - 24.09" / "01 - Arrivée", {"a.mp4", "b.MOV"});
    clips(r / "Jour 2 - 25.09" / "01 - Bateau", {"a.mp4", "b.mp4"});
    clips(r / "Jour 2 - 25.09" / "01 - Bateau" / "Drone", {"DJI_1.mp4", "DJI_2.mp4"});
    clips(r / "Jour 2 - 25.09" / "02 - Soirée", {"a.mp4", "b.mp4"});
    clips(r / "Jour 2 - 25.09" / "03 - Discours", {"a.mp4", "b.mp4"});
    clips(r / "Jour 9 - 02.10" / "01 - Plage", {"a.mp4"});
    clips(r / "Jour 10 - 03.10" / "01 - Piscine", {"a.mp4"});
    // Written last, yet expected right after the first boat folder and its drone clips: the order
    // comes from the names, not from the creation.
    clips(r / "Jour 2 - 25.09" / "01 - Bateau 2", {"a.mp4"});

    const auto s = lire_rangement(r);
    const std::string d = SEPARATEUR_NOM;
    // Numbers compare by value, so day 9 comes before day 10. A sub-folder follows its parent
    // directly, and the speeches of day 2 leave their day to close the whole list.
    EXPECT_EQ(noms(s), (std::vector<std::string>{
                           "Jour 1 - 24.09" + d + "01 - Arrivée", "Jour 2 - 25.09" + d + "01 - Bateau",
                           "Jour 2 - 25.09" + d + "01 - Bateau" + d + "Drone", "Jour 2 - 25.09" + d + "01 - Bateau 2",
                           "Jour 2 - 25.09" + d + "02 - Soirée", "Jour 9 - 02.10" + d + "01 - Plage",
                           "Jour 10 - 03.10" + d + "01 - Piscine", "Jour 2 - 25.09" + d + "03 - Discours"}));
    std::vector<std::string> couleurs;
    for (const auto& x : s) couleurs.push_back(couleur(x));
    // The drone sub-folder keeps its moment's colour (the boat's), not the drone's.
    EXPECT_EQ(couleurs,
              (std::vector<std::string>{"Apricot", "Navy", "Navy", "Navy", "Purple", "Teal", "Teal", "Violet"}));
    ASSERT_EQ(s[0].clips.size(), 2u);
    EXPECT_EQ(s[0].clips[0].filename(), "a.mp4");
    EXPECT_EQ(s[0].dossier, r / "Jour 1 - 24.09" / "01 - Arrivée");
}

TEST(LectureRangement, WalkLeavesOutWhatIsNotARush) {
    TempDir t;
    const fs::path r = t.path() / "Carte";
    clips(r / "01 - Mairie", {"clip2.mp4", "clip10.mp4", "clip1.mp4", ".cache.mp4", "notes.txt", "photo.jpg"});
    clips(r / "Non analyses", {"casse.mp4"});
    clips(r / "Photos", {"p.mp4"});
    clips(r / ".Trash", {"x.mp4"});
    // Proxy folders, recognised here at the root and inside a moment, give no section. "02 -
    // Cocktail" holds nothing else and so disappears too.
    clips(r / "Proxy" / "105_PRXY", {"C0001.MP4"});
    clips(r / "02 - Cocktail" / "C0001_PRXY", {"C0002.MP4"});
    write_file(r / "Ostravel_derush.csv", "a;b\n");
    write_file(r / "Ostravel_derush_undo.csv", "a;b\n");
    fs::create_directories(r / "03 - Vide" / "Sous");  // only folders: no section

    // The target lies outside the sorted folder. Neither the linked folder nor the linked clip may
    // be read, or rushs from elsewhere would enter the montage.
    TempDir dehors;
    clips(dehors.path() / "Ailleurs", {"loin.mp4"});
    fs::create_directory_symlink(dehors.path() / "Ailleurs", r / "04 - Lien");
    fs::create_symlink(dehors.path() / "Ailleurs" / "loin.mp4", r / "01 - Mairie" / "lien.mp4");

    const auto s = lire_rangement(r);
    ASSERT_EQ(noms(s), std::vector<std::string>{"01 - Mairie"});
    std::vector<std::string> fichiers;
    for (const auto& c : s[0].clips) fichiers.push_back(c.filename().string());
    // Numeric order again: clip10 comes after clip2, where a plain text sort would put it before.
    EXPECT_EQ(fichiers, (std::vector<std::string>{"clip1.mp4", "clip2.mp4", "clip10.mp4"}));

    const auto proxys = proxys_du_rangement(r);
    ASSERT_EQ(proxys.size(), 2u);
    // The proxies left out of the sections are still found here, keyed by file name without
    // extension, with a list of paths under each key.
    EXPECT_EQ(proxys.at("C0001").front().filename(), "C0001.MP4");
    EXPECT_TRUE(proxys.count("C0002"));
}

TEST(LectureRangement, RootClipsComeFirstAndEmptyOrMissingRootsSayWhy) {
    TempDir t;
    const fs::path r = t.path() / "Jamais trié";
    // Clips lying directly in the root form a section named after the root itself, placed before
    // those of the sub-folders.
    clips(r, {"b.mp4", "a.mp4"});
    clips(r / "01 - Repas", {"c.mp4"});
    const auto s = lire_rangement(r);
    EXPECT_EQ(noms(s), (std::vector<std::string>{"Jamais trié", "01 - Repas"}));

    const fs::path vide = t.path() / "Vide";
    fs::create_directories(vide / "01 - Rien");
    // A folder that exists but holds no clip is refused with another message than a folder that is
    // missing.
    write_file(vide / "01 - Rien" / "notes.txt", "");
    try {
        lire_rangement(vide);
        FAIL() << "no clip should raise";
    } catch (const MontageImpossible& e) {
        EXPECT_EQ(std::string(e.what()), "Aucun rush trouvé sous « " + vide.string() + " ».");
    }
    try {
        lire_rangement(t.path() / "absent");
        FAIL() << "a missing root should raise";
    } catch (const MontageImpossible& e) {
        EXPECT_EQ(std::string(e.what()), "« " + (t.path() / "absent").string() + " » n'est pas un dossier.");
    }
}

TEST(LectureRangement, NamesAreComposedAndOddCharactersSurvive) {
    TempDir t;
    const fs::path r = t.path() / "R";
    // The literal is cut in two because a hex escape swallows every hex digit that follows:
    // joined, the "e" would be read as part of \x81.
    const std::string nfd =
        "01 - Soire\xCC\x81"
        "e";  // "Soirée" with a combining accent
    clips(r / nfd, {"a;b.mp4", "\"q\".mp4", "\xF0\x9F\x8E\x89.mp4"});
    const auto s = lire_rangement(r);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].nom, "01 - Soirée");
    EXPECT_EQ(couleur(s[0]), "Purple");
    // Only the displayed name is composed. The path keeps its original bytes, since a file system
    // that compares bytes would not find the folder under the composed spelling.
    EXPECT_EQ(s[0].dossier, r / nfd);  // the folder as it is on disk
    EXPECT_EQ(s[0].clips.size(), 3u);
}

TEST(Couleurs, WholeWordsAndTheMomentDecide) {
    const std::string d = SEPARATEUR_NOM;
    // The deepest component with a keyword decides, and the search climbs when it has none: "01 -
    // Divers" takes Teal from "Jour 3 - Plage", and a camera folder takes Yellow from its moment.
    // Drone and B-roll are the exception: below a moment they yield to its colour (Navy for the
    // boat, Olive for the church), and their own colour serves only when they stand alone.
    const std::vector<std::pair<std::string, std::string>> cas = {
        {"01 - Préparation homme", "Apricot"},  // an abbreviation begins a word
        {"02 - Adjoint au maire", ""},          // no "dj" inside a word
        {"03 - Château", ""},                   // no "eau" inside a word
        {"04 - Piscine et eau", "Teal"},
        {"05 - Séance photos", "Lime"},  // "photos" comes before "séance"
        {"06 - Scène et DJ", "Violet"},
        {"07 - Interviews", "Violet"},  // a plural is the same word
        {"11 - Drone", "Chocolate"},    // a drone sequence of its own
        {"04 - B-roll", "Tan"},
        {"01 - Mairie" + d + "Caméra 2 - GH5", "Yellow"},
        {"01 - Mairie" + d + "Caméra 1", "Yellow"},
        {"Jour 2" + d + "01 - Bateau" + d + "Drone", "Navy"},
        {"01 - Église" + d + "B-roll", "Olive"},
        {"Jour 3 - Plage" + d + "01 - Divers", "Teal"},  // the deeper component has no keyword
        {"12 - Soirée dansante", "Purple"},
    };
    for (const auto& [nom, attendu] : cas) EXPECT_EQ(couleur(section(nom)), attendu) << nom;
    Section imposee = section("01 - Mairie");
    // A tint set on the section beats its name, which would give Yellow here.
    imposee.teinte = "Pink";
    EXPECT_EQ(couleur(imposee), "Pink");
    for (const auto& c : PALETTE()) EXPECT_NE(c, "Orange");
    for (const auto& m : COULEURS()) EXPECT_NE(m.couleur, "Orange");
    // Clip colours and marker colours are two different sets of names, so a clip colour is
    // translated for its marker; an unknown one falls back to Blue.
    EXPECT_EQ(couleur_marqueur("Apricot"), "Sand");
    EXPECT_EQ(couleur_marqueur("Chocolate"), "Cocoa");
    EXPECT_EQ(couleur_marqueur("Inconnue"), "Blue");
    EXPECT_EQ(couleur_chute("Sol ou plafond"), "Tan");
    EXPECT_EQ(couleur_chute("autre"), "Blue");
}

TEST(Couleurs, OneSpeechTestForEveryQuestion) {
    const std::string d = SEPARATEUR_NOM;
    // The speech word may sit in any component, with or without a number, and a camera or B-roll
    // level below does not cancel it. It must fill its component though: "Discours et danse" is a
    // mixed moment, not a speech.
    const std::vector<std::pair<std::string, bool>> cas = {
        {"03 - Discours", true},
        {"Jour 2" + d + "03 - Discours", true},
        {"08 - Prises de parole" + d + "Caméra 1 - S5", true},
        {"03 - Discours" + d + "B-roll", true},
        {"02 - Interviews", true},
        {"03 - Discours et danse", false},
        {"Discours", true},
        {"09 - Soirée", false},
    };
    for (const auto& [nom, parole] : cas) EXPECT_EQ(est_parole(section(nom)), parole) << nom;
    // The same name is true for speech above: the two questions are independent, and one section
    // can answer yes to both.
    EXPECT_TRUE(est_broll(section("03 - Discours" + d + "B-roll")));
    EXPECT_TRUE(est_broll(section("14 - B-roll")));
    EXPECT_FALSE(est_broll(section("14 - B-roll divers")));
    // Gives the audience or B-roll label without its number, also when a camera folder lies below.
    // An empty result means that the section is a passage, as for "02 - B".
    EXPECT_EQ(_mix(section("12 - Public assis")), "Public assis");
    EXPECT_EQ(_mix(section("12 - Public assis" + d + "Caméra 1")), "Public assis");
    EXPECT_EQ(_mix(section("02 - B" + d + "B-roll")), "B-roll");
    EXPECT_EQ(_mix(section("02 - B")), "");
}

TEST(TexteUnicode, NaturalOrder) {
    EXPECT_TRUE(avant_naturel("Jour 9", "Jour 10"));
    EXPECT_FALSE(avant_naturel("Jour 10", "Jour 9"));
    EXPECT_TRUE(avant_naturel("01 - Bateau", "01 - Bateau 2"));
    EXPECT_TRUE(avant_naturel("1", "01"));  // same value: fewer zeros first, never equal
    EXPECT_EQ(comparer_naturel("a", "a"), 0);
    EXPECT_TRUE(avant_naturel("Z", "É"));                                                 // code points beyond digits
    // These runs have 20 and 21 digits, beyond what a 64-bit integer can hold, so they cannot be
    // compared by converting them.
    EXPECT_TRUE(avant_naturel("clip99999999999999999999", "clip100000000000000000000"));  // no overflow
}

// The conference of the reference case, dates by clip.
struct Conference {
    TempDir t;
    std::vector<Section> sections;
    HeuresDeTournage heures;

    // Builds a section with clips c0, c1 and so on, and records their times in heures as a side
    // effect, so heures is complete only once all the sections are built. A NaN means an undated
    // clip: it is listed in the section but gets no entry in heures. No file is written, the paths
    // are only names.
    Section dossier(const std::string& nom, const std::vector<double>& temps) {
        Section s{nom, t.path() / nom, {}, {}, true};
        for (std::size_t i = 0; i < temps.size(); ++i) {
            fs::path c = t.path() / nom / ("c" + std::to_string(i) + ".mp4");
            s.clips.push_back(c);
            if (!std::isnan(temps[i])) heures[c.string()] = temps[i];
        }
        return s;
    }
};

std::vector<std::pair<std::string, std::size_t>> resume(const std::vector<Section>& s) {
    std::vector<std::pair<std::string, std::size_t>> out;
    for (const auto& x : s) out.emplace_back(x.nom, x.clips.size());
    return out;
}

TEST(Entrelacement, ReferenceConference) {
    Conference c;
    // By date alone, only the seated clip of 12 falls between A (10) and B (20), while 22 to 25
    // come after B has begun. Two of them are moved back before B, so the five split into 3 and 2.
    // The standing audience, dated 1 and 2, opens the montage, and the B-roll of 26 goes between B
    // and the passage of 30.
    c.sections = {c.dossier("01 - A", {10, 11}),           c.dossier("02 - B", {20, 21}),
                  c.dossier("03 - B + C", {30}),           c.dossier("12 - Public assis", {12, 22, 23, 24, 25}),
                  c.dossier("13 - Public debout", {1, 2}), c.dossier("14 - B-roll", {26})};
    ASSERT_TRUE(est_conference(c.sections));
    const auto e = entrelacer(c.sections, c.heures);
    EXPECT_EQ(resume(e), (std::vector<std::pair<std::string, std::size_t>>{{"13 - Public debout", 2},
                                                                           {"01 - A", 2},
                                                                           {"12 - Public assis", 3},
                                                                           {"02 - B", 2},
                                                                           {"12 - Public assis", 2},
                                                                           {"14 - B-roll", 1},
                                                                           {"03 - B + C", 1}}));
    std::vector<std::string> passages;
    for (const auto& s : e) {
        // Passages take successive colours in playing order, whereas an audience or B-roll piece
        // takes the fixed colour of its label, so both halves of "12 - Public assis" look the
        // same.
        if (s.marqueur) passages.push_back(s.teinte);
        else EXPECT_EQ(s.teinte, couleur_mix(_mix(s)));
    }
    EXPECT_EQ(passages, (std::vector<std::string>{"Blue", "Green", "Teal"}));
    // The moved audience clips are the ones closest to B's start (22, 23).
    EXPECT_EQ(e[2].clips[1].filename(), "c1.mp4");
    EXPECT_EQ(e[2].clips[2].filename(), "c2.mp4");
}

TEST(Entrelacement, UndatedClipsLandDeterministicallyAtTheirSectionsEnd) {
    const double nd = std::nan("");
    Conference c;
    // The undated clip is the second of its folder, c1, with dated ones on both sides, so finding
    // it last shows that it was really moved.
    c.sections = {c.dossier("01 - A", {10}), c.dossier("02 - B", {20}), c.dossier("12 - Public assis", {12, nd, 13}),
                  c.dossier("13 - Public debout", {nd, nd})};
    const auto e1 = entrelacer(c.sections, c.heures);
    const auto e2 = entrelacer(c.sections, c.heures);
    // The same input must give the same montage twice, first in names and counts, then clip by
    // clip.
    ASSERT_EQ(resume(e1), resume(e2));
    for (std::size_t i = 0; i < e1.size(); ++i) EXPECT_EQ(e1[i].clips, e2[i].clips);
    // Assis: its undated clip follows 12 and 13 in the gap before B; debout: nothing dated,
    // so after the last passage.
    EXPECT_EQ(resume(e1), (std::vector<std::pair<std::string, std::size_t>>{
                              {"01 - A", 1}, {"12 - Public assis", 3}, {"02 - B", 1}, {"13 - Public debout", 2}}));
    EXPECT_EQ(e1[1].clips.back().filename(), "c1.mp4");
    // Without any date the order stays the folders' and nothing is lost.
    const auto e3 = entrelacer(c.sections, {});
    std::size_t total = 0;
    for (const auto& s : e3) total += s.clips.size();
    // 1 + 1 + 3 + 2 clips went in.
    EXPECT_EQ(total, 7u);
}

TEST(Entrelacement, NotAConferenceWithoutAudienceOrWithOnePassage) {
    // A conference needs at least two passages and an audience section, seated or standing; B-roll
    // does not count as an audience.
    EXPECT_FALSE(est_conference({section("01 - A"), section("02 - B"), section("14 - B-roll")}));
    EXPECT_FALSE(est_conference({section("01 - A"), section("12 - Public assis")}));
    EXPECT_TRUE(est_conference({section("01 - A"), section("02 - B"), section("13 - Public debout")}));
}

}  // namespace
}  // namespace vireline::ostravel::montage
