/*
 * Checks that input and waiting stay bounded: JSON is limited in size and depth, a file lock gives
 * up after its time, and folders left by dead processes are removed. The JSON cases compare exact
 * French messages. The lock and folder tests need real processes, so they fork children and use a
 * pipe, a signal or waitpid to know what state each child is in before checking anything.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ostravel/fondation/dossier_temporaire.h"
#include "ostravel/fondation/lecture_json.h"
#include "ostravel/fondation/verrou_fichier.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::fondation {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using test::write_file;

std::string imbrique(std::size_t niveaux, const std::string& coeur = "1") {
    // imbrique(2) gives "[[1]]": the count is the number of arrays around the core, which itself
    // adds no level.
    return std::string(niveaux, '[') + coeur + std::string(niveaux, ']');
}

TEST(LectureJson, SizeNestingAndSyntaxAreJudgedBeforeTheTreeIsBuilt) {
    struct Cas {
        const char* nom;
        std::string texte;
        const char* refus;  // nullptr: accepted
    };
    // clang-format off
    const Cas cas[] = {
        {"shallow", R"({"ids":[1,2,[3]]})", nullptr},
        {"at the limit", imbrique(256), nullptr},
        {"one level too deep", imbrique(257), "L'entrée : plus de 256 niveaux d'imbrication, au-delà de ce qui est accepté."},
        {"sixty thousand levels", imbrique(60000), "L'entrée : plus de 256 niveaux d'imbrication, au-delà de ce qui est accepté."},
        {"brackets in strings do not count", "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", nullptr},
        {"objects count as arrays do", std::string(300, '{') , "L'entrée : plus de 256 niveaux d'imbrication, au-delà de ce qui est accepté."},
        {"too large", "[\"" + std::string(300000, 'x') + "\"]", "L'entrée : 293 ko, au-delà des 256 ko acceptés."},
        {"not JSON", "{cassé", "L'entrée : JSON invalide."},
    };
    // clang-format on
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto debut = std::chrono::steady_clock::now();
        try {
            // The limit is 262,144 bytes. The "too large" text has 300,000 letters plus 4
            // characters of brackets and quotes: 300,004 / 1024 rounds to the 293 ko of its
            // message.
            const nlohmann::json j = lire_json(c.texte, {"L'entrée", 256 * 1024});
            // Reached only when the text was accepted, so a case that expects a refusal fails
            // here.
            EXPECT_EQ(c.refus, nullptr) << "accepté";
            EXPECT_FALSE(j.is_discarded());
        } catch (const JsonRefuse& e) {
            ASSERT_NE(c.refus, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), c.refus);
        }
        // A generous bound: sixty thousand levels must be turned down early, not after long work.
        EXPECT_LT(std::chrono::steady_clock::now() - debut, 2s);
    }
}

TEST(LectureJson, AFileIsRefusedOnItsSizeWithoutBeingRead) {
    TempDir dir;
    // 200 MB announced and never written: only the size is looked at.
    const fs::path enorme = dir / "etat.json";
    write_file(enorme, "");
    // Growing the empty file sets its length to 200 << 20 bytes without writing content, which is
    // what the 200 Mo in the message comes from.
    fs::resize_file(enorme, 200u << 20);
    try {
        lire_fichier_json(enorme, {"L'état (" + enorme.string() + ")", 32u << 20});
        FAIL() << "accepté";
    } catch (const JsonRefuse& e) {
        EXPECT_EQ(std::string(e.what()), "L'état (" + enorme.string() + ") : 200 Mo, au-delà des 32 Mo acceptés.");
    }
    write_file(dir / "petit.json", R"({"a": [1]})");
    // The overload with a third argument also hands back the raw text, byte for byte, beside the
    // parsed tree.
    std::string texte;
    EXPECT_EQ(lire_fichier_json(dir / "petit.json", {"x"}, texte)["a"][0], 1);
    EXPECT_EQ(texte, R"({"a": [1]})");
    try {
        lire_fichier_json(dir / "absent.json", {"Le fichier absent"});
        FAIL() << "accepté";
    } catch (const JsonRefuse& e) {
        EXPECT_NE(std::string(e.what()).find("Le fichier absent : fichier illisible"), std::string::npos) << e.what();
    }
}

// A process other than this one holds the lock for `duree`, then exits.
pid_t tenir_ailleurs(const fs::path& garde, std::chrono::milliseconds duree) {
    // The pipe is a handshake: the child writes one byte once it holds the lock, and the parent
    // blocks on the read until then. If the child fails to lock, its exit closes the last write
    // end and the read returns, so the parent does not hang.
    int tube[2];
    if (::pipe(tube) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it never returns into the test runner it was forked from
    // nor runs its exit handlers. On the normal path the lock is released first, at the end of the
    // try block.
    if (pid == 0) {
        ::close(tube[0]);
        try {
            VerrouFichier verrou(garde, 0ms);
            (void)!::write(tube[1], "v", 1);
            std::this_thread::sleep_for(duree);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(tube[1]);
    char c = 0;
    (void)!::read(tube[0], &c, 1);
    ::close(tube[0]);
    // The caller owns the child and must reap it with waitpid.
    return pid;
}

TEST(VerrouFichier, ASecondProcessWaitsSaysSoAndGivesUpAfterItsTime) {
    TempDir dir;
    const fs::path garde = dir / "etat.json";
    {
        // Held for 5 s against a wait of 300 ms, so the attempt has to time out.
        const pid_t autre = tenir_ailleurs(garde, 5s);
        int annonces = 0;
        const auto debut = std::chrono::steady_clock::now();
        try {
            VerrouFichier verrou(garde, 300ms, [&] { ++annonces; });
            FAIL() << "verrou pris alors qu'un autre processus le tient";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("occupé par une autre commande"), std::string::npos) << e.what();
        }
        // The waiting notice comes once per attempt, not once per retry.
        EXPECT_EQ(annonces, 1);
        EXPECT_GE(std::chrono::steady_clock::now() - debut, 300ms);
        ::kill(autre, SIGKILL);  // a killed holder frees the lock
        ::waitpid(autre, nullptr, 0);
    }
    int annonces = 0;
    // The holder is dead and reaped, so the lock is free: it is taken at once and the notice is
    // not called.
    VerrouFichier verrou(garde, 2s, [&] { ++annonces; });
    EXPECT_EQ(annonces, 0);
    // Nothing of ours beside the guarded file.
    EXPECT_TRUE(test::noms_dans(dir.path()).empty());

    // A holder that ends in time lets the waiting one through.
    const fs::path autre_garde = dir / "autre.json";
    // Held for 300 ms against a limit of 10 s: the waiter announces itself once, then gets the
    // lock.
    const pid_t court = tenir_ailleurs(autre_garde, 300ms);
    int attendu = 0;
    VerrouFichier apres(autre_garde, 10s, [&] { ++attendu; });
    EXPECT_EQ(attendu, 1);
    ::waitpid(court, nullptr, 0);
}

TEST(DossierTemporaire, TheFoldersOfAKilledProcessGoAtTheNextStart) {
    // The child exits immediately and is reaped, which yields the id of a process that no longer
    // exists. Without waitpid it would stay a zombie whose id still counts as present.
    const pid_t mort = ::fork();
    if (mort == 0) ::_exit(0);
    ::waitpid(mort, nullptr, 0);
    const std::string prefixe = "vireline_essai_abandon_";
    const fs::path tmp = fs::temp_directory_path();
    const fs::path abandonne = tmp / (prefixe + std::to_string(mort) + "_abcdef");
    const fs::path vivant = tmp / (prefixe + std::to_string(::getpid()) + "_abcdef");
    const fs::path autre_nom = tmp / (prefixe + "sans_pid");
    for (const auto& d : {abandonne, vivant, autre_nom}) write_file(d / "morceau.drt", "x");
    {
        // Constructing a folder sweeps those with the same prefix. Only the one whose name carries
        // a dead process id goes; the one with this process's id and the one with no id stay,
        // which is why the test deletes both itself.
        DossierTemporaire nouveau(prefixe);
        EXPECT_TRUE(fs::is_directory(nouveau.chemin()));
        EXPECT_FALSE(fs::exists(abandonne));
        EXPECT_TRUE(fs::exists(vivant / "morceau.drt"));
        EXPECT_TRUE(fs::exists(autre_nom / "morceau.drt"));
    }
    fs::remove_all(vivant);
    fs::remove_all(autre_nom);
}

}  // namespace
}  // namespace vireline::ostravel::fondation
