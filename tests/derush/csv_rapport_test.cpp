/*
 * Checks the text side of the sorter: quoting and reading CSV, laying out the report, and choosing
 * the files a scan returns. The report tests fill rows in memory, turn them into text with
 * texte_rapport, drop the three-byte mark at its start and read the rest back with csv::lire, so
 * writer and reader have to agree. The scan tests use empty files, so names and places alone
 * decide the result.
 */
#include <cstdlib>
#include <gtest/gtest.h>

#include "derush/csv.h"
#include "derush/rapport.h"
#include "derush/scan.h"
#include "support/temp_dir.h"

namespace vireline::derush {
namespace {

namespace fs = std::filesystem;

TEST(Csv, QuotesOnlyWhenNeeded) {
    EXPECT_EQ(csv::champ("simple", ';'), "simple");
    EXPECT_EQ(csv::champ("a;b", ';'), "\"a;b\"");
    // Quoting depends on the separator in use: a comma is ordinary text when fields are split on
    // semicolons, and needs quotes only in the comma form.
    EXPECT_EQ(csv::champ("a,b", ';'), "a,b");
    EXPECT_EQ(csv::champ("a,b", ','), "\"a,b\"");
    EXPECT_EQ(csv::champ("dit \"oui\"", ';'), "\"dit \"\"oui\"\"\"");
    EXPECT_EQ(csv::champ("deux\nlignes", ';'), "\"deux\nlignes\"");
    EXPECT_EQ(csv::enregistrement({"a", "b"}, ','), "a,b\r\n");
}

TEST(Csv, ParseRoundTripsTrickyFields) {
    // The records cover a separator and quotes in one field, a line break inside a field, and an
    // empty first field. A reader that split the text on line ends would cut the second record in
    // two.
    std::vector<std::vector<std::string>> records = {
        {"destination", "origine"}, {"/a/b, c\"d\".mov", "/x/y\nz.mov"}, {"", "/é/è.mp4"}};
    std::string text;
    for (const auto& r : records) text += csv::enregistrement(r, ',');
    EXPECT_EQ(csv::lire(text, ','), records);
}

TEST(Csv, DecimalCommaRoundsLikeFixedPoint) {
    // 12.25 has an exact binary form, so it really lies halfway between 12.2 and 12.3. The report
    // test meets the same case with 0.125, written as 0,12.
    EXPECT_EQ(csv::virgule_decimale(12.25, 1), "12,2");  // exact tie goes to even
    EXPECT_EQ(csv::virgule_decimale(12.26, 1), "12,3");
    EXPECT_EQ(csv::virgule_decimale(0.0, 3), "0,000");
    EXPECT_EQ(csv::virgule_decimale(0.6666, 2), "0,67");
}

TEST(Report, SubFolderColumn) {
    EXPECT_EQ(sous_dossier("/r", "/r/a.mp4"), "");
    EXPECT_EQ(sous_dossier("/r", "/r/Jour 1/Drone/a.mp4"), "Jour 1/Drone");
}

TEST(Report, LayoutHeaderAndColumns) {
    LigneAnalyse scored;
    scored.path = "/r/sub/clip;1.mp4";
    scored.duration = 12.25;
    scored.category = "Meilleurs plans";
    scored.composite = 0.7;
    scored.sharpness = 0.81234;
    scored.motion = 0.5;
    scored.brightness = 1.0;
    scored.sequence = "Cérémonie";
    scored.broll = true;
    scored.camera = "Sony ILCE-7M3";
    scored.note_contenu = 0.4567;
    scored.visage = 0.25;
    scored.sourires = 0.333;
    scored.regards = 0.5;
    scored.yeux_fermes = 0.125;
    scored.bras_leves = 2;
    scored.date = 1563956740.5;  // 2019-07-24 08:25:40.5 UTC
    scored.source_date = "com.apple.quicktime.creationdate";
    scored.drone = true;

    LigneAnalyse failed;
    failed.path = "/r/x.mov";
    failed.category = "Non analyses";
    failed.error = "ffprobe a échoué sur /r/x.mov:";
    // A count of zero is written as an empty cell, not as "0": see column 17 of the expected
    // record, where the first clip shows "2".
    failed.bras_leves = 0;

    LigneAnalyse black;
    black.path = "/r/noir.mov";
    black.category = "Reject - Flou ou exposition";
    black.composite = 0.3;
    // A drone value of false also gives an empty cell; only true is written, as "oui".
    black.drone = false;
    black.motif_rejet = "trop sombre";

    // The date column is in the machine's zone: UTC here.
    const char* ancien_tz = std::getenv("TZ");
    // The value is copied at once, since the pointer returned by getenv may stop being valid when
    // setenv changes the variable.
    const std::string tz_precedent = ancien_tz ? ancien_tz : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // The text has to be produced while the zone is UTC, between the two calls to tzset. The half
    // second of the date is dropped: 08:25:40.5 is written 08:25:40.
    std::string text = texte_rapport("/r", {scored, failed, black});
    if (ancien_tz) ::setenv("TZ", tz_precedent.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // The byte order mark is removed first, otherwise it would be read as part of the first column
    // name.
    auto records = csv::lire(text.substr(3), ';');
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], ENTETE_RAPPORT());
    EXPECT_EQ(records[0].size(), 22u);
    EXPECT_EQ(records[0][18], "Date de tournage");
    EXPECT_EQ(records[0][19], "Source de la date");
    EXPECT_EQ(records[0][20], "Drone");
    EXPECT_EQ(records[0][21], "Motif du rejet");
    // clang-format off
    EXPECT_EQ(records[1], (std::vector<std::string>{"clip;1.mp4", "sub", "12,2", "Meilleurs plans", "0,700", "0,812",
                                                    "0,500", "1,000", "", "Cérémonie", "oui", "Sony ILCE-7M3", "0,457",
                                                    "0,250", "0,33", "0,50", "0,12", "2", "2019-07-24 08:25:40",
                                                    "com.apple.quicktime.creationdate", "oui", ""}));
    EXPECT_EQ(records[2], (std::vector<std::string>{"x.mov", "", "0,0", "Non analyses", "0,000", "0,000", "0,000",
                                                    "0,000", "ffprobe a échoué sur /r/x.mov:", "", "", "", "0,000",
                                                    "0,000", "0,00", "0,00", "0,00", "", "", "", "", ""}));
    // clang-format on
    EXPECT_EQ(records[3][3], "Reject - Flou ou exposition");
    EXPECT_EQ(records[3][20], "");
    EXPECT_EQ(records[3][21], "trop sombre");
    // Every record ends with CR LF and the quoted name is in quotes.
    EXPECT_NE(text.find("\"clip;1.mp4\";sub;"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The first line feed comes right after the first carriage return, so the header line does not
    // end with a bare line feed.
    EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1);
}

// Names come from cards, colleagues and camera tags: a cell a spreadsheet would run as a
// formula is written so that it shows as text.
// Every text comes back exactly from its inert cell, apostrophes of its own included.
TEST(Csv, InertCellsGiveTheirTextBack) {
    struct Cas {
        const char* texte;
        const char* cellule;
    };
    // clang-format off
    const Cas cas[] = {
        {"=1+1", "'=1+1"}, {"'=1+1", "''=1+1"}, {"''@x", "'''@x"}, {"'abc", "'abc"},
        {"abc", "abc"},    {"", ""},            {"'", "'"},         {"-", "'-"},
    };
    // clang-format on
    for (const auto& c : cas) {
        // An apostrophe is added when the first character after any leading apostrophes could
        // start a formula. "'abc" is therefore unchanged, while "'=1+1" gets a second one; without
        // it, reading the cell back would give "=1+1".
        EXPECT_EQ(csv::texte_inerte(c.texte), c.cellule) << c.texte;
        EXPECT_EQ(csv::texte_de_cellule(c.cellule), c.texte) << c.cellule;
    }
}

TEST(Report, CellsASpreadsheetWouldRunAreWrittenAsText) {
    std::vector<LigneAnalyse> rows;
    // clang-format off
    const std::vector<std::string> names = {"=HYPERLINK(\"x\").mp4", "+1.mp4", "-2.mp4", "@SOMME(A1).mp4",
                                            "\tonglet.mp4", "\rretour.mp4", "normal.mp4", "a=b.mp4"};
    // clang-format on
    for (const auto& name : names) {
        LigneAnalyse r;
        // The folder part starts with an equals sign too, so the sub-folder column needs the same
        // treatment as the file name, the camera and the sequence.
        r.path = "/r/=cmd|' /C calc'!A0/" + name;
        r.category = "Plans calmes";
        r.camera = "-1+1";
        r.sequence = "@Cérémonie";
        rows.push_back(r);
    }
    const auto records = csv::lire(texte_rapport("/r", rows).substr(3), ';');
    ASSERT_EQ(records.size(), names.size() + 1);
    for (size_t i = 0; i < names.size(); ++i) {
        const auto& record = records[i + 1];
        // The first six names begin with =, +, -, @, a tab or a carriage return. The last two do
        // not, and the equals sign inside "a=b.mp4" is harmless because it is not at the start.
        const bool risky = i < 6;
        EXPECT_EQ(record[0], (risky ? "'" : "") + names[i]) << i;
        EXPECT_EQ(csv::texte_de_cellule(record[0]), names[i]) << i;
        EXPECT_EQ(record[1], "'=cmd|' /C calc'!A0");
        EXPECT_EQ(record[9], "'@Cérémonie");
        EXPECT_EQ(record[11], "'-1+1");
        EXPECT_EQ(record[3], "Plans calmes");
        EXPECT_EQ(record[4], "0,000");  // numbers stay numbers
    }
}

// The result is a length in bytes that includes the closing CR LF: "a,b" and its ending make 5,
// whatever unfinished text follows. A line break inside quotes does not end a record, and neither
// does a carriage return alone.
TEST(Csv, CompleteLengthStopsAtTheLastWholeRecord) {
    // clang-format off
    const std::vector<std::pair<std::string, size_t>> cases = {
        {"", 0}, {"a,b", 0}, {"a,b\r\n", 5}, {"a,b\r\nc,d", 5}, {"a,b\r\nc,d\r", 5},
        {"a,\"x\ny\"\r\n", 9}, {"a,\"x\ny", 0}, {"a,\"x\"\"\ny\"\r\nz", 11},
    };
    // clang-format on
    for (const auto& [text, length] : cases) EXPECT_EQ(csv::longueur_complete(text), length) << text;
}

TEST(Report, WrittenInTheRoot) {
    test::TempDir dir;
    fs::path report = write_report(dir.path(), {});
    EXPECT_EQ(report, dir / REPORT_NAME);
    // With no rows the report is still written, with the mark and the header line only.
    EXPECT_EQ(test::read_file(report), "\xEF\xBB\xBF" + csv::enregistrement(ENTETE_RAPPORT(), ';'));
}

TEST(Scan, SkipsHiddenCategoriesAndOtherFiles) {
    test::TempDir dir;
    // A.MP4 is the only one kept, so the extension is matched whatever its case. Clips inside
    // category folders are left out, and a new scan does not pick up what a sort has already
    // placed.
    for (const char* name :
         {"A.MP4", ".hidden.mp4", "notes.txt", "Meilleurs plans/B.mp4", "Non analyses/C.mov", ".cache/D.mp4"}) {
        test::write_file(dir / name, "");
    }
    auto found = find_video_files_recursive(dir.path());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], dir / "A.MP4");
}

TEST(Scan, OwnFilesFirstThenSubFoldersInCodePointOrder) {
    test::TempDir dir;
    for (const char* name : {"b.mp4", "Z.mov", "é.mp4", "sub/a.mp4", "Sub2/c.mts", "sub/deeper/x.mkv", "Drone/d.mp4",
                             "Photos/p.jpg", "img.JPG", "sub/raw.CR2"}) {
        test::write_file(dir / name, "");
    }
    // The link leads to a folder that is scanned anyway. Following it would list the clips of sub
    // twice.
    fs::create_directory_symlink(dir / "sub", dir / "lien");
    // Capitals come before lower case and accented letters after both: Z, b, é, then the folders
    // Drone, Sub2, sub. The files of a folder precede those of its sub-folders.
    std::vector<fs::path> expected = {dir / "Z.mov",           dir / "b.mp4",      dir / "é.mp4",
                                      dir / "Drone/d.mp4",     dir / "Sub2/c.mts", dir / "sub/a.mp4",
                                      dir / "sub/deeper/x.mkv"};
    EXPECT_EQ(find_video_files_recursive(dir.path()), expected);
    // Photos already in the "Photos" folder are skipped, as sorted clips are in the test above.
    EXPECT_EQ(trouver_photos(dir.path()), (std::vector<fs::path>{dir / "img.JPG", dir / "sub/raw.CR2"}));
}

}  // namespace
}  // namespace vireline::derush
