/*
 * Moves and writes files in temporary folders and checks that nothing already there is lost. A
 * taken destination comes back as a result value or false, while a real failure raises
 * std::runtime_error. Numbered names are the way round a taken name, shared by moves and atomic
 * writes. An atomic write goes to a temporary in the target folder and must then be placed,
 * otherwise it is dropped. Several tests therefore end by listing the folder, since a stray
 * temporary would show only there.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostravel/fondation/deplacement_sur.h"
#include "ostravel/fondation/ecriture_atomique.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::fondation {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

using test::noms_dans;

TEST(SafeMove, RefusesAnOccupiedDestination) {
    TempDir dir;
    write_file(dir / "a", "A");
    write_file(dir / "b", "B");
    EXPECT_EQ(deplacer_sans_ecraser(dir / "a", dir / "b"), ResultatDeplacement::DestinationOccupee);
    EXPECT_EQ(read_file(dir / "a"), "A");
    EXPECT_EQ(read_file(dir / "b"), "B");
    EXPECT_EQ(deplacer_sans_ecraser(dir / "a", dir / "c"), ResultatDeplacement::Deplace);
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(read_file(dir / "c"), "A");
    // Unlike a taken name, a source that does not exist is an exception, so callers can treat the
    // returned value as the outcome of a move that could be tried.
    EXPECT_THROW(deplacer_sans_ecraser(dir / "missing", dir / "d"), std::runtime_error);
}

TEST(SafeMove, AcrossVolumesLeavesNoPartialFile) {
    // /dev/shm is normally a memory file system of its own. A plain rename cannot cross from one
    // file system to another, so this move has to copy the content and then remove the source.
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second volume";
    TempDir local;
    // The process id keeps two runs of the tests at the same time out of each other's folder.
    fs::path other = fs::path("/dev/shm") / ("vireline_test_" + std::to_string(::getpid()));
    fs::create_directories(other);
    // 3 << 20 is 3,145,728 bytes, compared whole after the move, so a truncated copy would be
    // caught.
    std::string content(3 << 20, 'x');
    write_file(local / "clip.mov", content);
    EXPECT_EQ(deplacer_sans_ecraser(local / "clip.mov", other / "clip.mov"), ResultatDeplacement::Deplace);
    EXPECT_FALSE(fs::exists(local / "clip.mov"));
    EXPECT_EQ(read_file(other / "clip.mov"), content);
    // Back, onto an occupied name: refused, both stay.
    write_file(local / "clip.mov", "autre");
    EXPECT_EQ(deplacer_sans_ecraser(other / "clip.mov", local / "clip.mov"), ResultatDeplacement::DestinationOccupee);
    EXPECT_EQ(read_file(local / "clip.mov"), "autre");
    EXPECT_TRUE(fs::exists(other / "clip.mov"));
    // The refused move must leave no partial copy next to the existing clip, and only a listing of
    // the folder can show one.
    std::vector<std::string> leftovers;
    for (const auto& e : fs::directory_iterator(local.path())) leftovers.push_back(e.path().filename().string());
    EXPECT_EQ(leftovers, std::vector<std::string>{"clip.mov"});
    fs::remove_all(other);
}

// Number 1 means the bare name; from 2 on, " (n)" goes before the last extension only, so
// "a.b.mov" gives "a.b (2).mov". Without an extension the number ends the name.
TEST(NumberedName, InsertsTheNumberBeforeTheExtension) {
    struct Cas {
        std::string nom;
        int n;
        std::string attendu;
    } cas[] = {
        {"C0001.MP4", 1, "C0001.MP4"},       {"C0001.MP4", 2, "C0001 (2).MP4"},
        {"C0001.MP4", 12, "C0001 (12).MP4"}, {"sans_extension", 3, "sans_extension (3)"},
        {"a.b.mov", 2, "a.b (2).mov"},
    };
    for (const Cas& c : cas) EXPECT_EQ(nom_numerote("/d", c.nom, c.n), fs::path("/d") / c.attendu) << c.nom;
}

TEST(NumberedName, TakenNamesAreSkippedAndARaceMovesOnToTheNext) {
    TempDir dir;
    write_file(dir / "C0001.MP4", "premier");
    write_file(dir / "C0001 (2).MP4", "deuxième");
    std::vector<fs::path> offerts;
    // The first free name is offered; a placement lost to a race (false) moves on.
    const fs::path place = placer_sous_nom_libre_par(dir.path(), "C0001.MP4", [&](const fs::path& p) {
        offerts.push_back(p);
        return offerts.size() == 2;
    });
    EXPECT_EQ(offerts, (std::vector<fs::path>{dir / "C0001 (3).MP4", dir / "C0001 (4).MP4"}));
    EXPECT_EQ(place, dir / "C0001 (4).MP4");

    // The callback above only recorded paths and created nothing, so (3) is still free for this
    // real move. The source sits in a subfolder so that it can carry the same name as the taken
    // one.
    write_file(dir / "autre" / "C0001.MP4", "troisième");
    EXPECT_EQ(deplacer_sous_nom_libre(dir / "autre" / "C0001.MP4", dir.path()), dir / "C0001 (3).MP4");
    EXPECT_EQ(read_file(dir / "C0001 (3).MP4"), "troisième");
    EXPECT_EQ(read_file(dir / "C0001.MP4"), "premier");
    EXPECT_FALSE(fs::exists(dir / "autre" / "C0001.MP4"));
}

TEST(RenameNoReplace, RefusesATakenNameAndRaisesOnOtherFailures) {
    TempDir dir;
    write_file(dir / "a", "A");
    write_file(dir / "b", "B");
    EXPECT_EQ(renommer_sans_ecraser(dir / "a", dir / "b"), ResultatDeplacement::DestinationOccupee);
    EXPECT_EQ(read_file(dir / "b"), "B");
    EXPECT_EQ(renommer_sans_ecraser(dir / "a", dir / "c"), ResultatDeplacement::Deplace);
    EXPECT_EQ(read_file(dir / "c"), "A");
    // Here too a missing source must raise, and not be mistaken for an occupied destination.
    EXPECT_THROW(renommer_sans_ecraser(dir / "absent", dir / "d"), std::runtime_error);
}

TEST(AtomicWrite, ReplacesWholeAndLeavesNoTemporary) {
    TempDir dir;
    // The old text is longer than the new on purpose: overwriting in place without truncating
    // would leave its tail behind "nouveau".
    write_file(dir / "rapport.csv", "ancien contenu, plus long que le nouveau");
    ecrire_atomiquement(dir / "rapport.csv", "nouveau");
    EXPECT_EQ(read_file(dir / "rapport.csv"), "nouveau");
    EXPECT_EQ(noms_dans(dir.path()), std::vector<std::string>{"rapport.csv"});
}

TEST(AtomicWrite, AnUnfinishedWriteLeavesThePreviousFileAndNothingElse) {
    TempDir dir;
    write_file(dir / "etat.json", "{\"ancien\": true}");
    {
        // The inner block matters: the destructor runs at its end, before the checks, and has to
        // remove the temporary because nothing placed it.
        EcritureAtomique fichier(dir / "etat.json");
        fichier.ecrire("{\"nou");
        // The temporary shares the target's folder because a rename is atomic only within one file
        // system.
        EXPECT_EQ(fichier.temporaire().parent_path(), dir.path());
        EXPECT_TRUE(fs::exists(fichier.temporaire()));
        // Dropped (an exception on the way) before being put in place.
    }
    EXPECT_EQ(read_file(dir / "etat.json"), "{\"ancien\": true}");
    EXPECT_EQ(noms_dans(dir.path()), std::vector<std::string>{"etat.json"});
}

TEST(AtomicWrite, NoReplacePlacementsKeepWhatIsThere) {
    TempDir dir;
    write_file(dir / "clip_repare.mov", "réparation précédente");
    {
        EcritureAtomique fichier(dir / "clip_repare.mov");
        fichier.ecrire("nouvelle");
        // A refusal is reported as false and leaves the temporary to the destructor, which runs at
        // the closing brace before the folder is listed.
        EXPECT_FALSE(fichier.placer_sans_ecraser());
    }
    EXPECT_EQ(read_file(dir / "clip_repare.mov"), "réparation précédente");
    EXPECT_EQ(noms_dans(dir.path()), std::vector<std::string>{"clip_repare.mov"});

    // This writer and the next are still alive when the folder is listed at the end, so placing
    // the file must itself make the temporary disappear, without waiting for the destructor.
    EcritureAtomique numerote(dir / "clip_repare.mov");
    numerote.ecrire("nouvelle");
    EXPECT_EQ(numerote.placer_sous_nom_libre(), dir / "clip_repare (2).mov");
    EXPECT_EQ(read_file(dir / "clip_repare (2).mov"), "nouvelle");

    EcritureAtomique libre(dir / "sous_titres.srt");
    libre.ecrire("1\n");
    EXPECT_TRUE(libre.placer_sans_ecraser());
    EXPECT_EQ(read_file(dir / "sous_titres.srt"), "1\n");
    EXPECT_EQ(noms_dans(dir.path()),
              (std::vector<std::string>{"clip_repare (2).mov", "clip_repare.mov", "sous_titres.srt"}));
}

TEST(AtomicWrite, AnUnwritableFolderRaisesInFrench) {
    if (::geteuid() == 0) {
        // Root writes anywhere: a missing folder makes the same failure.
        TempDir dir;
        EXPECT_THROW(ecrire_atomiquement(dir / "absent" / "f.txt", "x"), std::runtime_error);
        return;
    }
    TempDir dir;
    // Mode 0555 allows listing and entering but not creating, so even the temporary cannot be
    // made. Root ignores these bits, hence the separate branch above.
    fs::create_directories(dir / "lecture_seule");
    ::chmod((dir / "lecture_seule").c_str(), 0555);
    try {
        ecrire_atomiquement(dir / "lecture_seule" / "f.txt", "x");
        // ADD_FAILURE lets the test go on, whereas FAIL would return at once and skip the chmod
        // that restores the folder's permissions.
        ADD_FAILURE() << "pas d'erreur";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Impossible d'écrire"), std::string::npos) << e.what();
    }
    ::chmod((dir / "lecture_seule").c_str(), 0755);
}

}  // namespace
}  // namespace vireline::ostravel::fondation
