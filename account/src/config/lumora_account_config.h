#pragma once

#include "account/src/config/tovani_account_config.h"

// The maker's web site, a value of the build (the CMake cache variable LUMORA_MAKER_SITE_URL);
// it ends with "/".
QString makerSiteUrl();

// This app's short name among the maker's apps ("content"): its folder in the user's storage and
// its section of the cloud configuration are named after it.
QString lumoraAppCode();

// The maker's contact address, a value of the build: the one mail address the app opens.
QString lumoraContactEmail();

// This app's look of the account screens.
TovaniAccountTheme lumoraAccountTheme();

// The build number as the app reports it: a text that does not read as a positive integer counts
// as 1.
int parseBuildNumber(const QString& buildNumber);

// How this app describes itself to the account library, for the installed version text and build
// number (a build number that does not read as a positive integer counts as 1).
TovaniAccountConfig lumoraAccountConfig(const QString& appVersion, const QString& buildNumber);
