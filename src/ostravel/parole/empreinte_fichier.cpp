/*
 * Computes a file's digest by feeding it to OpenSSL in blocks of 64 KiB, then spells the result in
 * hexadecimal.
 */
#include "ostravel/parole/empreinte_fichier.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

namespace vireline::ostravel::parole {

std::string empreinte_fichier(const std::filesystem::path& fichier, const std::string& algorithme) {
    const EVP_MD* md = EVP_get_digestbyname(algorithme.c_str());
    if (!md) throw std::runtime_error("Empreinte inconnue : « " + algorithme + " ».");
    // The smart pointer frees the context on each of the throws below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) {
        throw std::runtime_error("L'empreinte " + algorithme + " ne peut pas être calculée.");
    }
    std::ifstream entree(fichier, std::ios::binary);
    if (!entree) throw std::runtime_error("Le fichier " + fichier.string() + " ne peut pas être lu.");
    std::array<char, 1 << 16> tampon{};
    while (entree) {
        entree.read(tampon.data(), tampon.size());
        // The last read usually comes up short and ends the loop, yet its bytes still count:
        // 100000 bytes arrive as 65536, then 34464.
        const auto lus = entree.gcount();
        if (lus > 0) EVP_DigestUpdate(ctx.get(), tampon.data(), static_cast<std::size_t>(lus));
    }
    // Reaching the end also sets the fail bit, so only bad() tells a read error from a normal end.
    if (entree.bad()) throw std::runtime_error("Lecture de " + fichier.string() + " interrompue.");
    std::array<unsigned char, EVP_MAX_MD_SIZE> resultat{};
    unsigned int taille = 0;
    EVP_DigestFinal_ex(ctx.get(), resultat.data(), &taille);
    std::string hex;
    // Two digits per byte, leading zero kept: 10 gives "0a".
    for (unsigned int i = 0; i < taille; ++i) hex += fmt::format("{:02x}", resultat[i]);
    return hex;
}

}  // namespace vireline::ostravel::parole
