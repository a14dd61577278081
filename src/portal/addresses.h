#pragma once

#include "portal/config.h"
#include "text/text.h"

namespace tarvelle::portal {

// The portal host without a leading "www.": an address containing it is a
// portal page.
text::Text PortalDomain(const HostConfig& hosts);

// "http://" + portal host, without a trailing "/".
text::Text MakePortalBase(const HostConfig& hosts);

text::Text HomePageUrl(const text::Text& portalBase);
// List 1 to 4: newest, hottest of 24 hours, popular over 7 days, top of the month.
text::Text ListUrl(const text::Text& portalBase, int list, const text::Text& identityKey);
// Tutorial 1592, contact 1593, promotion 1594.
text::Text InfoPageUrl(const text::Text& portalBase, int aid);
// The page whose title names the current release.
text::Text VersionPageUrl(const text::Text& portalBase);

inline constexpr int kTutorialAid = 1592;
inline constexpr int kContactAid = 1593;
inline constexpr int kPromotionAid = 1594;

}  // namespace tarvelle::portal
