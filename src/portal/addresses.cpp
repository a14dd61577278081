#include "portal/addresses.h"

#include <string>

#include "text/primitives.h"

namespace tarvelle::portal {

text::Text PortalDomain(const HostConfig& hosts) {
    const text::Text& host = hosts.portal;
    if (host.size() > 4 && text::LowerAscii(text::LeftOf(host, 4)) == "www.") {
        return text::RightOf(host, host.size() - 4);
    }
    return hosts.portal;
}

text::Text MakePortalBase(const HostConfig& hosts) {
    std::string host = hosts.portal.str();
    while (!host.empty() && host.back() == '/') host.pop_back();
    return text::Text("http://") + text::Text(host);
}

text::Text HomePageUrl(const text::Text& portalBase) {
    return portalBase + "/plus/view.php?aid=1629";
}

text::Text ListUrl(const text::Text& portalBase, int list, const text::Text& identityKey) {
    return portalBase +
           "/plus/view.php?aid=565&zhushou=1&list=" + text::Text(std::to_string(list)) +
           "&id_guanli=" + identityKey + "&id_yuangong=" + identityKey;
}

text::Text InfoPageUrl(const text::Text& portalBase, int aid) {
    return portalBase + "/plus/view.php?aid=" + text::Text(std::to_string(aid));
}

text::Text VersionPageUrl(const text::Text& portalBase) {
    return portalBase + "/plus/view.php?aid=1602";
}

}  // namespace tarvelle::portal
