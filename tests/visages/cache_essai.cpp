#include "cache_essai.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "ostravel/modeles/modeles.h"
#include "support/temp_dir.h"

namespace vireline::test {

namespace fs = std::filesystem;

namespace {

class CacheEssai : public ::testing::Environment {
public:
    void SetUp() override {
        dossier_ = std::make_unique<TempDir>("vireline_modeles_essai_");
        ::setenv("XDG_DATA_HOME", dossier_->path().c_str(), 1);
        ::setenv(ostravel::modeles::VARIABLE_JEU, "substituts", 1);
        ::setenv(ostravel::modeles::VARIABLE_ADRESSE, "https://127.0.0.1:9/", 1);
        const fs::path cache = cache_modeles_essai();
        fs::create_directories(cache);
        const fs::path modeles = shared_dir() / "models";
        fs::create_symlink(modeles / "yunet_2023mar.onnx", cache / "yunet.onnx");
        fs::create_symlink(modeles / "mobilefacenet_opset10.onnx", cache / "mobilefacenet.onnx");
        fs::create_symlink(modeles / "yolox_nano.onnx", cache / "yolox_nano.onnx");
    }
    void TearDown() override { dossier_.reset(); }

private:
    std::unique_ptr<TempDir> dossier_;
};

[[maybe_unused]] ::testing::Environment* const cache = ::testing::AddGlobalTestEnvironment(new CacheEssai);

}  // namespace

fs::path cache_modeles_essai() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    return fs::path(xdg ? xdg : "") / "vireline" / ostravel::modeles::DOSSIER_MODELES;
}

fs::path visage_reel(const std::string& nom) { return shared_dir() / "realdata" / "faces" / nom; }

}  // namespace vireline::test
