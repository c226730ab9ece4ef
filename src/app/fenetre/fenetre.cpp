/*
 * Two text conversions between the application and its page, free of any toolkit: a function call
 * written as script text, and the URIs of a drop turned into local paths.
 */
#include "app/fenetre/fenetre.h"

#include <cctype>

namespace vireline::app::fenetre {

std::string texte_appel_page(const std::string& fonction, const nlohmann::json& arguments) {
    std::string text = fonction + "(";
    bool first = true;
    for (const auto& argument : arguments) {
        if (!first) text += ",";
        first = false;
        // The replace handler turns invalid UTF-8 into a replacement character, where the default
        // one would throw.
        text += argument.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    }
    return text + ")";
}

namespace {

// Returns 0 to 15, or -1 for a character that is not a hexadecimal digit.
int valeur_hexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::vector<std::filesystem::path> chemins_depuis_uris(const std::vector<std::string>& uris) {
    std::vector<std::filesystem::path> paths;
    for (std::string uri : uris) {
        while (!uri.empty() && (uri.back() == '\r' || uri.back() == '\n' || uri.back() == ' ')) uri.pop_back();
        static const std::string scheme = "file://";
        if (uri.rfind(scheme, 0) != 0) continue;
        // "localhost/" has ten characters; cutting nine keeps the slash that starts the path.
        std::string rest = uri.substr(scheme.size());
        // "file:///x" (empty host) or "file://localhost/x"; another host is not a local path.
        if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
        if (rest.empty() || rest.front() != '/') continue;
        std::string decoded;
        bool valid = true;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '%') {
                // Both digits must lie inside the string: "%41" gives 4 * 16 + 1 = 65, "A", while
                // a lone "%4" at the end rejects the whole URI.
                const int hi = i + 2 < rest.size() ? valeur_hexa(rest[i + 1]) : -1;
                const int lo = i + 2 < rest.size() ? valeur_hexa(rest[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    valid = false;
                    break;
                }
                decoded += static_cast<char>(hi * 16 + lo);
                i += 2;
            } else {
                decoded += rest[i];
            }
        }
        // A decoded "%00" would cut the path short in C calls, so such a URI is dropped.
        if (valid && decoded.find('\0') == std::string::npos) paths.emplace_back(decoded);
    }
    return paths;
}

}  // namespace vireline::app::fenetre
