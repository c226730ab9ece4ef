/*
 * Checks the moves of a quality sort and their undoing on real files in temporary folders.
 * move_files takes rows that pair a clip with a category, moves the clips and returns the path of
 * the undo file; undo reads that file and puts the clips back. The tests share no state: those
 * that need a past sort run move_files first, and what the user did in between is played by
 * writing or removing files before undo is called.
 */
#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

#include "derush/annulation.h"
#include "derush/csv.h"
#include "derush/rangement_qualite.h"
#include "derush/scan.h"
#include "support/lignes_rangement.h"
#include "support/temp_dir.h"

namespace vireline::derush {
namespace {

namespace fs = std::filesystem;
using test::ligne_categorie;
using test::read_file;
using test::TempDir;
using test::write_file;

// The header is a record too, so the sizes tested below are one more than the number of moves.
std::vector<std::vector<std::string>> undo_records(const fs::path& p) { return csv::lire(read_file(p), ','); }

TEST(MoveJournal, EachRecordIsOnDiskBeforeItsMove) {
    TempDir dir;
    write_file(dir / "a.mp4", "a");
    JournalDeplacements journal(dir / UNDO_NAME);
    // Destination first, then origin, the order of the columns. No file moves in this test, so
    // what is read back can only come from the announcement.
    journal.annoncer(dir / "X" / "a.mp4", dir / "a.mp4");
    // Read by another handle, as after a crash.
    auto records = undo_records(dir / UNDO_NAME);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][0], (dir / "X" / "a.mp4").string());
    // Taking the record back must also reach the disk while the journal is still open: two records
    // become one, the header.
    journal.retirer_dernier();
    EXPECT_EQ(undo_records(dir / UNDO_NAME).size(), 1u);
}

TEST(QualityMove, MovesRecordsAndSkipsOccupiedDestinations) {
    TempDir dir;
    write_file(dir / "a.mp4", "a");
    write_file(dir / "Discours" / "b.mp4", "b");
    write_file(dir / "c.mp4", "c");
    write_file(dir / "Plans calmes" / "c.mp4", "déjà là");
    std::ostringstream out;
    fs::path undo_path = move_files(dir.path(),
                                    {ligne_categorie(dir / "a.mp4", "Meilleurs plans"),
                                     ligne_categorie(dir / "Discours" / "b.mp4", "Meilleurs plans"),
                                     ligne_categorie(dir / "c.mp4", "Plans calmes")},
                                    out);
    EXPECT_EQ(read_file(dir / "Meilleurs plans" / "a.mp4"), "a");
    // The category folder is made beside the clip, inside Discours, and not at the root.
    EXPECT_EQ(read_file(dir / "Discours" / "Meilleurs plans" / "b.mp4"), "b");
    EXPECT_EQ(read_file(dir / "c.mp4"), "c");
    EXPECT_EQ(read_file(dir / "Plans calmes" / "c.mp4"), "déjà là");
    EXPECT_NE(out.str().find("  ignoré (existe déjà) : " + (dir / "Plans calmes" / "c.mp4").string()),
              std::string::npos);
    EXPECT_NE(out.str().find("\n2 fichier(s) déplacé(s)."), std::string::npos);
    // The records follow the order of the moves, and the skipped c.mp4 leaves none: undoing it
    // would drag away the file that was already there.
    EXPECT_EQ(undo_records(undo_path),
              (std::vector<std::vector<std::string>>{
                  {"destination", "origine"},
                  {(dir / "Meilleurs plans" / "a.mp4").string(), (dir / "a.mp4").string()},
                  {(dir / "Discours" / "Meilleurs plans" / "b.mp4").string(), (dir / "Discours" / "b.mp4").string()}}));
    EXPECT_EQ(read_file(undo_path).find("\xEF\xBB\xBF"), std::string::npos);
}

TEST(QualityMove, ACategoryFolderThatIsAFileStopsBeforeAnythingMoves) {
    TempDir dir;
    write_file(dir / "a.mp4", "a");
    write_file(dir / "sub" / "b.mp4", "b");
    write_file(dir / "sub" / "Plans calmes", "un fichier qui barre le dossier");
    std::ostringstream out;
    // a.mp4 comes first and nothing bars its own folder, so it would have moved if folders were
    // made one clip at a time. The expected result needs them all tried before the first move.
    EXPECT_THROW(move_files(dir.path(),
                            {ligne_categorie(dir / "a.mp4", "Plans calmes"),
                             ligne_categorie(dir / "sub" / "b.mp4", "Plans calmes")},
                            out),
                 std::runtime_error);
    EXPECT_EQ(undo_records(dir / UNDO_NAME).size(), 1u);  // the header alone
    EXPECT_EQ(read_file(dir / "a.mp4"), "a");
    EXPECT_EQ(read_file(dir / "sub" / "b.mp4"), "b");
    EXPECT_EQ(read_file(dir / "sub" / "Plans calmes"), "un fichier qui barre le dossier");
    EXPECT_FALSE(fs::exists(dir / "Plans calmes"));
}

TEST(Undo, RestoresWhatIsLeftAndCountsAllRecords) {
    TempDir dir;
    std::vector<LigneAnalyse> rows;
    for (int i = 0; i < 10; ++i) {
        fs::path p = dir / ("clip" + std::to_string(i) + ".mp4");
        write_file(p, std::to_string(i));
        rows.push_back(ligne_categorie(p, "Plans calmes"));
    }
    std::ostringstream out;
    fs::path undo_path = move_files(dir.path(), rows, out);
    fs::remove(dir / "Plans calmes" / "clip3.mp4");  // the user deleted one
    std::ostringstream undo_out;
    // Ten records, one clip gone: 9 come back, and the total printed stays 10 since it counts
    // records, not files found.
    EXPECT_EQ(undo(undo_path, undo_out).remis, 9);
    EXPECT_NE(undo_out.str().find("9/10 fichier(s) remis à leur place d'origine."), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "Plans calmes"));  // emptied, removed
    EXPECT_TRUE(fs::exists(undo_path));
}

TEST(Undo, NeverOverwritesAFileAtTheOrigin) {
    TempDir dir;
    write_file(dir / "a.mp4", "a");
    write_file(dir / "b.mp4", "b");
    std::ostringstream out;
    fs::path undo_path = move_files(
        dir.path(), {ligne_categorie(dir / "a.mp4", "Plans calmes"), ligne_categorie(dir / "b.mp4", "Plans calmes")},
        out);
    // A new file takes the origin of a.mp4 after the sort, so only b.mp4 can return: 1 of 2.
    write_file(dir / "a.mp4", "nouveau");
    write_file(dir / "Plans calmes" / "ajout.txt", "copié par l'utilisateur");
    std::ostringstream undo_out;
    EXPECT_EQ(undo(undo_path, undo_out).remis, 1);
    EXPECT_EQ(read_file(dir / "a.mp4"), "nouveau");
    EXPECT_EQ(read_file(dir / "Plans calmes" / "a.mp4"), "a");
    EXPECT_EQ(read_file(dir / "b.mp4"), "b");
    EXPECT_NE(undo_out.str().find("  ignoré (existe déjà) : " + (dir / "a.mp4").string()), std::string::npos);
    EXPECT_NE(undo_out.str().find("1/2 fichier(s)"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "Plans calmes"));  // not empty: stays
}

TEST(Undo, MissingUndoFileIsAnError) {
    TempDir dir;
    std::ostringstream out;
    EXPECT_THROW(undo(dir / "absent.csv", out), std::runtime_error);
}

}  // namespace
}  // namespace vireline::derush
