#include "adrelay/core/config.h"

#include "adrelay/platform/engine.h"

#include <cctype>
#include <functional>

namespace adrelay {
namespace {

using Check = std::function<bool(std::string_view)>;

bool all_of(std::string_view s, int (*pred)(int)) {
    for (unsigned char c : s)
        if (pred(c) == 0) return false;
    return true;
}
int is_lower_alnum(int c) { return (std::islower(c) != 0 || std::isdigit(c) != 0) ? 1 : 0; }
int is_lower_hex(int c) { return (std::isdigit(c) != 0 || (c >= 'a' && c <= 'f')) ? 1 : 0; }
int is_upper(int c) { return (c >= 'A' && c <= 'Z') ? 1 : 0; }
int is_upper_alnum(int c) { return (is_upper(c) != 0 || std::isdigit(c) != 0) ? 1 : 0; }
int is_alnum(int c) { return std::isalnum(c); }
int is_digit(int c) { return std::isdigit(c); }
int is_alpha(int c) { return std::isalpha(c); }
int is_url_base64(int c) { return (std::isalnum(c) != 0 || c == '-' || c == '_') ? 1 : 0; }

// Groups of characters of one class joined by a separator, e.g. a UUID is
// groups 8, 4, 4, 4, 12 of lower-case hex joined by '-'.
Check groups(std::initializer_list<std::size_t> sizes, char sep, int (*pred)(int)) {
    std::vector<std::size_t> sz(sizes);
    return [sz, sep, pred](std::string_view s) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < sz.size(); ++i) {
            if (i > 0) {
                if (at >= s.size() || s[at] != sep) return false;
                ++at;
            }
            if (s.size() < at + sz[i] || !all_of(s.substr(at, sz[i]), pred)) return false;
            at += sz[i];
        }
        return at == s.size();
    };
}
Check exactly(std::size_t n, int (*pred)(int)) { return groups({n}, 0, pred); }
// Two groups of different classes around a hyphen.
Check prefixed(std::size_t n1, int (*p1)(int), std::size_t n2, int (*p2)(int)) {
    return [=](std::string_view s) {
        return s.size() == n1 + 1 + n2 && s[n1] == '-' && all_of(s.substr(0, n1), p1) && all_of(s.substr(n1 + 1), p2);
    };
}

struct Field {
    const char* key;
    const char* form;
    Check check;
};

const std::vector<Field>& fields() {
    static const std::vector<Field> table = [] {
        const Field fb{"", "33 characters: two 16-digit numbers joined by '_'", groups({16, 16}, '_', is_digit)};
        const Field uuid{"", "a UUID in lower-case hexadecimal (36 characters)",
                         groups({8, 4, 4, 4, 12}, '-', is_lower_hex)};
        const Field ogkey{"", "16 characters: 3 upper-case letters, '-', 12 upper-case letters or digits",
                          prefixed(3, is_upper, 12, is_upper_alnum)};
        const Field game{"", "7 decimal digits", exactly(7, is_digit)};
        auto as = [](Field f, const char* key) {
            f.key = key;
            return f;
        };
        return std::vector<Field>{
            {"AppID", "21 lower-case letters or digits", exactly(21, is_lower_alnum)},
            {"InterstitialZoneID", "20 lower-case letters or digits", exactly(20, is_lower_alnum)},
            {"CurrencyZoneID", "20 lower-case letters or digits", exactly(20, is_lower_alnum)},
            as(fb, "FBBanner"),
            as(fb, "FBBanner2"),
            as(fb, "FBBanner3"),
            as(fb, "FBInterstitial"),
            as(fb, "FBInterstitial2"),
            as(fb, "FBInterstitial3"),
            as(fb, "FBRewarded"),
            as(fb, "FBRewarded2"),
            {"appKey", "8 lower-case hexadecimal digits", exactly(8, is_lower_hex)},
            as(ogkey, "Oginit"),
            as(uuid, "OgInterstitial"),
            as(uuid, "OgRewarded"),
            as(uuid, "apiKey"),
            {"TapjoyID", "60 characters: 10 letters or digits, '-', 49 letters or digits",
             prefixed(10, is_alnum, 49, is_alnum)},
            as(game, "ZanthID"),
            {"VungleID1", "24 lower-case hexadecimal digits", exactly(24, is_lower_hex)},
            {"VungleID2", "16 characters: 8 upper-case letters, '-', 7 digits", prefixed(8, is_upper, 7, is_digit)},
            {"VungleID3", "20 characters: 12 upper-case letters, '-', 7 digits", prefixed(12, is_upper, 7, is_digit)},
            {config::AppLovinSdkKey, "86 characters: letters or digits in groups of 38, 8 and 38 joined by '-'",
             groups({38, 8, 38}, '-', is_alnum)},
            // Accepts the URL-safe Base64 symbols as well as letters and digits:
            // consent strings of that standard use them.
            {config::TapjoyConsent, "35 letters, digits, '-' or '_'", exactly(35, is_url_base64)},
            {config::AdViewZoneID, "20 lower-case letters or digits", exactly(20, is_lower_alnum)},
            {config::MyAppStartAppKey, "8 lower-case hexadecimal digits", exactly(8, is_lower_hex)},
            {config::MyAppStartUserId, "13 letters", exactly(13, is_alpha)},
            as(game, config::ZanthExampleGameId),
            as(game, config::ZanthExample2GameId),
            as(game, config::ZanthExample3GameId),
            as(ogkey, config::Ogury2ApiKey),
            as(uuid, config::Ogury2Interstitial),
            as(uuid, config::Ogury2Rewarded),
        };
    }();
    return table;
}

} // namespace

Ads_ALL::Ads_ALL(platform::Process& process) {
    const platform::Configuration& c = process.engine().configuration();
    // Assigned in this order, once.
    AppID = config::value(c, "AppID");
    InterstitialZoneID = config::value(c, "InterstitialZoneID");
    CurrencyZoneID = config::value(c, "CurrencyZoneID");
    FBBanner = config::value(c, "FBBanner");
    FBBanner2 = config::value(c, "FBBanner2");
    FBBanner3 = config::value(c, "FBBanner3");
    FBInterstitial = config::value(c, "FBInterstitial");
    FBInterstitial2 = config::value(c, "FBInterstitial2");
    FBInterstitial3 = config::value(c, "FBInterstitial3");
    FBRewarded = config::value(c, "FBRewarded");
    FBRewarded2 = config::value(c, "FBRewarded2");
    appKey = config::value(c, "appKey");
    Oginit = config::value(c, "Oginit");
    OgInterstitial = config::value(c, "OgInterstitial");
    OgRewarded = config::value(c, "OgRewarded");
    apiKey = config::value(c, "apiKey");
    TapjoyID = config::value(c, "TapjoyID");
    ZanthID = config::value(c, "ZanthID");
    VungleID1 = config::value(c, "VungleID1");
    VungleID2 = config::value(c, "VungleID2");
    VungleID3 = config::value(c, "VungleID3");
}

namespace config {

std::string value(const platform::Configuration& configuration, std::string_view key) {
    auto v = configuration.get(key);
    return v ? std::string(*v) : std::string();
}

std::string mask(std::string_view value) { return platform::mask_secret(value); }

std::vector<std::string> check(const platform::Configuration& configuration) {
    std::vector<std::string> problems;
    for (const Field& f : fields()) {
        auto v = configuration.get(f.key);
        if (!v)
            problems.push_back(std::string(f.key) + ": missing; expected " + f.form);
        else if (!f.check(*v))
            problems.push_back(std::string(f.key) + ": wrong form " + mask(*v) + "; expected " + f.form);
    }
    for (const auto& [key, v] : configuration.values()) {
        bool known = false;
        for (const Field& f : fields())
            known = known || key == f.key;
        if (!known) problems.push_back(key + ": unknown configuration field");
    }
    return problems;
}

} // namespace config
} // namespace adrelay
