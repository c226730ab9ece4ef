// Two assemblies run from two shells at once into one simulated Resolve kept in a file: the
// second waits for the first, and the file ends with both.
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "montage_fixture.h"
#include "support/lancer_vireline.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::montage::test {
namespace {

using nlohmann::json;
using vireline::test::copy_to;
using vireline::test::lancer_vireline;
using vireline::test::read_file;
using vireline::test::TempDir;

TEST(OutilMonterEnsemble, TwoAssembliesStartedTogetherBothEndInTheStateFile) {
    // Each run gets its own home folder, so the state file is the only path handed to both.
    TempDir home_a, home_b, t;
    const fs::path etat = t / "resolve.json";
    // Both folders end in the same name, so the two runs meet in one project, where a lost write
    // or a reused timeline name would show.
    const fs::path a = t / "a" / "Mariage", b = t / "b" / "Mariage";
    copy_to(clip_genere(25, "1"), a / "01 - Mairie" / "m.mov");
    copy_to(clip_genere(25, "1"), b / "01 - Mairie" / "m.mov");
    const std::map<std::string, std::string> env = {{"VIRELINE_RESOLVE", "simulateur:" + etat.string()}};
    ostravel::fondation::RunResult ra, rb;
    // Each thread writes only its own result and nothing reads either before both joins, so no
    // lock is needed.
    std::thread premier([&] {
        ra = lancer_vireline({"--outil", "monter", "--dossier", a.string()}, home_a.path(), env);
    });
    std::thread second([&] {
        rb = lancer_vireline({"--outil", "monter", "--dossier", b.string()}, home_b.path(), env);
    });
    premier.join();
    second.join();
    ASSERT_EQ(ra.returncode, 0) << ra.stderr_text << ra.stdout_text;
    ASSERT_EQ(rb.returncode, 0) << rb.stderr_text << rb.stdout_text;
    const std::string ta = json::parse(ra.stdout_text).at("timeline"), tb = json::parse(rb.stdout_text).at("timeline");
    // Needed beside the set comparison below: two equal names would collapse into one element
    // there and still match.
    EXPECT_NE(ta, tb);

    const json e = json::parse(read_file(etat));
    std::set<std::string> noms;
    for (const auto& p : e.at("projets"))
        if (p.at("nom") == "Mariage")
            for (const auto& tl : p.at("timelines")) noms.insert(tl.at("nom").get<std::string>());
    // Equality rather than inclusion: a timeline lost because one run overwrote the other's state
    // fails, and so does an extra one.
    EXPECT_EQ(noms, (std::set<std::string>{ta, tb}));
}

}  // namespace
}  // namespace vireline::ostravel::montage::test
