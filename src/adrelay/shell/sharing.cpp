/*
 * Builds the share addresses once, from the configured hosts and the game's store page, so that a
 * button only has to pick its string.
 */
#include "adrelay/shell/sharing.h"

#include "adrelay/core/config.h"

namespace adrelay::shell {

Addresses::Addresses(platform::Process& process) {
    const HeldIdentifiers& held = process.get<HeldIdentifiers>();
    const std::string store = "https://" + held.store_host + "/store/apps/details?id=" + held.store_package;
    // Joins the parts in order, so `path` must begin with a slash and `query` must end where the
    // shared text starts.
    const auto share = [&store](const char* scheme, const std::string& host, const char* path, const char* query) {
        return std::string(scheme) + "://" + host + path + query + store;
    };
    FB = share("https", held.FB_host, "/sharer/sharer.php", "?u=");
    FB2 = share("https", held.FB2_host, "/lineit/share", "?url=");
    FB3 = share("http", held.FB3_host, "/share/share.php", "?title=");
    FB4 = share("https", held.FB4_host, "/", "?qualifier=shares&status=");
    FB5 = share("https", held.FB5_host, "/intent/tweet", "?status=");
    // Taken whole: the configuration holds this one as a full address, not a host.
    PrivacyPolicy = held.PrivacyPolicy_url;
}

} // namespace adrelay::shell
