// The sort killed (SIGKILL, as a power cut would stop it) at every system call that changes the
// disk, then undone: every file is back where it was, byte for byte. The child process is
// stopped at each system call by ptrace, so the kill lands before and after every write, flush,
// truncation and rename of the undo file and of the moves, and every folder made.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "derush/annulation.h"
#include "derush/rangement_qualite.h"
#include "derush/rangement_sequences.h"
#include "derush/scan.h"
#include "support/lignes_rangement.h"
#include "support/temp_dir.h"

namespace vireline::derush {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// The system calls after which the disk is not what it was before.
bool change_le_disque(std::uint64_t numero) {
    static const std::set<std::uint64_t> numeros = {
        SYS_write,    SYS_pwrite64,  SYS_fsync,   SYS_fdatasync, SYS_ftruncate,
        SYS_renameat, SYS_renameat2, SYS_mkdirat, SYS_unlinkat,  SYS_linkat,
#ifdef SYS_rename
        SYS_rename,   SYS_mkdir,     SYS_unlink,  SYS_link,
#endif
    };
    return numeros.count(numero) > 0;
}

// Runs `travail` in a child process and kills it at its `arret`-th stop on entering or leaving
// a system call that changes the disk. Returns the number of such stops seen; fewer than
// `arret` when the work ended first.
int tuer_a_l_arret(int arret, const std::function<void()>& travail) {
    const pid_t enfant = ::fork();
    if (enfant == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        try {
            travail();
        } catch (...) {
        }
        ::_exit(0);  // no destructor of the parent's objects in the child
    }
    int etat = 0;
    ::waitpid(enfant, &etat, 0);
    ::ptrace(PTRACE_SETOPTIONS, enfant, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int arrets = 0;
    int signal_a_passer = 0;
    std::uint64_t appel = 0;  // the call being made: the exit stop does not say it
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, enfant, nullptr, signal_a_passer);
        ::waitpid(enfant, &etat, 0);
        if (WIFEXITED(etat) || WIFSIGNALED(etat)) return arrets;
        signal_a_passer = 0;
        if (WSTOPSIG(etat) != (SIGTRAP | 0x80)) {
            signal_a_passer = WSTOPSIG(etat);
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, enfant, sizeof info, &info) > 0 && info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            appel = info.entry.nr;
        }
        if (change_le_disque(appel) && ++arrets == arret) {
            ::kill(enfant, SIGKILL);
            ::waitpid(enfant, &etat, 0);
            return arrets;
        }
    }
}

void trier(const fs::path& root, const std::map<std::string, std::string>& clips, bool par_sequence) {
    std::vector<LigneAnalyse> rows;
    for (const auto& [nom, contenu] : clips) {
        if (fs::exists(root / nom))
            rows.push_back(par_sequence ? test::ligne_sequence(root / nom, "01 - Mairie")
                                        : test::ligne_categorie(root / nom, "Plans calmes"));
    }
    std::ostringstream out;
    if (par_sequence) {
        move_by_sequence(root, rows, {}, out);
    } else {
        move_files(root, rows, out);
    }
}

class KilledSort : public testing::TestWithParam<bool> {};

TEST_P(KilledSort, EveryFileComesBackAfterAKillAtAnyPoint) {
    const bool par_sequence = GetParam();
    const std::map<std::string, std::string> clips = {
        {"carte/A.MP4", "a"}, {"carte/B.MP4", std::string(5000, 'b')}, {"C.MP4", "c"}};
    int total = 0;
    for (int arret = 1;; ++arret) {
        TempDir dir;
        const fs::path root = dir.path();
        for (const auto& [nom, contenu] : clips) write_file(root / nom, contenu);
        // A first sort, whole, so the kill also lands on a run that adds to an undo file.
        write_file(root / "avant" / "D.MP4", "d");
        trier(root, {{"avant/D.MP4", "d"}}, par_sequence);

        const int vus = tuer_a_l_arret(arret, [&] { trier(root, clips, par_sequence); });
        if (vus < arret) break;  // the sort ran to its end: every point has been tried
        total = arret;
        // Sorted again after the crash, then everything undone.
        trier(root, clips, par_sequence);
        std::ostringstream out;
        const BilanAnnulation bilan = undo(root / UNDO_NAME, out);
        EXPECT_EQ(bilan.refuses + bilan.non_remis + bilan.introuvables, 0) << "arrêt " << arret << "\n" << out.str();
        for (const auto& [nom, contenu] : clips) {
            ASSERT_TRUE(fs::is_regular_file(root / nom)) << "arrêt " << arret << " : " << nom << "\n" << out.str();
            EXPECT_EQ(read_file(root / nom), contenu) << "arrêt " << arret;
        }
        EXPECT_EQ(read_file(root / "avant" / "D.MP4"), "d");
        EXPECT_FALSE(fs::exists(root / "01 - Mairie")) << "arrêt " << arret;
        EXPECT_FALSE(fs::exists(root / "Plans calmes")) << "arrêt " << arret;
        if (HasFailure()) break;
    }
    EXPECT_GT(total, 12);  // the kill did land inside the moves, many times
    RecordProperty("arrets", total);
}

INSTANTIATE_TEST_SUITE_P(ParQualiteEtParSequence, KilledSort, testing::Bool());

}  // namespace
}  // namespace vireline::derush
