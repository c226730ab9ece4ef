// The undo file across runs, confined to its folder, and the undo that says what it did.
#include <sys/stat.h>

#include <sstream>

#include <gtest/gtest.h>

#include "derush/annulation.h"
#include "derush/csv.h"
#include "derush/ligne_commande.h"
#include "derush/rangement_qualite.h"
#include "derush/rangement_sequences.h"
#include "derush/scan.h"
#include "derush/verrou_rangement.h"
#include "support/lignes_rangement.h"
#include "support/temp_dir.h"

namespace vireline::derush {
namespace {

namespace fs = std::filesystem;
using test::ligne_categorie;
using test::ligne_sequence;
using test::read_file;
using test::TempDir;
using test::write_file;

// Builds the text of an undo file: a header, then one record per move. The first field is where
// the file is now, the second where it came from, so a swapped pair would describe the opposite
// move.
std::string journal(const std::vector<std::pair<std::string, std::string>>& records) {
    std::string text = csv::enregistrement({"destination", "origine"}, ',');
    for (const auto& [d, o] : records) text += csv::enregistrement({d, o}, ',');
    return text;
}

struct Resultat {
    int status;
    std::string out;
    std::string err;
};

// Goes through the command line entry point rather than undo(), so the exit status and the split
// between normal output and error output are tested too.
Resultat annuler_en_ligne_de_commande(const fs::path& fichier) {
    std::ostringstream out, err;
    const int status = main_trieur({"--undo", fichier.string()}, out, err);
    return {status, out.str(), err.str()};
}

TEST(UndoAcrossRuns, TwoSortsThenOneUndoPutsEveryFileBackByteForByte) {
    TempDir dir;
    const fs::path root = dir.path();
    write_file(root / "carte1" / "A.MP4", std::string(3000, 'a'));
    write_file(root / "carte1" / "B.MP4", "b");
    std::ostringstream out;
    move_files(root,
               {ligne_categorie(root / "carte1" / "A.MP4", "Plans calmes"),
                ligne_categorie(root / "carte1" / "B.MP4", "Meilleurs plans")},
               out);
    // A second card copied in, sorted into the same folder; then a sequence sort moves a clip
    // the first sort had placed: latest first, it comes back through its intermediate place.
    write_file(root / "carte2" / "A.MP4", "autre A");
    move_files(root, {ligne_categorie(root / "carte2" / "A.MP4", "Plans calmes")}, out);
    move_by_sequence(root, {ligne_sequence(root / "carte1" / "Plans calmes" / "A.MP4", "01 - Mairie")}, {}, out);
    // One header and four moves: two from the first sort, one from the second card, one from the
    // sequence sort. The three calls add to the same undo file instead of starting a new one.
    EXPECT_EQ(csv::lire(read_file(root / UNDO_NAME), ',').size(), 5u);

    const Resultat r = annuler_en_ligne_de_commande(root / UNDO_NAME);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The total counts records, not files: A.MP4 of the first card was moved twice and has two
    // records, so three clips give 4/4. Undoing its first move before its second would look for it
    // in a place it has already left.
    EXPECT_NE(r.out.find("4/4 fichier(s) remis à leur place d'origine."), std::string::npos) << r.out;
    EXPECT_EQ(read_file(root / "carte1" / "A.MP4"), std::string(3000, 'a'));
    EXPECT_EQ(read_file(root / "carte1" / "B.MP4"), "b");
    EXPECT_EQ(read_file(root / "carte2" / "A.MP4"), "autre A");
    // The exact list also shows that the folders made by the sorts are gone once emptied, while
    // the undo file itself stays, which is what allows the second run below.
    EXPECT_EQ(test::noms_dans(root), (std::vector<std::string>{UNDO_NAME, "carte1", "carte2"}));
    EXPECT_EQ(test::noms_dans(root / "carte1"), (std::vector<std::string>{"A.MP4", "B.MP4"}));

    // Run again: nothing to do, and it says why.
    const Resultat again = annuler_en_ligne_de_commande(root / UNDO_NAME);
    // Having nothing to move is a success: the status is 0 as long as each record's file is
    // already at its origin. Compare with the test below, where files still away give 1.
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("0/4 fichier(s) remis à leur place d'origine.\n4 fichier(s) déjà à leur place d'origine"),
              std::string::npos)
        << again.out;
}

TEST(UndoAcrossRuns, TheReportOfAnEarlierSortIsKept) {
    TempDir dir;
    const fs::path root = dir.path();
    write_file(root / "a.mp4", "a");
    std::vector<LigneAnalyse> first = {ligne_categorie(root / "a.mp4", "Plans calmes")};
    ChoixTri choix;
    // With apply set the clips really move, and the report then describes a sort that took place.
    // That is the difference from the next call, which leaves apply at its default.
    choix.apply = true;
    choix.qualite = true;
    std::ostringstream out;
    conclure_tri(root, first, choix, out);
    // Analysed without moving: the report is simply replaced.
    conclure_tri(root, first, ChoixTri{.qualite = true}, out);
    // Only the report of a sort that moved files is worth a numbered copy. At this point the
    // second call has simply written over the first report.
    EXPECT_FALSE(fs::exists(root / "Ostravel_derush (2).csv"));

    write_file(root / "b.mp4", "b");
    std::vector<LigneAnalyse> second = {ligne_categorie(root / "b.mp4", "Plans calmes")};
    conclure_tri(root, second, choix, out);
    // The second applied sort finds a report under the usual name and keeps it as "(2)". The usual
    // name then describes the latest sort alone, hence the check that a.mp4 is absent from it.
    const std::string earlier = read_file(root / "Ostravel_derush (2).csv");
    EXPECT_NE(earlier.find("a.mp4"), std::string::npos) << earlier;
    EXPECT_NE(read_file(root / REPORT_NAME).find("b.mp4"), std::string::npos);
    EXPECT_EQ(read_file(root / REPORT_NAME).find("a.mp4"), std::string::npos);
}

TEST(UndoAcrossRuns, SaysWhyAFileCouldNotBePutBack) {
    TempDir dir;
    const fs::path root = dir.path();
    // Each file contains its own name, so a later read tells which clip it is wherever it has been
    // moved.
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) write_file(root / name, name);
    std::ostringstream out;
    move_files(root,
               {ligne_categorie(root / "a.mp4", "X"), ligne_categorie(root / "b.mp4", "X"),
                ligne_categorie(root / "c.mp4", "X")},
               out);
    // Each clip now has a different fate: a can go back, b is gone from its sorted place, and c
    // finds its origin taken by a new file. The summary has to account for all three: 1 put back,
    // 1 not found, 1 not put back.
    fs::remove(root / "X" / "b.mp4");
    write_file(root / "c.mp4", "nouveau");
    const Resultat r = annuler_en_ligne_de_commande(root / UNDO_NAME);
    EXPECT_EQ(r.status, 1);  // one file is still away
    EXPECT_NE(r.out.find("  introuvable : " + (root / "X" / "b.mp4").string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1/3 fichier(s) remis"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 fichier(s) introuvable(s)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 fichier(s) non remis"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(root / "c.mp4"), "nouveau");
    // An occupied origin is never overwritten: the new file keeps its content and the sorted clip
    // stays where the sort left it.
    EXPECT_EQ(read_file(root / "X" / "c.mp4"), "c.mp4");
}

// Every hostile record is refused and named, nothing outside the folder is touched, the honest
// record of the same file is still put back, and the command ends with status 1.
TEST(UndoConfinement, HostileRecordsAreRefusedLineByLine) {
    TempDir dir;
    const fs::path root = dir / "rushs";
    const fs::path dehors = dir / "ailleurs";
    write_file(dehors / "secret.txt", "à moi");
    write_file(dehors / "autre.txt", "à moi aussi");
    fs::create_directories(dehors / "vide");
    write_file(root / "X" / "bon.mp4", "bon");
    fs::create_directories(root / "Vide");
    // The link itself is inside the folder and only its target is outside, so comparing path text
    // is not enough to refuse it. The folder link below raises the same question for a parent part
    // of the path.
    fs::create_symlink(dehors / "secret.txt", root / "X" / "lien.mp4");
    fs::create_directory_symlink(dehors, root / "Passage");
    // Opening a FIFO for reading normally blocks until a writer appears, so an undo that opened
    // the path before checking its type would hang here instead of refusing the line.
    ASSERT_EQ(::mkfifo((root / "X" / "tube.mp4").c_str(), 0600), 0);

    // clang-format off
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {(dehors / "secret.txt").string(),          (root / "secret.txt").string()},      // absolute, outside
        {(root / "X" / "bon.mp4").string(),          (dehors / "vole.mp4").string()},     // origin outside
        {"../ailleurs/autre.txt",                   "autre.txt"},                         // relative, climbs out
        {(root / ".." / "ailleurs" / "autre.txt").string(), (root / "b.txt").string()},   // absolute with ..
        {(root / "X" / "lien.mp4").string(),         (root / "lien.mp4").string()},       // a link
        {(root / "Passage" / "secret.txt").string(), (root / "c.txt").string()},          // through a linked folder
        {(root / "Vide").string(),                  (root / "d").string()},               // a folder
        {(dehors / "vide" / "x").string(),          (root / "e").string()},               // folder to remove outside
        {(root / "X" / "tube.mp4").string(),         (root / "tube.mp4").string()},       // not a regular file
        {"/dev/zero",                               (root / "zero").string()},            // a device
        {(root / "X" / "bon.mp4").string(),          (root / "bon.mp4").string()},        // the honest one
    };
    // clang-format on
    std::string text = journal(hostile);
    text += csv::enregistrement({"a", "b", "c"}, ',');  // malformed
    write_file(root / UNDO_NAME, text);

    const Resultat r = annuler_en_ligne_de_commande(root / UNDO_NAME);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(read_file(root / "bon.mp4"), "bon");
    EXPECT_NE(r.out.find("1/12 fichier(s) remis"), std::string::npos) << r.out;
    // Twelve records less the one that is honest leave eleven refusals. The malformed record is
    // counted as refused, not silently skipped.
    EXPECT_NE(r.out.find("11 ligne(s) refusée(s)"), std::string::npos) << r.out;
    for (size_t ligne = 2; ligne <= 13; ++ligne) {
        if (ligne == 12) continue;  // the honest record
        EXPECT_NE(r.out.find("  refusé (ligne " + std::to_string(ligne) + ", "), std::string::npos)
            << "ligne " << ligne << "\n"
            << r.out;
    }
    EXPECT_NE(r.out.find("hors du dossier trié) : " + (dehors / "secret.txt").string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("lien symbolique"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dehors / "secret.txt"), "à moi");
    EXPECT_EQ(read_file(dehors / "autre.txt"), "à moi aussi");
    EXPECT_TRUE(fs::is_directory(dehors / "vide"));
    EXPECT_TRUE(fs::is_directory(root / "Vide"));
    EXPECT_TRUE(fs::is_symlink(root / "X" / "lien.mp4"));
    EXPECT_TRUE(fs::is_fifo(root / "X" / "tube.mp4"));
    // The exact list shows that nothing was added outside either: the second record would have
    // created vole.mp4 here.
    EXPECT_EQ(test::noms_dans(dehors), (std::vector<std::string>{"autre.txt", "secret.txt", "vide"}));
    for (const char* name : {"secret.txt", "autre.txt", "b.txt", "lien.mp4", "c.txt", "d", "e", "tube.mp4", "zero"}) {
        // symlink_status looks at the name itself without following it. A plain exists() would
        // answer false for a dangling link and miss one left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / name))) << name;
    }
}

TEST(UndoConfinement, AnUndoFileThatIsNotAPlainFileOfReasonableSizeIsRefused) {
    TempDir dir;
    const fs::path root = dir.path();
    // A valid undo file with no moves. The link to it below can therefore be refused only for
    // being a link, not for its content.
    write_file(root / "vrai.csv", journal({}));
    fs::create_symlink(root / "vrai.csv", root / "lien.csv");
    // Reading /dev/zero never reaches an end, so the refusal has to come before any attempt to
    // load the whole file.
    fs::create_symlink("/dev/zero", root / "zero.csv");
    ASSERT_EQ(::mkfifo((root / "tube.csv").c_str(), 0600), 0);
    fs::create_directories(root / "dossier.csv");
    write_file(root / "enorme.csv", journal({}));
    // The file begins with a valid header and passes the limit by a single byte, so its size is
    // tested right at the boundary.
    fs::resize_file(root / "enorme.csv", TAILLE_MAX_ANNULATION + 1);  // sparse: nothing written
    // An ordinary small CSV file, but with another header and another separator. It must not be
    // taken for a list of moves.
    write_file(root / "autre.csv", "Fichier;Categorie\r\nx;y\r\n");
    for (const char* name : {"lien.csv", "zero.csv", "tube.csv", "dossier.csv", "enorme.csv", "autre.csv"}) {
        const Resultat r = annuler_en_ligne_de_commande(root / name);
        EXPECT_EQ(r.status, 1) << name << r.out;
        EXPECT_NE(r.err.find("refusé"), std::string::npos) << name << ": " << r.err;
    }
    {
        // The device is named directly this time, with no link in between, so it is the type of
        // the file that has to cause the refusal.
        const Resultat r = annuler_en_ligne_de_commande("/dev/zero");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("n'est pas un fichier ordinaire"), std::string::npos) << r.err;
    }
}

TEST(UndoJournal, ARecordCutShortIsNeverActedOnAndDroppedByTheNextRun) {
    TempDir dir;
    const fs::path root = dir.path();
    write_file(root / "X" / "a.mp4", "a");
    write_file(root / "X" / "b.mp4", "b");
    // A power cut in the middle of the second record: its origin is cut to a name that would
    // put the file somewhere the user never had it.
    const std::string whole = journal({{(root / "X" / "a.mp4").string(), (root / "a.mp4").string()}});
    // The second record has no closing CR LF, and that is the only sign that it is incomplete: it
    // still has two fields, and its origin "b" looks like a normal path.
    write_file(root / UNDO_NAME, whole + (root / "X" / "b.mp4").string() + "," + (root / "b").string());
    {
        JournalDeplacements suite(root / UNDO_NAME);
        // Opening the journal is enough to cut the file back to its last whole record. If the tail
        // stayed, the next record would be glued to it and both would be unreadable.
        EXPECT_EQ(read_file(root / UNDO_NAME), whole);
        suite.annoncer(root / "Y" / "c.mp4", root / "c.mp4");
        // The header, the whole record and the one just announced. No c.mp4 exists in this test:
        // announcing writes the record without needing the file.
        EXPECT_EQ(csv::lire(read_file(root / UNDO_NAME), ',').size(), 3u);
    }
    // The block above removed the cut record, so it is put back. This time undo() meets it
    // directly, with no journal opened first.
    write_file(root / UNDO_NAME, whole + (root / "X" / "b.mp4").string() + "," + (root / "b").string());
    std::ostringstream out;
    const BilanAnnulation bilan = undo(root / UNDO_NAME, out);
    EXPECT_EQ(bilan.remis, 1);
    // The cut record is not even counted, so the total is 1 and not 2. X/b.mp4 stays in place,
    // because its true origin is no longer known.
    EXPECT_EQ(bilan.enregistrements, 1);
    EXPECT_EQ(read_file(root / "a.mp4"), "a");
    EXPECT_EQ(read_file(root / "X" / "b.mp4"), "b");
    EXPECT_FALSE(fs::exists(root / "b"));
}

TEST(UndoJournal, ACopyLeftByAMoveAcrossVolumesIsReconciled) {
    TempDir dir;
    const fs::path root = dir.path();
    // Killed after the copy took its name and before the source was removed: the same bytes at
    // both ends. A different file at the origin is the user's: both stay.
    write_file(root / "a.mp4", "les mêmes octets");
    write_file(root / "X" / "a.mp4", "les mêmes octets");
    write_file(root / "b.mp4", "celui de l'utilisateur");
    write_file(root / "X" / "b.mp4", "le clip");
    write_file(root / UNDO_NAME, journal({{(root / "X" / "a.mp4").string(), (root / "a.mp4").string()},
                                          {(root / "X" / "b.mp4").string(), (root / "b.mp4").string()}}));
    std::ostringstream out;
    const BilanAnnulation bilan = undo(root / UNDO_NAME, out);
    // Identical content counts as already in place and the copy in X is deleted, so one file
    // remains. Differing content counts as not put back, and neither file is touched.
    EXPECT_EQ(bilan.deja_en_place, 1);
    EXPECT_EQ(bilan.non_remis, 1);
    EXPECT_EQ(read_file(root / "a.mp4"), "les mêmes octets");
    EXPECT_FALSE(fs::exists(root / "X" / "a.mp4"));
    EXPECT_EQ(read_file(root / "b.mp4"), "celui de l'utilisateur");
    EXPECT_EQ(read_file(root / "X" / "b.mp4"), "le clip");
}

TEST(SortLock, ASecondSorterOrUndoOnTheSameFolderIsRefused) {
    TempDir dir;
    const fs::path root = dir.path();
    write_file(root / "a.mp4", "a");
    std::ostringstream out;
    move_files(root, {ligne_categorie(root / "a.mp4", "X")}, out);
    {
        // The reservation lasts as long as this object, hence the inner block: the undo after it
        // succeeds only because the object has been destroyed.
        const auto held = reserver_rangement(root);
        // Both reservations come from the same process, so the lock has to tell two owners apart
        // even there. POSIX record locks taken with fcntl would not, since they belong to the
        // process.
        EXPECT_THROW(reserver_rangement(root), std::runtime_error);
        try {
            undo(root / UNDO_NAME, out);
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Un autre rangement (ou une annulation) est déjà en cours"),
                      std::string::npos)
                << e.what();
        }
        std::ostringstream cli_out, cli_err;
        // The command turns the refusal into status 1 and a message on the error output instead of
        // letting the exception escape. The clip stays in X, moved by neither the undo nor the
        // sort.
        EXPECT_EQ(main_trieur({root.string(), "--apply"}, cli_out, cli_err), 1);
        EXPECT_NE(cli_err.str().find("Un autre rangement"), std::string::npos) << cli_err.str();
        EXPECT_TRUE(fs::exists(root / "X" / "a.mp4"));
    }
    // Released with its owner.
    EXPECT_EQ(undo(root / UNDO_NAME, out).remis, 1);
}

TEST(SortConfinement, DestinationFoldersThatAreLinksStopTheSortBeforeAnythingMoves) {
    TempDir dir;
    const fs::path root = dir / "rushs";
    const fs::path dehors = dir / "ailleurs";
    fs::create_directories(dehors);
    write_file(root / "a.mp4", "a");
    write_file(root / "b.mp4", "b");
    // The link stands where the second clip should go, while the first clip has a usable
    // destination. Finding both clips still in place below shows that the destinations are checked
    // before the first move, not one by one along the way.
    fs::create_directory_symlink(dehors, root / "Plans calmes");
    std::ostringstream out;
    try {
        move_files(
            root, {ligne_categorie(root / "a.mp4", "Meilleurs plans"), ligne_categorie(root / "b.mp4", "Plans calmes")},
            out);
        ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("rien n'a été déplacé"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("lien symbolique"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::exists(root / "a.mp4"));
    EXPECT_TRUE(fs::exists(root / "b.mp4"));
    EXPECT_TRUE(fs::is_empty(dehors));

    // The same for a sequence folder and for "Photos".
    fs::create_directory_symlink(dehors, root / "Photos");
    // IMG_1.JPG is not created in this test: the refusal is expected from the destination folder
    // alone.
    EXPECT_THROW(move_by_sequence(root, {}, {root / "IMG_1.JPG"}, out), std::runtime_error);
    // This removes the link itself, not the folder it points to, so dehors can serve as the target
    // again just below.
    fs::remove(root / "Plans calmes");
    fs::create_directory_symlink(dehors, root / "01 - Mairie");
    EXPECT_THROW(move_by_sequence(root, {ligne_sequence(root / "a.mp4", "01 - Mairie")}, {}, out), std::runtime_error);
    EXPECT_TRUE(fs::exists(root / "a.mp4"));
    EXPECT_TRUE(fs::is_empty(dehors));
}

TEST(SortConfinement, AClipThatCannotBeMovedIsReportedAndTheOthersGoOn) {
    TempDir dir;
    const fs::path root = dir / "rushs";
    write_file(dir / "ailleurs" / "vrai.mp4", "ailleurs");
    write_file(root / "a.mp4", "a");
    write_file(root / "z.mp4", "z");
    // The target is relative to the folder holding the link. Moved into "Plans calmes", the link
    // would point to rushs/ailleurs/vrai.mp4, which does not exist.
    fs::create_symlink("../ailleurs/vrai.mp4", root / "lien.mp4");
    ASSERT_EQ(::mkfifo((root / "tube.mp4").c_str(), 0600), 0);
    fs::create_directories(root / "dossier.mp4");
    std::vector<LigneAnalyse> rows;
    // The two ordinary clips are first and last, with the four that cannot move between them.
    // z.mp4 arrives only if the sort goes on after each failure. disparu.mp4 is never created.
    for (const char* name : {"a.mp4", "lien.mp4", "tube.mp4", "dossier.mp4", "disparu.mp4", "z.mp4"}) {
        rows.push_back(ligne_categorie(root / name, "Plans calmes"));
    }
    std::ostringstream out;
    move_files(root, rows, out);
    for (const char* name : {"lien.mp4", "tube.mp4", "dossier.mp4"}) {
        EXPECT_NE(out.str().find("  non déplacé (n'est pas un fichier ordinaire) : " + (root / name).string()),
                  std::string::npos)
            << out.str();
        // The status is taken without following links, so this checks that the link itself is
        // still there and not merely its target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(root / name))) << name;
    }
    EXPECT_NE(out.str().find("  non déplacé (introuvable) : " + (root / "disparu.mp4").string()), std::string::npos);
    // The six rows split into 2 moved and 4 not: three that are not regular files and one that is
    // missing.
    EXPECT_NE(out.str().find("\n2 fichier(s) déplacé(s).\n4 fichier(s) n'ont pas pu être déplacés"), std::string::npos)
        << out.str();
    EXPECT_EQ(read_file(root / "Plans calmes" / "a.mp4"), "a");
    EXPECT_EQ(read_file(root / "Plans calmes" / "z.mp4"), "z");
    EXPECT_EQ(read_file(root / "lien.mp4"), "ailleurs");  // the relative link still leads somewhere
}

}  // namespace
}  // namespace vireline::derush
