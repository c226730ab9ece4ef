#pragma once
// Helpers of the content tests: small clips, a private temporary folder that must be empty
// after every call, and replaying-reader scripts written as JSON.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::test {

// A 12 s clip, small and light, H.264.
inline std::filesystem::path clip_12s() {
    return generated_media("contenu_12s.mp4", {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=5", "-t", "12", "-c:v",
                                               "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
}

// The same, whose video track is named as DJI drones name theirs.
inline std::filesystem::path clip_drone_12s() {
    return generated_media("contenu_drone_12s.mov",
                           {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=5", "-t", "12", "-c:v", "libx264", "-preset",
                            "veryfast", "-pix_fmt", "yuv420p", "-metadata:s:v:0", "handler_name=DJI.AVC"});
}

// 2 s of flat grey then 2 s of a detailed pattern, a key frame every half second.
inline std::filesystem::path clip_sol() {
    return generated_media("contenu_sol.mp4",
                           {"-f", "lavfi", "-i", "color=c=gray:s=160x120:r=10:d=2", "-f", "lavfi", "-i",
                            "testsrc2=s=160x120:r=10:d=2", "-filter_complex", "[0:v][1:v]concat=n=2:v=1[v]", "-map",
                            "[v]", "-c:v", "libx264", "-g", "5", "-pix_fmt", "yuv420p"});
}

inline std::string instant(double t) { return fmt::format("{:.2f}", t); }

// A face answering every face request with the same box.
inline nlohmann::json visage_script(double x, double largeur, double hauteur) {
    return {{"boite", {x, 0.3, largeur, hauteur}}};
}

// Points the system's temporary folder at a private, initially empty folder for one test, and
// checks that nothing is left in it at the end.
class TemporairesSurveilles : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* t = std::getenv("TMPDIR")) ancien_ = t;
        std::filesystem::create_directories(tmp());
        ::setenv("TMPDIR", tmp().c_str(), 1);
    }
    void TearDown() override {
        if (ancien_) ::setenv("TMPDIR", ancien_->c_str(), 1);
        else ::unsetenv("TMPDIR");
        EXPECT_TRUE(std::filesystem::is_empty(tmp())) << "temporary folder left behind";
    }
    std::filesystem::path tmp() const { return racine_ / "tmp"; }
    const TempDir& racine() const { return racine_; }

    bool temporaires_vides() const { return std::filesystem::is_empty(tmp()); }

private:
    TempDir racine_;
    std::optional<std::string> ancien_;
};

}  // namespace vireline::test
