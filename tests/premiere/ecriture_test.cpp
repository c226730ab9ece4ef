// Result files written beside the rushes: whole, never over anything, numbered when taken.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ostravel/premiere/ecriture.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::premiere {
namespace {

namespace fs = std::filesystem;

// The function returns the path it really wrote, so each expected path shows which number was
// chosen. Numbering starts at (2), the bare name counting as the first.
TEST(EcritureSansEcraser, NumbersTakenNamesAndLeavesNothingElse) {
    test::TempDir racine;
    const fs::path dossier = racine / "Premiere";  // made on first use
    EXPECT_EQ(ecrire_sans_ecraser("un", dossier, "Mariage — Premiere", ".xml"), dossier / "Mariage — Premiere.xml");
    EXPECT_EQ(ecrire_sans_ecraser("deux", dossier, "Mariage — Premiere", ".xml"),
              dossier / "Mariage — Premiere (2).xml");
    // Whatever stands under a name keeps it, a folder too.
    fs::create_directory(dossier / "Mariage — Premiere (3).xml");
    // Number 3 is taken by a folder, so the search goes on to 4.
    EXPECT_EQ(ecrire_sans_ecraser("quatre", dossier, "Mariage — Premiere", ".xml"),
              dossier / "Mariage — Premiere (4).xml");
    // The extension is passed apart from the name, so the dot in 12.06 is not taken for one and
    // the number goes between the name and .cube.
    EXPECT_EQ(ecrire_sans_ecraser("lut", dossier, "Vireline 12.06", ".cube"), dossier / "Vireline 12.06.cube");
    EXPECT_EQ(ecrire_sans_ecraser("lut 2", dossier, "Vireline 12.06", ".cube"), dossier / "Vireline 12.06 (2).cube");

    // The contents are read once all the writes are done, which shows that no later call touched
    // an earlier file.
    EXPECT_EQ(test::read_file(dossier / "Mariage — Premiere.xml"), "un");
    EXPECT_EQ(test::read_file(dossier / "Mariage — Premiere (2).xml"), "deux");
    EXPECT_EQ(test::read_file(dossier / "Mariage — Premiere (4).xml"), "quatre");
    // The listing is compared in order: a space sorts before a dot, so the numbered names precede
    // the bare one.
    EXPECT_EQ(test::noms_dans(dossier),
              (std::vector<std::string>{"Mariage — Premiere (2).xml", "Mariage — Premiere (3).xml",
                                        "Mariage — Premiere (4).xml", "Mariage — Premiere.xml",
                                        "Vireline 12.06 (2).cube", "Vireline 12.06.cube"}));
    // As readable as any file the user makes there (a private temporary's mode would not be).
    const mode_t masque = ::umask(0);
    ::umask(masque);
    struct stat infos {};
    ASSERT_EQ(::stat((dossier / "Mariage — Premiere.xml").c_str(), &infos), 0);
    // The umask can only be read by setting it, hence the change and restoration above. With a
    // mask of 022 the expected mode is 0644, with 077 it is 0600.
    EXPECT_EQ(infos.st_mode & 0777, 0644 & ~masque);
}

// A plain file stands in the middle of the path, so the folder cannot be created whatever the
// user's rights are.
TEST(EcritureSansEcraser, AFolderThatCannotBeMadeIsSaid) {
    test::TempDir racine;
    test::write_file(racine / "fichier", "x");
    try {
        ecrire_sans_ecraser("x", racine / "fichier" / "Premiere", "M", ".xml");
        FAIL() << "a file stands where the folder should be";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Impossible de créer le dossier"), std::string::npos) << e.what();
    }
    // The failed call must leave the blocking file as the only entry.
    EXPECT_EQ(test::noms_dans(racine.path()), std::vector<std::string>{"fichier"});
}

}  // namespace
}  // namespace vireline::ostravel::premiere
