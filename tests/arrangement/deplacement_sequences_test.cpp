/*
 * Moves real small files in temporary folders and checks where they land, what is printed and what
 * can be undone. move_by_sequence takes the rows with their chosen folders and the list of photos,
 * creates the folders, moves the files and records the moves in an undo file at the root. undo
 * reads that file later to put everything back, so it has to describe the moves that really took
 * place. The files hold short texts, which tell which one ended up under which name.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "derush/annulation.h"
#include "derush/csv.h"
#include "derush/rangement_sequences.h"
#include "derush/scan.h"
#include "support/lignes_rangement.h"
#include "support/temp_dir.h"

namespace vireline::derush {
namespace {

namespace fs = std::filesystem;
using test::ligne_sequence;
using test::read_file;
using test::TempDir;
using test::write_file;

// Drops the header, which has to be there: erasing the first record of an empty list would be
// undefined. In what remains, column 0 is the destination and column 1 the origin.
std::vector<std::vector<std::string>> records(const fs::path& undo_file) {
    auto all = csv::lire(read_file(undo_file), ',');
    all.erase(all.begin());
    return all;
}

// The order of the rows decides who keeps the plain name: camA comes first, then camB gets (2) and
// camC gets (3). The undo file has to hold the numbered name, or the way back could not tell the
// three apart.
TEST(SequenceMove, NameCollisionsGetANumberAndUndoRestoresBoth) {
    TempDir dir;
    const fs::path root = dir.path();
    write_file(root / "camA" / "C0001.MP4", "A");
    write_file(root / "camB" / "C0001.MP4", "B");
    write_file(root / "camC" / "C0001.MP4", "C");
    std::ostringstream out;
    const fs::path undo_file = move_by_sequence(root,
                                                {ligne_sequence(root / "camA" / "C0001.MP4", "01 - Mairie"),
                                                 ligne_sequence(root / "camB" / "C0001.MP4", "01 - Mairie"),
                                                 ligne_sequence(root / "camC" / "C0001.MP4", "01 - Mairie")},
                                                {}, out);
    EXPECT_EQ(read_file(root / "01 - Mairie" / "C0001.MP4"), "A");
    EXPECT_EQ(read_file(root / "01 - Mairie" / "C0001 (2).MP4"), "B");
    EXPECT_EQ(read_file(root / "01 - Mairie" / "C0001 (3).MP4"), "C");
    EXPECT_EQ(out.str(), "\n3 fichier(s) rangé(s) par séquence.\n");
    auto recs = records(undo_file);
    ASSERT_EQ(recs.size(), 3u);
    // Records follow the order of the rows, so index 1 is the clip from camB.
    EXPECT_EQ(recs[1][0], (root / "01 - Mairie" / "C0001 (2).MP4").string());
    EXPECT_EQ(recs[1][1], (root / "camB" / "C0001.MP4").string());

    std::ostringstream undo_out;
    EXPECT_EQ(undo(undo_file, undo_out).remis, 3);
    EXPECT_EQ(read_file(root / "camA" / "C0001.MP4"), "A");
    EXPECT_EQ(read_file(root / "camB" / "C0001.MP4"), "B");
    EXPECT_EQ(read_file(root / "camC" / "C0001.MP4"), "C");
    // The undo also removes the folder the sort had created, once it is empty.
    EXPECT_FALSE(fs::exists(root / "01 - Mairie"));
}

TEST(SequenceMove, LayoutOfNestedCameraAndBRollFolders) {
    TempDir dir;
    const fs::path root = dir.path();
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"}) write_file(root / name, name);
    std::ostringstream out;
    // A slash in the folder splits it into nested folders, but in the camera's name it turns into
    // a dash, so "../../x" becomes the single name "..-..-x". B-roll goes inside the camera folder
    // when there is one, else directly in the sequence. A folder made of spaces becomes "Sans
    // nom".
    move_by_sequence(root,
                     {ligne_sequence(root / "a.mp4", "Jour 1 - 24.09/02 - Plage/Drone"),
                      ligne_sequence(root / "b.mp4", "03 - Église", true, "Caméra 2 - GH5"),
                      ligne_sequence(root / "c.mp4", "03 - Église", true),
                      // Outside input (a camera's own model tag) cannot leave the root.
                      ligne_sequence(root / "d.mp4", "03 - Église", false, "Caméra 3 - ../../x"),
                      ligne_sequence(root / "e.mp4", "  ")},
                     {}, out);
    EXPECT_TRUE(fs::is_regular_file(root / "Jour 1 - 24.09" / "02 - Plage" / "Drone" / "a.mp4"));
    EXPECT_TRUE(fs::is_regular_file(root / "03 - Église" / "Caméra 2 - GH5" / "B-roll" / "b.mp4"));
    EXPECT_TRUE(fs::is_regular_file(root / "03 - Église" / "B-roll" / "c.mp4"));
    EXPECT_TRUE(fs::is_regular_file(root / "03 - Église" / "Caméra 3 - ..-..-x" / "d.mp4"));
    EXPECT_TRUE(fs::is_regular_file(root / "Sans nom" / "e.mp4"));
}

TEST(SequenceMove, ClipsAlreadyInPlaceAreNeitherMovedNorRecorded) {
    TempDir dir;
    const fs::path root = dir.path();
    write_file(root / "01 - Mairie" / "x.mp4", "x");
    // This clip is in its folder under a number given by an earlier sort. Treating it as a
    // newcomer would find its name taken, by itself, and give it yet another number.
    write_file(root / "01 - Mairie" / "x (2).mp4", "x2");
    // The disk spells the folder decomposed; the application writes it composed. Linux file
    // systems keep both spellings apart, so a link stands for the macOS disk here.
    const std::string nfd =
        "Soire\xCC\x81"
        "e";
    // The spelling above is cut into two literals because a hexadecimal escape takes in every hex
    // digit that follows: joined, the final "e" would be read as part of the second byte.
    write_file(root / nfd / "y.mp4", "y");
    // Both spellings now lead to the same directory, though they differ as text. Comparing path
    // strings would take y.mp4 for a clip from elsewhere, find the name occupied and make "y
    // (2).mp4".
    fs::create_directory_symlink(root / nfd, root / "Soirée");
    std::ostringstream out;
    const fs::path undo_file = move_by_sequence(root,
                                                {ligne_sequence(root / "01 - Mairie" / "x.mp4", "01 - Mairie"),
                                                 ligne_sequence(root / "01 - Mairie" / "x (2).mp4", "01 - Mairie"),
                                                 ligne_sequence(root / nfd / "y.mp4", "Soirée")},
                                                {}, out);
    EXPECT_TRUE(records(undo_file).empty());
    EXPECT_EQ(read_file(root / "01 - Mairie" / "x (2).mp4"), "x2");
    EXPECT_FALSE(fs::exists(root / nfd / "y (2).mp4"));
    EXPECT_EQ(out.str(), "\n0 fichier(s) rangé(s) par séquence.\n");
}

// Photos pass through the same collision rule as clips, without a row of their own. One is in
// place and is left out of the counts, which gives one clip plus two photos: 3 files and 3
// records.
TEST(SequenceMove, PhotosGoToPhotosExceptThoseAlreadyThere) {
    TempDir dir;
    const fs::path root = dir.path();
    write_file(root / "Photos" / "IMG_1.JPG", "deja");
    write_file(root / "carte" / "IMG_1.JPG", "autre");
    write_file(root / "carte" / "IMG_2.HEIC", "2");
    write_file(root / "clip.mp4", "c");
    std::ostringstream out;
    const fs::path undo_file = move_by_sequence(
        root, {ligne_sequence(root / "clip.mp4", "01 - Mairie")},
        {root / "Photos" / "IMG_1.JPG", root / "carte" / "IMG_1.JPG", root / "carte" / "IMG_2.HEIC"}, out);
    EXPECT_EQ(read_file(root / "Photos" / "IMG_1.JPG"), "deja");
    EXPECT_EQ(read_file(root / "Photos" / "IMG_1 (2).JPG"), "autre");
    EXPECT_EQ(read_file(root / "Photos" / "IMG_2.HEIC"), "2");
    EXPECT_EQ(records(undo_file).size(), 3u);
    EXPECT_EQ(out.str(), "\n3 fichier(s) rangé(s) par séquence, dont 2 photo(s) dans « Photos ».\n");
}

// disparu.mp4 has a row but was never written to disk. The missing clip must not stop the run, and
// it must stay out of the undo file, which would otherwise ask for a file that was not moved.
TEST(SequenceMove, AClipGoneSinceTheAnalysisIsReportedAndTheOthersMove) {
    TempDir dir;
    const fs::path root = dir.path();
    write_file(root / "a.mp4", "a");
    write_file(root / "c.mp4", "c");
    std::ostringstream out;
    move_by_sequence(
        root,
        {ligne_sequence(root / "a.mp4", "01 - Mairie"), ligne_sequence(root / "disparu.mp4", "01 - Mairie"),
         ligne_sequence(root / "c.mp4", "01 - Mairie")},
        {}, out);
    EXPECT_NE(out.str().find("  non déplacé (introuvable) : " + (root / "disparu.mp4").string()), std::string::npos)
        << out.str();
    // The two counts are matched together, so the failed clip must not appear in the first one.
    EXPECT_NE(out.str().find("\n2 fichier(s) rangé(s) par séquence.\n1 fichier(s) n'ont pas pu être déplacés"),
              std::string::npos)
        << out.str();
    auto recs = records(root / UNDO_NAME);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0][1], (root / "a.mp4").string());
    EXPECT_EQ(recs[1][1], (root / "c.mp4").string());
    std::ostringstream undo_out;
    EXPECT_EQ(undo(root / UNDO_NAME, undo_out).remis, 2);
    EXPECT_EQ(read_file(root / "a.mp4"), "a");
    EXPECT_EQ(read_file(root / "c.mp4"), "c");
}

// A plain file occupies the name of the second folder. Folders have to be made before the first
// move: otherwise a.mp4, whose own folder poses no problem, would be gone by the time the second
// one fails.
TEST(SequenceMove, AFolderThatCannotBeCreatedStopsWithAClearMessageBeforeAnythingMoves) {
    TempDir dir;
    write_file(dir / "a.mp4", "a");
    write_file(dir / "b.mp4", "b");
    write_file(dir / "02 - Église", "un fichier, pas un dossier");
    std::ostringstream out;
    try {
        move_by_sequence(dir.path(),
                         {ligne_sequence(dir / "a.mp4", "01 - Mairie"), ligne_sequence(dir / "b.mp4", "02 - Église")},
                         {}, out);
        // Reached when no exception came; the test would otherwise pass without having checked the
        // message.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Impossible de créer le dossier"), std::string::npos) << e.what();
    }
    // The undo file exists at this point but holds its header alone, since no move took place.
    EXPECT_TRUE(records(dir / UNDO_NAME).empty());
    EXPECT_EQ(read_file(dir / "a.mp4"), "a");
    EXPECT_EQ(read_file(dir / "02 - Église"), "un fichier, pas un dossier");
}

// An empty second sort must not overwrite the undo file, or the original places of the first sort
// would be lost.
TEST(SequenceMove, NothingToMoveKeepsThePreviousUndoFile) {
    TempDir dir;
    const fs::path root = dir.path();
    write_file(root / "a.mp4", "a");
    std::ostringstream out;
    const fs::path undo_file = move_by_sequence(root, {ligne_sequence(root / "a.mp4", "01 - Mairie")}, {}, out);
    // Taken before the second call, which names the same root and so the same undo file.
    const std::string first = read_file(undo_file);
    // Sorted again (rows read back from the sorted folder): nothing moves, nothing is recorded,
    // and the way back of the first sort is kept.
    move_by_sequence(root, {ligne_sequence(root / "01 - Mairie" / "a.mp4", "01 - Mairie")}, {}, out);
    EXPECT_EQ(read_file(undo_file), first);
    // A folder never sorted gets the undo file with its header alone.
    TempDir other;
    write_file(other / "01 - Mairie" / "b.mp4", "b");
    const fs::path fresh =
        move_by_sequence(other.path(), {ligne_sequence(other / "01 - Mairie" / "b.mp4", "01 - Mairie")}, {}, out);
    // The exact bytes are checked, including the carriage return that ends the header line.
    EXPECT_EQ(read_file(fresh), "destination,origine\r\n");
}

TEST(SequenceMove, RowsWithoutFolderStay) {
    TempDir dir;
    write_file(dir / "a.mp4", "a");
    // The row has a path but no folder, so the sort has no destination for it and leaves the clip
    // where it is.
    LigneAnalyse r;
    r.path = (dir / "a.mp4").string();
    std::ostringstream out;
    move_by_sequence(dir.path(), {r}, {}, out);
    EXPECT_TRUE(fs::exists(dir / "a.mp4"));
}

}  // namespace
}  // namespace vireline::derush
