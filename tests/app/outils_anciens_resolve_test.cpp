// Each tool from the shell on the oldest build supported (18.5.1): it works, or its result says
// what it could not do on that build; never a crash, never Resolve's raw error.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/lancer_vireline.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(OutilsSur185, EachToolWorksOrSaysWhatItCouldNotDo) {
    test::TempDir home, dir;
    const fs::path clip = test::generated_media(
        "ancien_av.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "libx264", "-preset", "ultrafast",
                          "-pix_fmt", "yuv420p", "-c:a", "aac"});
    const fs::path scenario = dir / "scenario.json";
    test::write_file(scenario, json{{"projet", "Client"},
                                    {"timeline", "Montage"},
                                    {"cadence", 25},
                                    {"fichiers", {clip.string()}},
                                    {"plans", {{{"fichier", 0}, {"startFrame", 0}, {"endFrame", 24}}}}}
                                   .dump());
    const std::map<std::string, std::string> env = {{"VIRELINE_RESOLVE", "simulateur:" + (dir / "r.json").string()},
                                                    {"VIRELINE_RESOLVE_SCENARIO", scenario.string()},
                                                    {"VIRELINE_RESOLVE_VERSION", "18.5.1"}};
    // Tools the simulator can run without speech or face models.
    for (const std::vector<std::string> outil : {std::vector<std::string>{"couper_timeline_ouverte"},
                                                 {"colo"},
                                                 {"colo", "passe=log"},
                                                 {"colo_complete"},
                                                 {"capturer_arbre"},
                                                 {"doser_lut"},
                                                 {"calques_colo"},
                                                 {"balance_audio"}}) {
        SCOPED_TRACE(outil[0]);
        std::vector<std::string> args = {"--outil"};
        args.insert(args.end(), outil.begin(), outil.end());
        const auto r = test::lancer_vireline(args, home.path(), env);
        ASSERT_TRUE(r.returncode == 0 || r.returncode == 1) << r.returncode << r.stderr_text;
        const json j = json::parse(r.stdout_text);
        if (j.value("ok", false)) continue;
        const std::string message = j.value("message", "");
        EXPECT_FALSE(message.empty()) << r.stdout_text;
        EXPECT_EQ(message.find("has no attribute"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace vireline::app
