/*
 * Describes the configured identifiers in one table and uses it twice: to copy values into the two
 * identifier structs and to check a configuration. Small predicates on characters are combined
 * into checks on whole strings, and each table row ties a key to a destination member, a
 * description of its form and such a check. The constructors copy without checking, so a malformed
 * value is stored as it stands; config::check() is the separate pass that turns it into a message.
 * The table is built on first use and is constant from then on.
 */
#include "adrelay/core/config.h"

#include "adrelay/core/policies.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/printable.h"

#include <cctype>
#include <functional>
#include <variant>

namespace adrelay {
namespace {

using Check = std::function<bool(std::string_view)>;

// True for an empty string, so callers that need at least one character test that themselves.
// Characters are taken as unsigned char because the cctype functions are undefined for negative
// values other than EOF.
bool all_of(std::string_view s, int (*pred)(int)) {
    for (unsigned char c : s)
        if (pred(c) == 0) return false;
    return true;
}
int is_lower_alnum(int c) { return (std::islower(c) != 0 || std::isdigit(c) != 0) ? 1 : 0; }
int is_lower_hex(int c) { return (std::isdigit(c) != 0 || (c >= 'a' && c <= 'f')) ? 1 : 0; }
// Compares with the range directly instead of calling std::isupper, so the current locale has no
// influence on the result.
int is_upper(int c) { return (c >= 'A' && c <= 'Z') ? 1 : 0; }
int is_upper_alnum(int c) { return (is_upper(c) != 0 || std::isdigit(c) != 0) ? 1 : 0; }
int is_alnum(int c) { return std::isalnum(c); }
int is_digit(int c) { return std::isdigit(c); }
int is_alpha(int c) { return std::isalpha(c); }
int is_url_base64(int c) { return (std::isalnum(c) != 0 || c == '-' || c == '_') ? 1 : 0; }

// Dot-separated parts, at least two, each checked by `part`.
bool dotted(std::string_view s, bool (*part)(std::string_view)) {
    // Counts the parts as they are cut off the front: "com.example.app" gives 3 and passes,
    // "localhost" gives 1 and fails. An empty part, as in "a..b", is passed on to the part check,
    // and both checks used here refuse it.
    std::size_t parts = 0;
    while (true) {
        const std::size_t cut = s.find('.');
        // Without another dot the cut is npos, and substr then yields all that is left as the last
        // part.
        if (!part(s.substr(0, cut))) return false;
        ++parts;
        if (cut == std::string_view::npos) return parts >= 2;
        s.remove_prefix(cut + 1);
    }
}
// The emptiness test must come first, since front() and back() are undefined on an empty view. A
// hyphen is accepted inside a label but not at either end.
bool host_label(std::string_view s) {
    return !s.empty() && s.size() <= 63 && s.front() != '-' && s.back() != '-' &&
           all_of(s, [](int c) { return (std::isalnum(c) != 0 || c == '-') ? 1 : 0; });
}
// The first character must be a letter, so "com.2go" fails on its second part, while "com.go2"
// passes.
bool package_part(std::string_view s) {
    return !s.empty() && std::isalpha(static_cast<unsigned char>(s.front())) != 0 &&
           all_of(s, [](int c) { return (std::isalnum(c) != 0 || c == '_') ? 1 : 0; });
}
bool package_name(std::string_view s) { return dotted(s, package_part); }
// A host name alone: nothing that would end it early inside an address (a
// port, a path, a query, credentials).
bool host_name(std::string_view s) { return s.size() <= 253 && dotted(s, host_label); }
// The characters an address may hold as they stand, and percent escapes.
bool address_text(std::string_view s) {
    // The percent sign is left out on purpose of the lookup: it is handled by its own branch,
    // which demands two hexadecimal digits after it.
    static constexpr std::string_view kMarks = "-._~!$&'()*+,;=:@/?#";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '%') {
            // The length is tested before the two digits are read. For "%2F" at index 0, 2 >= 3 is
            // false and the digits are examined; for "%2", 2 >= 2 is true and the text is refused.
            if (i + 2 >= s.size() || std::isxdigit(static_cast<unsigned char>(s[i + 1])) == 0 ||
                std::isxdigit(static_cast<unsigned char>(s[i + 2])) == 0)
                return false;
            // Skips the two digits; the loop's own increment steps past the percent sign.
            i += 2;
        } else if (c > 0x7f || (std::isalnum(c) == 0 && kMarks.find(static_cast<char>(c)) == std::string_view::npos)) {
            return false;
        }
    }
    return true;
}
bool https_address(std::string_view s) {
    static constexpr std::string_view kScheme = "https://";
    if (!s.starts_with(kScheme)) return false;
    s.remove_prefix(kScheme.size());
    const std::size_t slash = s.find('/');
    return slash != std::string_view::npos && host_name(s.substr(0, slash)) && s.size() > slash + 1 &&
           address_text(s.substr(slash));
}

// Groups of characters of one class joined by a separator, e.g. a UUID is
// groups 8, 4, 4, 4, 12 of lower-case hex joined by '-'.
Check groups(std::initializer_list<std::size_t> sizes, char sep, int (*pred)(int)) {
    // The sizes are copied because the returned check outlives this call, while the array behind
    // an initializer_list does not.
    std::vector<std::size_t> sz(sizes);
    return [sz, sep, pred](std::string_view s) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < sz.size(); ++i) {
            if (i > 0) {
                if (at >= s.size() || s[at] != sep) return false;
                ++at;
            }
            // The length test comes first: substr would otherwise return a short piece, which
            // could pass the character test.
            if (s.size() < at + sz[i] || !all_of(s.substr(at, sz[i]), pred)) return false;
            at += sz[i];
        }
        // Refuses trailing characters. For a UUID the position ends at 8+4+4+4+12 plus 4
        // separators, which is 36, and the string must end there too.
        return at == s.size();
    };
}
// With a single group the separator is never compared, so its value of 0 has no effect.
Check exactly(std::size_t n, int (*pred)(int)) { return groups({n}, 0, pred); }
// Two groups of different classes around a hyphen.
Check prefixed(std::size_t n1, int (*p1)(int), std::size_t n2, int (*p2)(int)) {
    // The exact length is checked before s[n1] is read, which keeps that index in range. With
    // sizes 8 and 7 the string must have 16 characters and the hyphen sits at index 8.
    return [=](std::string_view s) {
        return s.size() == n1 + 1 + n2 && s[n1] == '-' && all_of(s.substr(0, n1), p1) && all_of(s.substr(n1 + 1), p2);
    };
}

// One configured identifier: its key, the member it is copied into, and the
// form it must have. The key is spelt here and nowhere else, so the check and
// the copying cannot disagree about it.
struct Field {
    const char* key;
    // The alternative held here also says which struct owns the value; copy_into() selects its
    // rows by it.
    std::variant<std::string Ads_ALL::*, std::string HeldIdentifiers::*> member;
    // Wording for the messages only. It is written by hand beside the check, so a change to one
    // needs the same change to the other.
    const char* form;
    Check check;
};

const std::vector<Field>& fields() {
    // A function-local static: built once, on the first call, so it does not depend on the
    // initialisation order of other statics, and the returned reference stays valid for later
    // callers.
    static const std::vector<Field> table = [] {
        struct Form {
            const char* text;
            Check check;
        };
        const Form fb{"33 characters: two 16-digit numbers joined by '_'", groups({16, 16}, '_', is_digit)};
        const Form uuid{"a UUID in lower-case hexadecimal (36 characters)",
                        groups({8, 4, 4, 4, 12}, '-', is_lower_hex)};
        const Form ogkey{"16 characters: 3 upper-case letters, '-', 12 upper-case letters or digits",
                         prefixed(3, is_upper, 12, is_upper_alnum)};
        const Form game{"7 decimal digits", exactly(7, is_digit)};
        const Form zone{"20 lower-case letters or digits", exactly(20, is_lower_alnum)};
        const Form hex8{"8 lower-case hexadecimal digits", exactly(8, is_lower_hex)};
        const Form host{"a host name: two or more labels of letters, digits or '-' joined by '.'", host_name};
        using A = Ads_ALL;
        using H = HeldIdentifiers;
        // The member parameter is generic so that one helper takes pointers into either struct;
        // the variant in Field picks the matching alternative.
        const auto row = [](const char* key, auto member, const Form& f) {
            return Field{key, member, f.text, f.check};
        };
        // Ads_ALL's are assigned in this order, once.
        return std::vector<Field>{
            row("AppID", &A::AppID, {"21 lower-case letters or digits", exactly(21, is_lower_alnum)}),
            row("InterstitialZoneID", &A::InterstitialZoneID, zone),
            row("CurrencyZoneID", &A::CurrencyZoneID, zone),
            row("FBBanner", &A::FBBanner, fb),
            row("FBBanner2", &A::FBBanner2, fb),
            row("FBBanner3", &A::FBBanner3, fb),
            row("FBInterstitial", &A::FBInterstitial, fb),
            row("FBInterstitial2", &A::FBInterstitial2, fb),
            row("FBInterstitial3", &A::FBInterstitial3, fb),
            row("FBRewarded", &A::FBRewarded, fb),
            row("FBRewarded2", &A::FBRewarded2, fb),
            row("appKey", &A::appKey, hex8),
            row("Oginit", &A::Oginit, ogkey),
            row("OgInterstitial", &A::OgInterstitial, uuid),
            row("OgRewarded", &A::OgRewarded, uuid),
            row("apiKey", &A::apiKey, uuid),
            row("TapjoyID", &A::TapjoyID,
                {"60 characters: 10 letters or digits, '-', 49 letters or digits",
                 prefixed(10, is_alnum, 49, is_alnum)}),
            row("ZanthID", &A::ZanthID, game),
            row("VungleID1", &A::VungleID1, {"24 lower-case hexadecimal digits", exactly(24, is_lower_hex)}),
            row("VungleID2", &A::VungleID2,
                {"16 characters: 8 upper-case letters, '-', 7 digits", prefixed(8, is_upper, 7, is_digit)}),
            row("VungleID3", &A::VungleID3,
                {"20 characters: 12 upper-case letters, '-', 7 digits", prefixed(12, is_upper, 7, is_digit)}),
            row("Applovinload.sdkKey", &H::Applovinload_sdkKey,
                {"86 characters: letters or digits in groups of 38, 8 and 38 joined by '-'",
                 groups({38, 8, 38}, '-', is_alnum)}),
            // Accepts the URL-safe Base64 symbols as well as letters and digits:
            // consent strings of that standard use them.
            row("TapjoyRewardedload.consent", &H::TapjoyRewardedload_consent,
                {"35 letters, digits, '-' or '_'", exactly(35, is_url_base64)}),
            row("Constants.AdViewZoneID", &H::Constants_AdViewZoneID, zone),
            row("MyAppStart.appKey", &H::MyAppStart_appKey, hex8),
            row("MyAppStart.uniqueUserId", &H::MyAppStart_uniqueUserId, {"13 letters", exactly(13, is_alpha)}),
            row("zanth_ads_example.gameId", &H::zanth_ads_example_gameId, game),
            row("zanth_ads_example2.gameId", &H::zanth_ads_example2_gameId, game),
            row("zanth_ads_example3.gameId", &H::zanth_ads_example3_gameId, game),
            row("ogury2.apiKey", &H::ogury2_apiKey, ogkey),
            row("ogury2.interstitial", &H::ogury2_interstitial, uuid),
            row("ogury2.rewarded", &H::ogury2_rewarded, uuid),
            row("FB.host", &H::FB_host, host),
            row("FB2.host", &H::FB2_host, host),
            row("FB3.host", &H::FB3_host, host),
            row("FB4.host", &H::FB4_host, host),
            row("FB5.host", &H::FB5_host, host),
            row("store.host", &H::store_host, host),
            row("store.package", &H::store_package,
                {"a package name: two or more parts joined by '.', each a letter, then letters, digits or '_'",
                 package_name}),
            row("PrivacyPolicy.url", &H::PrivacyPolicy_url,
                {"an https address: \"https://\", a host name, '/' and a path of address characters", https_address}),
        };
    }();
    return table;
}

// Copies every configured value whose member belongs to `Owner`.
template <class Owner> void copy_into(Owner& owner, const platform::Configuration& c) {
    // get_if gives null for rows that belong to the other struct, so each constructor walks the
    // whole table but fills only its own members.
    for (const Field& f : fields())
        if (const auto* m = std::get_if<std::string Owner::*>(&f.member)) owner.*(*m) = config::value(c, f.key);
}

} // namespace

// A key that is missing leaves its member an empty string; nothing is reported from here.
Ads_ALL::Ads_ALL(platform::Process& process) { copy_into(*this, process.engine().configuration()); }

HeldIdentifiers::HeldIdentifiers(platform::Process& process) { copy_into(*this, process.engine().configuration()); }

namespace config {

// Returns an own copy. A missing key and a key with an empty value look alike in the result, which
// is why check() asks the configuration directly.
std::string value(const platform::Configuration& configuration, std::string_view key) {
    auto v = configuration.get(key);
    return v ? std::string(*v) : std::string();
}

std::string mask(std::string_view value) { return platform::mask_secret(value); }

// Problems come in a fixed order of kinds: missing or malformed values in table order, then
// unknown keys, then policy problems. It does not stop at the first one, and an empty result means
// none was found.
std::vector<std::string> check(const platform::Configuration& configuration) {
    std::vector<std::string> problems;
    for (const Field& f : fields()) {
        // A key present with an empty value is reported as a wrong form, not as missing, since
        // every check in the table refuses an empty string.
        auto v = configuration.get(f.key);
        if (!v)
            problems.push_back(std::string(f.key) + ": missing; expected " + f.form);
        else if (!f.check(*v))
            problems.push_back(std::string(f.key) + ": wrong form " + mask(*v) + "; expected " + f.form);
    }
    // The reverse direction: the loop above starts from the table and so cannot notice keys that
    // the table lacks, such as a misspelt one.
    for (const auto& [key, v] : configuration.values()) {
        bool known = key.starts_with(policies::kPrefix); // checked below, by their own rules
        for (const Field& f : fields())
            known = known || key == f.key;
        // The key is outside text: shown as any name from outside is, so
        // that no byte of it reaches a terminal raw.
        if (known) continue;
        const std::string_view place = configuration.place(key);
        problems.push_back((place.empty() ? std::string() : std::string(place) + ": ") +
                           "unknown configuration field " + platform::in_quotes(key));
    }
    // The policy checker's keys come without the prefix, so it is put back to show the key as it
    // is configured.
    for (const policies::Problem& p : policies::check(configuration))
        problems.push_back(std::string(policies::kPrefix) + p.key + ": " + p.text());
    return problems;
}

} // namespace config
} // namespace adrelay
